// A stop asked for while the database works: statements in execution are
// cancelled (SQLCancel from a watcher thread), so that a stop is heard while
// a statement waits for a lock or runs long, not only between rows.
//
// Every execution and fetch of the program registers its statement handle
// for the time of the call (CRunningStatement). While a CStopWatch lives, its
// thread asks the run every few milliseconds whether a stop was asked for;
// from the moment it was, every registered statement is cancelled, also one
// that starts later, and StopSeen() is true. A statement that fails then
// failed because of the stop: the engine ends the job as a stop, not as an
// error.
#pragma once

#include <sql.h>

#include <atomic>
#include <functional>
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
class CRunningStatement {
public:
    explicit CRunningStatement(SQLHSTMT hstmt);
    ~CRunningStatement();
    CRunningStatement(const CRunningStatement&) = delete;
    CRunningStatement& operator=(const CRunningStatement&) = delete;

private:
    SQLHSTMT m_hstmt;
    bool m_bRegistered = false;
};

}  // namespace koldar
