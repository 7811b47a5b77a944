// The job engine on real SQLite databases: a source file and a destination
// file per test, connected through the SQLite3 ODBC driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "db/connect_info.h"
#include "db/connection.h"
#include "engine/koldar.h"
#include "run/run_context.h"
#include "run/run_ui.h"

namespace koldar {
namespace {

// A run interface that shows nothing and answers every box with `answer`.
class QuietUi : public IRunUi {
public:
    Answer answer = Answer::Yes;
    int nBoxes = 0;
    std::vector<std::string> texts;
    Answer MessageBox(Icon, const std::string&, const std::string& text, Buttons, Answer) override {
        ++nBoxes;
        texts.push_back(text);
        return answer;
    }
    void CreateStatus() override {}
    void SetStatusCaption(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void DestroyStatus() override {}
    bool IsMainMinimised() override { return false; }
    void SetMainTitle(const std::string&) override {}
    void CreateProgress(const std::string&) override {}
    void SetTopText(const std::string&) override {}
    void SetSecondText(const std::string&) override {}
    void SetBottomText(const std::string&) override {}
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    void EnableAbort(bool) override {}
    void PumpMessage() override {}
    bool IsAborted() override { return false; }
    void DestroyProgress() override {}
    bool RunStartDialog(const std::string&, std::vector<_KOLDAR_INFO>&, std::vector<_FLD_INFO>&) override {
        return true;
    }
    void OpenDocument(const std::string&) override {}
};

struct Side {
    CDbConnection conn;
    _CONNECT_INFO info;
    bool Open(const std::string& path) {
        std::string err;
        if (!conn.OpenConnection("DRIVER=SQLite3;Database=" + path, err)) {
            ADD_FAILURE() << err;
            return false;
        }
        CollectConnectionInfo(conn.Handle(), info);
        info.hdbc = conn.Handle();
        return true;
    }
    void Exec(const std::string& sql) {
        std::string err;
        ASSERT_TRUE(conn.ExecuteStatement(sql, err)) << sql << ": " << err;
    }
    // The rows of a query, columns joined by "|", rows in query order.
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> out;
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, info.hdbc, &h);
        SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLSMALLINT nCols = 0;
        SQLNumResultCols(h, &nCols);
        while (SQL_SUCCEEDED(SQLFetch(h))) {
            std::string row;
            for (SQLSMALLINT c = 1; c <= nCols; ++c) {
                char buf[256] = {};
                SQLLEN ind = 0;
                SQLGetData(h, c, SQL_C_CHAR, buf, sizeof buf, &ind);
                if (c > 1) row += "|";
                row += ind == SQL_NULL_DATA ? "NULL" : buf;
            }
            out.push_back(row);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return out;
    }
};

class EngineTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    Side src, dst;
    QuietUi ui;
    _APP_SETTINGS settings;
    RunContext ctx;
    std::vector<_FLD_INFO> params;
    int32_t nWarnings = 0, nErrors = 0;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("koldar_engine_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(src.Open((dir / "src.db").string()));
        ASSERT_TRUE(dst.Open((dir / "dst.db").string()));
        settings.ShowErr = 0;
        settings.DefType = 1;
        ctx.pSettings = &settings;
        ctx.pUi = &ui;
        src.Exec("create table goods (id integer not null, name varchar(20), qty integer)");
        src.Exec("create unique index goods_pk on goods (id)");
        src.Exec("insert into goods values (1, 'apple', 10)");
        src.Exec("insert into goods values (2, 'pear', 20)");
        src.Exec("insert into goods values (3, 'plum', 30)");
    }
    void TearDown() override {
        src.conn.CloseConnection();
        dst.conn.CloseConnection();
        std::filesystem::remove_all(dir);
    }

    _KOLDAR_INFO Job(int nProcess, int nSchema, const std::string& columns) {
        _KOLDAR_INFO job;
        job.strJobName = "goods";
        job.nProcess = nProcess;
        job.nSchema = nSchema;
        job.strSource = "select id, name, qty from goods order by id";
        job.strTable = "goods";
        job.strColumns = columns;
        return job;
    }
    // Prepares and executes; false when either fails (message in strError).
    bool Run(_KOLDAR_INFO& job, std::string& strError) {
        CKoldar k(0, &src.info, &dst.info, &job, &params, &ctx);
        if (!k.Prepare(strError)) return false;
        return k.Execute(strError, nWarnings, nErrors);
    }
    void MakeDest() {
        dst.Exec("create table goods (id integer not null, name varchar(20), qty integer)");
        dst.Exec("create unique index goods_pk on goods (id)");
    }
};

const char* kMap = "K:id=$id;name=$name;qty=$qty";

TEST_F(EngineTest, CreateCopiesEveryRowAndKeysFromSourceIndex) {
    dst.Exec("create table goods (old integer)");  // dropped by CREATE
    auto job = Job(PROCESS_CREATE, SCHEMA_COPY, "");
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select id, name, qty from goods order by id"),
              (std::vector<std::string>{"1|apple|10", "2|pear|20", "3|plum|30"}));
    // The unique index on the key was created: a duplicate key is refused.
    std::string e2;
    EXPECT_FALSE(dst.conn.ExecuteStatement("insert into goods (id, name, qty) values (1, 'x', 0)", e2));
    EXPECT_EQ(nErrors, 0);
}

TEST_F(EngineTest, AddInsertsEveryRowWithoutLookingUp) {
    MakeDest();
    auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS, kMap);
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select count(*) from goods"), std::vector<std::string>{"3"});
    // A second ADD hits the unique index on every row: three row errors.
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(nErrors, 3);
    EXPECT_EQ(dst.Rows("select count(*) from goods"), std::vector<std::string>{"3"});
}

TEST_F(EngineTest, ReplaceUpdatesChangedRowsAndInsertsMissingOnes) {
    MakeDest();
    dst.Exec("insert into goods values (1, 'apple', 10)");
    dst.Exec("insert into goods values (2, 'old', 99)");
    dst.Exec("insert into goods values (9, 'other', 1)");
    auto job = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, kMap);
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select id, name, qty from goods order by id"),
              (std::vector<std::string>{"1|apple|10", "2|pear|20", "3|plum|30", "9|other|1"}));
    EXPECT_EQ(nErrors, 0);
}

TEST_F(EngineTest, FullDeletesRowsTheSourceNoLongerHas) {
    MakeDest();
    dst.Exec("insert into goods values (2, 'old', 99)");
    dst.Exec("insert into goods values (7, 'gone', 1)");
    dst.Exec("insert into goods values (8, 'gone', 2)");
    auto job = Job(PROCESS_FULL, SCHEMA_COLUMNS, kMap);
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select id, name, qty from goods order by id"),
              (std::vector<std::string>{"1|apple|10", "2|pear|20", "3|plum|30"}));
    EXPECT_EQ(nErrors, 0);
}

TEST_F(EngineTest, ReplaceWithoutUniqueIndexFailsPreparation) {
    dst.Exec("create table goods (id integer not null, name varchar(20), qty integer)");
    auto job = Job(PROCESS_REPLACE, SCHEMA_COPY, "");
    CKoldar k(0, &src.info, &dst.info, &job, &params, &ctx);
    std::string err;
    EXPECT_FALSE(k.Prepare(err));
    EXPECT_FALSE(k.IsReady());
    EXPECT_FALSE(err.empty());
}

// Flags and their change classes, seen through a log table the commands fill.
TEST_F(EngineTest, FlagsDecideTheChangeClass) {
    MakeDest();
    dst.Exec("create table log (ev varchar(10), id integer)");
    dst.Exec("insert into goods values (1, 'apple', 10)");  // equal: class 0
    dst.Exec("insert into goods values (2, 'pear', 5)");    // qty grows: class 3 (posting)
    dst.Exec("insert into goods values (3, 'plum', 50)");   // qty falls: class 4 (postpone)
    auto job = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, "K:id=$id;N:name=$name;F:qty=$qty");
    job.strTabCommands =
        "OnInsert(insert into log values ('ins', #id))\r\n"
        "OnUpdate(insert into log values ('upd', #id))\r\n"
        "OnDelete(insert into log values ('del', #id))";
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select ev, id from log order by rowid"),
              (std::vector<std::string>{"ins|2", "del|3"}));
    EXPECT_EQ(dst.Rows("select qty from goods order by id"), (std::vector<std::string>{"10", "20", "30"}));
    EXPECT_EQ(nErrors, 0);
}

TEST_F(EngineTest, ReplaceFlagDeletesAndInsertsTheRow) {
    MakeDest();
    dst.Exec("create table log (ev varchar(10), id integer)");
    dst.Exec("insert into goods values (1, 'apricot', 10)");
    auto job = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, "K:id=$id;T:name=$name;qty=$qty");
    job.strTabCommands =
        "OnInsert(insert into log values ('ins', $id))\r\n"
        "OnDelete(insert into log values ('del', #id))";
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select ev, id from log where id = 1 order by rowid"),
              (std::vector<std::string>{"del|1", "ins|1"}));
    EXPECT_EQ(dst.Rows("select name from goods where id = 1"), std::vector<std::string>{"apple"});
}

TEST_F(EngineTest, FailingEventCommandUndoesTheRowAndCountsOneError) {
    MakeDest();
    dst.Exec("create table log (ev varchar(10), id integer not null)");
    dst.Exec("create unique index log_pk on log (id)");
    dst.Exec("insert into log values ('taken', 2)");  // OnInsert of row 2 fails
    auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS, kMap);
    job.strTabCommands = "OnInsert(insert into log values ('ins', $id))";
    settings.ShowErr = 1;
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    ASSERT_EQ(ui.texts.size(), 1u);  // the row error was shown, labelled with its event
    EXPECT_EQ(ui.texts[0].rfind("OnInsert:\n", 0), 0u);
    EXPECT_EQ(dst.Rows("select id from goods order by id"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(nErrors, 1);
}

TEST_F(EngineTest, ValueThatDoesNotConvertFailsOnlyItsRow) {
    src.Exec("create table days (id integer not null, d varchar(20))");
    src.Exec("insert into days values (1, '05.03.2011')");
    src.Exec("insert into days values (2, 'not a date')");
    src.Exec("insert into days values (3, '06.03.2011')");
    dst.Exec("create table days (id integer not null, d date)");
    dst.Exec("create unique index days_pk on days (id)");
    _KOLDAR_INFO job;
    job.strJobName = "days";
    job.nProcess = PROCESS_ADD;
    job.nSchema = SCHEMA_COLUMNS;
    job.strSource = "select id, d from days";
    job.strTable = "days";
    job.strColumns = "K:id=$id;d=$d";
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select id from days order by id"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(nErrors, 1);
}

TEST_F(EngineTest, ExecuteWithoutPreparationFails) {
    auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS, kMap);
    CKoldar k(0, &src.info, &dst.info, &job, &params, &ctx);
    std::string err;
    EXPECT_FALSE(k.Execute(err, nWarnings, nErrors));
    EXPECT_FALSE(err.empty());
}

}  // namespace
}  // namespace koldar
