// Runs that meet faults from outside: the destination server goes away in
// the middle of a long job (on a PostgreSQL cluster or a MariaDB server of
// this test's own, so that stopping it leaves the suite's shared servers
// alone), and a wrong password, which must never reach the protocol file or
// the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "config/settings.h"
#include "run/run_driver.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "tests/acceptance/scenario.h"
#include "tests/support/scripted_ui.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;
using test::TestDatabase;

// Counts the lines of `text` that start with `prefix`.
int CountLines(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// A database server of one test: a PostgreSQL cluster or a MariaDB server,
// created and started by pg_server.sh or maria_server.sh with a state file of
// its own, halted and resumed, removed at the end.
class OwnCluster {
public:
    explicit OwnCluster(DbKind kind = DbKind::PostgreSQL)
        : m_kind(kind), m_strScript(kind == DbKind::MariaDB ? KOLDAR_MARIA_SERVER_SCRIPT : KOLDAR_PG_SERVER_SCRIPT) {
        m_strState = test::ProcessTempDir() + "/own_" + test::KindName(kind) + "_" + std::to_string(getpid()) + ".env";
        // A start that fails under the load of the other tests is tried
        // once more; what the script said stays for the failure's message.
        if (!Script("start") && !Script("start")) return;
        std::ifstream in(m_strState);
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) m_values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (kind == DbKind::MariaDB) return;
        for (const auto& d : std::filesystem::directory_iterator("/usr/lib/postgresql"))
            if (std::filesystem::exists(d.path() / "bin/pg_ctl")) m_strBin = (d.path() / "bin").string();
    }
    ~OwnCluster() {
        if (!Script("stop")) std::fprintf(stderr, "could not remove the test server\n");
        std::remove((m_strState + ".out").c_str());
    }
    bool Ok() const { return m_values.count("port") && (m_kind == DbKind::MariaDB || !m_strBin.empty()); }
    // What the server script printed last.
    std::string ScriptOutput() const {
        std::ifstream in(m_strState + ".out");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string& Password() const { return m_values.at("password"); }
    std::string ConnectString() const {
        if (m_kind == DbKind::MariaDB)
            return "DRIVER=MariaDB Unicode;SERVER=127.0.0.1;PORT=" + m_values.at("port") +
                   ";DATABASE=koldar;UID=" + m_values.at("user") + ";PWD=" + Password();
        return "DRIVER=PostgreSQL ANSI;Servername=127.0.0.1;Port=" + m_values.at("port") +
               ";Database=koldar;UID=postgres;PWD=" + Password();
    }
    // The owner a profile names for the tables of the database "koldar".
    std::string Owner() const { return m_kind == DbKind::MariaDB ? "" : "public"; }
    // Stops the server under the running job: sessions are cut at once.
    // (A clean shutdown, not a crash: the servers run without a flush at
    // every commit, so a crash could lose commits the job was already told
    // about.)
    bool Halt() { return m_kind == DbKind::MariaDB ? Script("halt") : PgCtl("-m fast -w stop"); }
    bool Resume() {
        if (m_kind == DbKind::MariaDB) return Script("resume");
        const std::string& dir = m_values.at("dir");
        return PgCtl("-l " + dir + "/server.log -w -t 60 -o '-p " + m_values.at("port") + " -k " + dir +
                     " -c listen_addresses=127.0.0.1 -c fsync=off' start");
    }

private:
    bool Script(const char* szCommand) {
        const std::string cmd = "bash '" + m_strScript + "' " + szCommand + " '" + m_strState + "' >'" + m_strState +
                                ".out' 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    bool PgCtl(const std::string& args) {
        std::string cmd = m_strBin + "/pg_ctl -D " + m_values.at("dir") + "/data " + args + " >/dev/null 2>&1";
        if (getuid() == 0) cmd = "runuser -u postgres -- sh -c \"" + cmd + "\"";
        return std::system(cmd.c_str()) == 0;
    }
    DbKind m_kind;
    std::string m_strScript, m_strState, m_strBin;
    std::map<std::string, std::string> m_values;
};

// The scripted interface that also halts the server before row `nHaltAt`
// (the engine pumps once before each row it fetches).
class HaltingUi : public ScriptedRunUi {
public:
    OwnCluster* pCluster = nullptr;
    int nHaltAt = -1;
    int nHaltedAtPump = -1;
    void PumpMessage() override {
        ScriptedRunUi::PumpMessage();
        if (nPumps == nHaltAt && pCluster && pCluster->Halt()) nHaltedAtPump = nPumps;
    }
};

class FaultTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    _APP_SETTINGS settings;
    std::unique_ptr<CProtocolFiles> files;
    RunContext ctx;

    void SetUp() override {
        test::UseTestOdbcIni();
        dir = std::filesystem::path(test::ProcessTempDir()) /
              ("fault_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        accept::SetUpRun(dir.string(), settings, files, ctx);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string WriteProfile(const std::string& strSource, const std::string& strDest, const std::string& strJob) {
        std::string text = "// Приемка\nPARAMETERS{\n}\nCONNECT{\nSource(" + strSource + ")\nDestination(" + strDest +
                           ")\n}\nKOLDAR{\n" + strJob + "\n}\n";
        std::string bytes;
        for (char c : W1251(text)) {
            if (c == '\n') bytes += '\r';
            bytes += c;
        }
        const std::string path = (dir / "fault.ppl").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    int Run(IRunUi& ui, const std::string& strPath, bool bInteractive, RunOutcome& out) {
        ctx.pUi = &ui;
        ctx.bRunAbort = false;
        RunRequest req;
        req.strPath = strPath;
        req.strTitle = "Приемка";
        req.bInteractive = bInteractive;
        return RunProfile(ctx, req, &out);
    }
    // The protocol file, Windows-1251 on disk, as UTF-8.
    std::string Protocol() { return ToUtf8(accept::ReadFile((dir / "koldar.log").string())); }
};

struct HaltCase {
    const char* szProcess;
    int nHaltAt;  // pump before which the server goes away
    DbKind kind = DbKind::PostgreSQL;
    uint32_t nBatchRows = 0;  // 0: row by row
};

class ServerHalt : public FaultTest, public ::testing::WithParamInterface<HaltCase> {
protected:
    // Rows 1001 to 1010, which the source does not have.
    static std::string OldRows() {
        std::string s;
        for (int id = 1001; id <= 1010; ++id) s += (s.empty() ? "(" : ",(") + std::to_string(id) + ", 'old', 0)";
        return s;
    }
};

TEST_P(ServerHalt, ALostServerEndsTheJobAndASecondRunBringsTheDestinationInLine) {
    const HaltCase& c = GetParam();
    const int nRows = 400;
    OwnCluster cluster(c.kind);
    ASSERT_TRUE(cluster.Ok()) << "could not start a server of the test's own:\n" << cluster.ScriptOutput();
    const std::string strTable = cluster.Owner().empty() ? "goods" : cluster.Owner() + ".goods";
    TestDatabase src(DbKind::SQLite);
    ASSERT_TRUE(src.Ok()) << src.Problem();
    ASSERT_TRUE(src.Exec("create table goods (id integer not null, name varchar(40), qty integer)"));
    ASSERT_TRUE(src.Exec("create unique index goods_pk on goods (id)"));
    ASSERT_TRUE(src.Exec("begin"));
    for (int i = 1; i <= nRows; ++i)
        ASSERT_TRUE(src.Exec("insert into goods values (" + std::to_string(i) + ", 'Товар " + std::to_string(i) +
                             "', " + std::to_string(i % 17) + ")"));
    ASSERT_TRUE(src.Exec("commit"));

    std::vector<std::string> rows;
    std::string err;
    const std::string dest = cluster.ConnectString();
    for (const std::string& sql :
         {"create table " + strTable + " (id integer not null primary key, name varchar(40), qty integer)",
          // rows the source does not have, and a row with other values
          "insert into " + strTable + " values " + OldRows(), "insert into " + strTable + " values (7, 'old', 99)"})
        ASSERT_TRUE(accept::QueryRows(dest, sql, rows, err)) << err;

    // CREATE makes the table from the source's columns.
    const bool bCreate = std::string(c.szProcess) == "CREATE";
    const std::string path = WriteProfile(
        src.ConnectString(), dest,
        std::string("Name(Большое задание)\nSchema(") + (bCreate ? "COPY" : "COLUMNS") +
            ")\nSource(select id, name, qty from goods order by id)\nDestination(process=" + c.szProcess +
            " owner=" + cluster.Owner() + " table=goods" + (bCreate ? ")" : " columns(K:id=$id;name=$name;qty=$qty))"));

    // First run: the server goes away before row nHaltAt; nothing is shown
    // (ShowErr off); the first row that fails ends the job.
    settings.BatchRows = c.nBatchRows;
    HaltingUi ui;
    ui.pCluster = &cluster;
    ui.nHaltAt = c.nHaltAt;
    RunOutcome out;
    EXPECT_EQ(Run(ui, path, false, out), 1) << out.strError;
    ASSERT_EQ(ui.nHaltedAtPump, c.nHaltAt) << "the server was not halted\n" << Protocol().substr(0, 3000);
    EXPECT_GE(out.nErrors, 1);
    EXPECT_LE(out.nErrors, nRows + 1);
    const std::string strProtocol = Protocol();
    const int nRowErrors = CountLines(strProtocol, "Поиск строки в таблице приемника:") +
                           CountLines(strProtocol, "Добавление строки в таблицу:") +
                           CountLines(strProtocol, "Запись строки в таблицу:") +
                           CountLines(strProtocol, "Удаление строки таблицы:");
    EXPECT_GE(nRowErrors, out.nErrors - 1);
    EXPECT_NE(strProtocol.find(">>> STOP KOLDAR"), std::string::npos);
    EXPECT_EQ(strProtocol.find(cluster.Password()), std::string::npos);
    EXPECT_EQ(ui.Count("CreateProgress"), ui.Count("DestroyProgress"));
    // The job ends at the first row that meets the lost connection: one
    // error with the driver's message, not one per remaining row.
    EXPECT_EQ(out.nErrors, 1) << strProtocol;
    EXPECT_EQ(nRowErrors, 1) << strProtocol;

    // The server comes back: what was committed is there.
    ASSERT_TRUE(cluster.Resume());
    ASSERT_TRUE(
        accept::QueryRows(dest, "select count(*) from " + strTable + " where name <> 'old' and id < 1000", rows, err))
        << err;
    ASSERT_EQ(rows.size(), 1u);
    if (std::string(c.szProcess) == "REPLACE" && c.nBatchRows == 0) {
        EXPECT_EQ(rows[0], std::to_string(c.nHaltAt - 1));
    } else if (std::string(c.szProcess) == "REPLACE") {
        // The batches before the one that met the lost server, whole.
        EXPECT_EQ(rows[0], std::to_string((c.nHaltAt - 1) / c.nBatchRows * c.nBatchRows));
    } else if (std::string(c.szProcess) == "CREATE") {
        // Whole batches of the bulk path, none after the lost server (the
        // one in flight then may have been committed before it went).
        const int nCommitted = std::stoi(rows[0]);
        EXPECT_EQ(nCommitted % static_cast<int>(c.nBatchRows), 0) << nCommitted;
        EXPECT_LE(nCommitted, c.nHaltAt - 1);
    }

    // Second run: the destination follows the source.
    ScriptedRunUi ui2;
    RunOutcome out2;
    EXPECT_EQ(Run(ui2, path, false, out2), 1);
    EXPECT_EQ(out2.nErrors, 0) << Protocol().substr(strProtocol.size());
    ASSERT_TRUE(accept::QueryRows(
        dest, "select count(*), sum(id), sum(qty), min(name) from " + strTable + " where id < 1000", rows, err))
        << err;
    std::string sums;
    ASSERT_TRUE(
        src.QueryText("select count(*) || '|' || sum(id) || '|' || sum(qty) || '|' || min(name) from goods", sums));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], sums);
    ASSERT_TRUE(accept::QueryRows(dest, "select count(*) from " + strTable + " where id > 1000", rows, err)) << err;
    EXPECT_EQ(rows.at(0), std::string(c.szProcess) == "REPLACE" ? "10" : "0");
    // CREATE's batches went by the server's bulk path.
    if (std::string(c.szProcess) == "CREATE") {
        EXPECT_NE(Protocol().find("пакетов загружено через"), std::string::npos) << Protocol();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Processes, ServerHalt,
    ::testing::Values(HaltCase{"REPLACE", 150}, HaltCase{"FULL", 200}, HaltCase{"REPLACE", 150, DbKind::MariaDB},
                      HaltCase{"REPLACE", 150, DbKind::MariaDB, 40}, HaltCase{"FULL", 200, DbKind::MariaDB, 40},
                      HaltCase{"CREATE", 150, DbKind::PostgreSQL, 40}, HaltCase{"CREATE", 150, DbKind::MariaDB, 40}),
    [](const auto& paramInfo) {
        return std::string(paramInfo.param.szProcess) + (paramInfo.param.kind == DbKind::MariaDB ? "_MariaDB" : "") +
               (paramInfo.param.nBatchRows ? "_batches" : "");
    });

TEST_F(FaultTest, AWrongPasswordReachesNeitherTheProtocolNorTheScreen) {
    TestDatabase src(DbKind::SQLite);
    TestDatabase dst(DbKind::PostgreSQL);
    ASSERT_TRUE(src.Ok() && dst.Ok()) << src.Problem() << dst.Problem();
    const std::string strWrong = "Wrong" + dst.Password() + "x9";
    std::string strConnect = dst.ConnectString();
    strConnect.replace(strConnect.find("PWD=") + 4, std::string::npos, strWrong);
    const std::string path = WriteProfile(src.ConnectString(), strConnect,
                                          "Name(Задание)\nSource(select 1 as id)\n"
                                          "Destination(process=ADD owner= table=t columns(K:id=$id))");
    settings.ShowErr = 1;
    ScriptedRunUi ui;
    RunOutcome out;
    EXPECT_EQ(Run(ui, path, true, out), 0);
    const std::string& strMessage = out.strError;
    EXPECT_EQ(strMessage.rfind("Ошибка соединения с БД приемника:\n", 0), 0u) << strMessage;
    EXPECT_NE(strMessage.find("UID=" + dst.UserName()), std::string::npos) << strMessage;
    EXPECT_NE(strMessage.find("PWD="), std::string::npos) << strMessage;
    EXPECT_EQ(strMessage.find(strWrong), std::string::npos) << strMessage;
    EXPECT_EQ(Protocol().find(strWrong), std::string::npos);
    ASSERT_EQ(ui.arrBoxes.size(), 1u);
    EXPECT_EQ(ui.arrBoxes[0].strText.find(strWrong), std::string::npos);

    // The console runner says the same on the terminal, without the password.
    std::ofstream(dir / "koldar.conf", std::ios::binary)
        << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\r\n\"DirLog\"=\""
        << dir.string()
        << "/\"\r\n\"FileLog\"=\"run.log\"\r\n\"WriteOpr\"=dword:00000001\r\n\"ShowErr\"=dword:00000001\r\n";
    const std::string cmd = "LC_ALL=C.UTF-8 KOLDAR_CONFIG='" + (dir / "koldar.conf").string() + "' '" +
                            KOLDAR_RUN_BINARY + "' -f '" + path + "' >'" + (dir / "out").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 2);
    const std::string strTerminal = accept::ReadFile((dir / "out").string());
    EXPECT_NE(strTerminal.find("PWD="), std::string::npos) << strTerminal;
    EXPECT_EQ(strTerminal.find(strWrong), std::string::npos) << strTerminal;
    EXPECT_EQ(accept::ReadFile((dir / "run.log").string()).find(strWrong), std::string::npos);
}

}  // namespace
}  // namespace koldar
