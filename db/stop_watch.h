// A stop asked for while the database works: statements in execution are
// cancelled (SQLCancel from a watcher thread), so that a stop is heard while
// a statement waits for a lock or runs long, not only between rows.
//
// Every execution and fetch of the program registers its statement handle
// for the time of the call (CRunningStatement). While a CStopWatch lives, its
// thread asks the run every few milliseconds whether a stop was asked for;
// from the moment it was, every registered statement is cancelled, also one
// that starts later (and again every second while it runs), and StopSeen()
// is true. Nothing is committed after that (CommitTransaction,
// CommitOrRollback in connect_info.h roll back instead). A statement that fails then
// failed because of the stop: the engine ends the job as a stop, not as an
// error.
#pragma once

#include <sql.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace koldar {

class CStopWatch {
public:
    // `fnStopAsked` is called on the watcher thread: it must be safe to call
    // from any thread. One watch at a time in a process.
    explicit CStopWatch(std::function<bool()> fnStopAsked);
    ~CStopWatch();
    CStopWatch(const CStopWatch&) = delete;
    CStopWatch& operator=(const CStopWatch&) = delete;

private:
    void Watch();

    std::function<bool()> m_fnStopAsked;
    std::atomic<bool> m_bEnd{false};
    std::thread m_thread;
};

// True once the live watch has seen a stop (and cancelled what ran); false
// without a watch.
bool StopSeen();

// Registers a statement handle for the time of one execution or fetch.
// A statement that sends values at execution (bAtExecution) is not given to
// SQLCancel: PostgreSQL's driver would wait there until the statement ends
// by itself. Its server is asked instead to cancel the statement
// (RegisterServerCancel), again every second while it runs.
class CRunningStatement {
public:
    explicit CRunningStatement(SQLHSTMT hstmt, bool bAtExecution = false);
    ~CRunningStatement();
    CRunningStatement(const CRunningStatement&) = delete;
    CRunningStatement& operator=(const CRunningStatement&) = delete;

private:
    SQLHSTMT m_hstmt;
    bool m_bRegistered = false;
};

// Work of the program's own beside ODBC (a bulk load over a server's native
// connection), registered for the time it runs: once a stop is seen,
// fnCancel is called on the watcher thread, again every second while the
// work runs. fnCancel must be safe to call from another thread while the
// work goes on; it is never called once the object is gone.
class CRunningWork {
public:
    explicit CRunningWork(std::function<void()> fnCancel);
    ~CRunningWork();
    CRunningWork(const CRunningWork&) = delete;
    CRunningWork& operator=(const CRunningWork&) = delete;

private:
    bool m_bRegistered = false;
};

// How a stop reaches the server of an open connection from a session of its
// own: the connection string to open that session with, a statement that
// finds the connection's marked statements running on the server (its
// statements carry the connection's mark, SetConnectionMark in
// text_edge.h), and the statement that cancels one of them by the number
// found ("kill query id "). With no kill statement, the finding statement
// cancels what it finds itself. Forgotten when the connection closes. The
// connection string stays in memory only.
void RegisterServerCancel(SQLHDBC hdbc, std::string strConnect, std::string strFindSql, std::string strKillPrefix);
void ForgetServerCancel(SQLHDBC hdbc);

// The run's lock wait (the option LockWait, seconds; 0 waits for ever) for
// the time of this object's life. SQLite's driver waits for a lock in a
// busy handler that SQLCancel does not reach: its own wait is kept short
// (LockWaitOptions), and the program runs a statement that found the
// database locked again in short steps, until it gets through, the lock
// wait has run out or a stop is seen. One at a time in a process; without
// one, nothing runs again.
class CLockWait {
public:
    explicit CLockWait(uint32_t nSeconds);
    ~CLockWait();
    CLockWait(const CLockWait&) = delete;
    CLockWait& operator=(const CLockWait&) = delete;
};

// True while a CLockWait lives: statements that find SQLite's database
// locked are tried again by the program.
bool LockWaitRetried();

// Runs `run` (an execution of the statement `h`, or a commit of the
// connection `h`) and runs it again while SQLite answers that the database
// is locked, as CLockWait says; the last answer is returned.
SQLRETURN RetryWhileLocked(SQLSMALLINT nHandleType, SQLHANDLE h, const std::function<SQLRETURN()>& run);

// True when the last failure on the handle is a lock wait that ran out:
// SQLite's "database is locked", PostgreSQL's lock_not_available (55P03),
// MariaDB's and MySQL's "Lock wait timeout exceeded" (1205).
bool IsLockWaitFailure(SQLSMALLINT nHandleType, SQLHANDLE h);
// The program's own first line for such a failure, naming the lock wait of
// the run when there is one: "Истекло время ожидания блокировки (30 с)".
std::string LockWaitText();

}  // namespace koldar
