// Master-detail jobs (schema COMPLEX) on the real drivers: orders and their
// order lines carried from a source database into a destination database,
// on SQLite and on PostgreSQL. Every scenario checks the destination's rows
// and the log table the subtable's commands write, not only the counters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "db/connect_info.h"
#include "db/connection.h"
#include "engine/koldar.h"
#include "runio/run_context.h"
#include "runio/run_ui.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_db.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;

// The table "lines" as SQL of the database names it: a reserved word of
// MariaDB, quoted there (the program quotes it in its own statements).
std::string QuoteLines(DbKind kind, std::string sql) {
    if (kind != DbKind::MariaDB) return sql;
    for (size_t p = sql.find(" lines"); p != std::string::npos; p = sql.find(" lines", p + 1))
        if (p + 6 == sql.size() || sql[p + 6] == ' ') sql.replace(p + 1, 5, "`lines`");
    return sql;
}

struct Side {
    std::unique_ptr<test::TestDatabase> db;
    CDbConnection conn;
    _CONNECT_INFO info;

    void Open(DbKind kind) {
        db = std::make_unique<test::TestDatabase>(kind);
        ASSERT_TRUE(db->Ok()) << db->Problem();
        std::string err;
        ASSERT_TRUE(conn.OpenConnection(db->ConnectString(), err)) << err;
        CollectConnectionInfo(conn.Handle(), info);
        info.hdbc = conn.Handle();
    }
    void Exec(const std::string& strSql) {
        const std::string sql = QuoteLines(db->Kind(), strSql);
        std::string err;
        ASSERT_TRUE(db->Exec(sql, &err)) << sql << ": " << err;
    }
    // The rows of a query, columns joined by "|".
    std::vector<std::string> Rows(const std::string& strSql) {
        const std::string sql = QuoteLines(db->Kind(), strSql);
        std::vector<std::string> out;
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, info.hdbc, &h);
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS))) << sql;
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

using Lines = std::vector<std::string>;

class SubtableTest : public ::testing::TestWithParam<DbKind> {
protected:
    Side src, dst;
    ScriptedRunUi ui;
    _APP_SETTINGS settings;
    RunContext ctx;
    std::vector<_FLD_INFO> params;
    int32_t nWarnings = 0, nErrors = 0;

    // Every box is answered with Yes.
    SubtableTest() { ui.answerFallback = IRunUi::Answer::Yes; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(src.Open(GetParam()));
        ASSERT_NO_FATAL_FAILURE(dst.Open(GetParam()));
        settings.ShowErr = 0;
        settings.DefType = 1;
        ctx.pSettings = &settings;
        ctx.pUi = &ui;
        for (Side* s : {&src, &dst}) {
            s->Exec("create table orders (id integer not null, customer varchar(20), total integer)");
            s->Exec("create unique index orders_pk on orders (id)");
            s->Exec(
                "create table lines (order_id integer not null, line_no integer not null, "
                "product varchar(20), qty integer)");
            s->Exec("create unique index lines_pk on lines (order_id, line_no)");
        }
        // The commands' log, in the order written; unique so that a test
        // can make one command fail by writing its row beforehand.
        dst.Exec(GetParam() == DbKind::PostgreSQL
                     ? "create table log (n serial primary key, ev varchar(10), a integer, b integer)"
                 : GetParam() == DbKind::MariaDB
                     ? "create table log (n integer primary key auto_increment, ev varchar(10), a integer, b integer)"
                     : "create table log (n integer primary key, ev varchar(10), a integer, b integer)");
        dst.Exec("create unique index log_u on log (ev, a, b)");
    }
    void TearDown() override {
        src.conn.CloseConnection();
        dst.conn.CloseConnection();
    }

    static _KOLDAR_INFO Job(int nProcess, int nSubProcess) {
        _KOLDAR_INFO job;
        job.strJobName = "orders";
        job.nSchema = SCHEMA_COMPLEX;
        job.nProcess = nProcess;
        job.strSource = "select id, customer, total from orders order by id";
        job.strTable = "orders";
        job.nSubProcess = nSubProcess;
        job.strSubSQL = QuoteLines(
            GetParam(), "select order_id, line_no, product, qty from lines where order_id=$id order by line_no");
        job.strSubTable = "lines";
        job.strSubCondition = "order_id=#id";
        job.strSubCommands =
            "OnStart(insert into log (ev, a, b) values ('start', #id, 0))\r\n"
            "OnEnd(insert into log (ev, a, b) values ('end', #id, 0))\r\n"
            "OnInsert(insert into log (ev, a, b) values ('ins', ~order_id, ~line_no))\r\n"
            "OnUpdate(insert into log (ev, a, b) values ('upd', ~order_id, ~line_no))\r\n"
            "OnDelete(insert into log (ev, a, b) values ('del', !order_id, !line_no))\r\n"
            "ReInsert(insert into log (ev, a, b) values ('reins', ~order_id, ~line_no))\r\n"
            "ReDelete(insert into log (ev, a, b) values ('redel', !order_id, !line_no))";
        return job;
    }
    bool Run(_KOLDAR_INFO& job, std::string& strError) {
        CKoldar k(0, &src.info, &dst.info, &job, &params, &ctx);
        if (!k.Prepare(strError)) return false;
        return k.Execute(strError, nWarnings, nErrors);
    }
    Lines Orders() { return dst.Rows("select id, customer, total from orders order by id"); }
    Lines DetailRows() {
        return dst.Rows("select order_id, line_no, product, qty from lines order by order_id, line_no");
    }
    Lines Log() { return dst.Rows("select ev, a, b from log order by n"); }
    // The progress texts of the subtable that name a row.
    Lines RowTexts(const std::string& strPrefix) {
        Lines out;
        for (const std::string& s : ui.Texts("SetSecondText"))
            if (s.rfind(strPrefix, 0) == 0) out.push_back(s);
        return out;
    }
};

// One source and one destination state, synced with each subtable process:
// order 1 is new, 2 is unchanged, 3 changed and 4 gone from the source.
struct ProcessCase {
    const char* szName;
    int nSubProcess;
    Lines lines;
    Lines log;
    Lines orders;
    int nErrors;
};

TEST_P(SubtableTest, DetailRowsFollowEveryKindOfMasterRow) {
    const Lines kSynced = {"1|ann|10", "2|bob|20", "3|cid|30"};
    const ProcessCase cases[] = {
        {"CREATE",
         PROCESS_CREATE,
         {"1|1|apple|1", "1|2|pear|2", "2|1|plum|5", "2|2|fig|6", "3|1|kiwi|1"},
         {"start|1|0", "ins|1|1", "ins|1|2", "end|1|0", "ins|2|1", "ins|2|2", "ins|3|1"},
         kSynced,
         0},
        // ADD inserts every detail row: those already there fail, and the
        // changed master row 3 gets its old total back.
        {"ADD",
         PROCESS_ADD,
         {"1|1|apple|1", "1|2|pear|2", "2|1|plum|4", "2|3|old|1", "3|1|kiwi|1"},
         {"del|4|1", "del|4|2", "start|1|0", "ins|1|1", "ins|1|2", "end|1|0"},
         {"1|ann|10", "2|bob|20", "3|cid|99"},
         2},
        {"REPLACE",
         PROCESS_REPLACE,
         {"1|1|apple|1", "1|2|pear|2", "2|1|plum|5", "2|2|fig|6", "2|3|old|1", "3|1|kiwi|1"},
         {"del|4|1", "del|4|2", "start|1|0", "ins|1|1", "ins|1|2", "end|1|0", "upd|2|1", "ins|2|2"},
         kSynced,
         0},
        {"FULL",
         PROCESS_FULL,
         {"1|1|apple|1", "1|2|pear|2", "2|1|plum|5", "2|2|fig|6", "3|1|kiwi|1"},
         {"del|4|1", "del|4|2", "start|1|0", "ins|1|1", "ins|1|2", "end|1|0", "del|2|3", "upd|2|1", "ins|2|2"},
         kSynced,
         0},
    };
    src.Exec("insert into orders values (1, 'ann', 10)");
    src.Exec("insert into orders values (2, 'bob', 20)");
    src.Exec("insert into orders values (3, 'cid', 30)");
    for (const char* v :
         {"(1, 1, 'apple', 1)", "(1, 2, 'pear', 2)", "(2, 1, 'plum', 5)", "(2, 2, 'fig', 6)", "(3, 1, 'kiwi', 1)"})
        src.Exec(std::string("insert into lines values ") + v);
    for (const ProcessCase& c : cases) {
        SCOPED_TRACE(c.szName);
        for (const char* t : {"orders", "lines", "log"}) dst.Exec(std::string("delete from ") + t);
        dst.Exec("insert into orders values (2, 'bob', 20)");
        dst.Exec("insert into orders values (3, 'cid', 99)");
        dst.Exec("insert into orders values (4, 'dan', 40)");
        for (const char* v :
             {"(2, 1, 'plum', 4)", "(2, 3, 'old', 1)", "(3, 1, 'kiwi', 1)", "(4, 1, 'x', 1)", "(4, 2, 'y', 1)"})
            dst.Exec(std::string("insert into lines values ") + v);
        nErrors = 0;
        auto job = Job(PROCESS_FULL, c.nSubProcess);
        std::string err;
        ASSERT_TRUE(Run(job, err)) << err;
        EXPECT_EQ(Orders(), c.orders);
        EXPECT_EQ(DetailRows(), c.lines);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(nErrors, c.nErrors);
    }
}

// Order 5 has three lines; the third is in the subtable already, so its
// insert fails after two inserted lines.
class FailingDetailTest : public SubtableTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SubtableTest::SetUp());
        src.Exec("insert into orders values (5, 'eve', 50)");
        src.Exec("insert into orders values (6, 'fay', 60)");
        for (const char* v : {"(5, 1, 'a', 1)", "(5, 2, 'b', 2)", "(5, 3, 'c', 3)", "(6, 1, 'd', 4)"})
            src.Exec(std::string("insert into lines values ") + v);
        dst.Exec("insert into lines values (5, 3, 'taken', 9)");
    }
};

TEST_P(FailingDetailTest, DetailInsertFailureTakesBackTheMasterRowsWork) {
    auto job = Job(PROCESS_ADD, PROCESS_ADD);
    settings.ShowErr = 1;
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    // Lines 2 and 1 taken back newest first, each by ReInsert and a delete;
    // the master row is deleted again; order 6 goes through.
    EXPECT_EQ(Orders(), (Lines{"6|fay|60"}));
    EXPECT_EQ(DetailRows(), (Lines{"5|3|taken|9", "6|1|d|4"}));
    EXPECT_EQ(Log(),
              (Lines{"start|5|0", "ins|5|1", "ins|5|2", "reins|5|2", "reins|5|1", "start|6|0", "ins|6|1", "end|6|0"}));
    EXPECT_EQ(RowTexts("Субтаблица: Откат"), (Lines{"Субтаблица: Откат строки  2", "Субтаблица: Откат строки  1"}));
    EXPECT_EQ(nErrors, 1);
    ASSERT_EQ(ui.arrBoxes.size(), 1u);
    EXPECT_EQ(ui.arrBoxes[0].strText.rfind("Добавление строки в субтаблицу:\n", 0), 0u) << ui.arrBoxes[0].strText;
    EXPECT_NE(ui.arrBoxes[0].strText.find(QuoteLines(GetParam(), "insert into lines ")), std::string::npos)
        << ui.arrBoxes[0].strText;
}

TEST_P(FailingDetailTest, FailingReverseCommandIsCountedAndTheUndoGoesOn) {
    dst.Exec("insert into log (ev, a, b) values ('reins', 5, 2)");  // ReInsert of line 2 fails
    auto job = Job(PROCESS_ADD, PROCESS_ADD);
    settings.ShowErr = 1;
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    // Line 2 could not be taken back and stays; line 1 was.
    EXPECT_EQ(DetailRows(), (Lines{"5|2|b|2", "5|3|taken|9", "6|1|d|4"}));
    EXPECT_EQ(Log(),
              (Lines{"reins|5|2", "start|5|0", "ins|5|1", "ins|5|2", "reins|5|1", "start|6|0", "ins|6|1", "end|6|0"}));
    EXPECT_EQ(nErrors, 2);
    ASSERT_EQ(ui.arrBoxes.size(), 2u);
    EXPECT_EQ(ui.arrBoxes[0].strText.rfind("Ошибка выполнения обратной команды:\nReInsert:\n", 0), 0u)
        << ui.arrBoxes[0].strText;
    EXPECT_EQ(ui.arrBoxes[1].strText.rfind("Добавление строки в субтаблицу:\n", 0), 0u) << ui.arrBoxes[1].strText;
}

TEST_P(FailingDetailTest, StopAmongDetailRowsTakesThemBackAndEndsTheRun) {
    dst.Exec("delete from lines");
    ui.strAbortAtSecondText = "Субтаблица: Передача строки  2";
    auto job = Job(PROCESS_ADD, PROCESS_ADD);
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_TRUE(ctx.bRunAbort);
    EXPECT_EQ(Orders(), (Lines{"5|eve|50"}));  // the master row was committed before its detail rows
    EXPECT_EQ(DetailRows(), Lines{});
    EXPECT_EQ(Log(), (Lines{"start|5|0", "ins|5|1", "ins|5|2", "reins|5|2", "reins|5|1"}));
    EXPECT_EQ(nErrors, 0);
}

TEST_P(SubtableTest, FailingDetailOnInsertOfNewMasterKeepsTheDetailRows) {
    src.Exec("insert into orders values (7, 'gus', 70)");
    for (const char* v : {"(7, 1, 'a', 1)", "(7, 2, 'b', 2)", "(7, 3, 'c', 3)"})
        src.Exec(std::string("insert into lines values ") + v);
    dst.Exec("insert into log (ev, a, b) values ('ins', 7, 2)");  // OnInsert of line 2 fails
    auto job = Job(PROCESS_ADD, PROCESS_ADD);
    job.strTabCommands =
        "ReInsert(insert into log (ev, a, b) values ('treins', #id, 0))\r\n"
        "CallBack(insert into log (ev, a, b) values ('cb', #id, 0))";
    settings.ShowErr = 1;
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(Orders(), (Lines{"7|gus|70"}));
    EXPECT_EQ(DetailRows(), (Lines{"7|1|a|1", "7|2|b|2", "7|3|c|3"}));
    // No command runs for line 3 and no OnEnd; line 1's ReInsert, then the
    // table's ReInsert and CallBack.
    EXPECT_EQ(Log(), (Lines{"ins|7|2", "start|7|0", "ins|7|1", "reins|7|1", "treins|7|0", "cb|7|0"}));
    EXPECT_EQ(nErrors, 1);
    ASSERT_EQ(ui.arrBoxes.size(), 1u);
    EXPECT_EQ(ui.arrBoxes[0].strText.rfind("OnInsert:\n", 0), 0u) << ui.arrBoxes[0].strText;
}

TEST_P(SubtableTest, TChangeInADetailRowReplacesIt) {
    src.Exec("insert into orders values (8, 'hal', 80)");
    src.Exec("insert into lines values (8, 1, 'new', 1)");
    src.Exec("insert into lines values (8, 2, 'same', 2)");
    dst.Exec("insert into orders values (8, 'hal', 80)");
    dst.Exec("insert into lines values (8, 1, 'old', 1)");
    dst.Exec("insert into lines values (8, 2, 'same', 2)");
    auto job = Job(PROCESS_REPLACE, PROCESS_REPLACE);
    job.strSubColumns = "T:product=~product";
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(DetailRows(), (Lines{"8|1|new|1", "8|2|same|2"}));
    EXPECT_EQ(Log(), (Lines{"del|8|1", "ins|8|1"}));
    EXPECT_EQ(nErrors, 0);
}

// The detail rows of a new master row see the values the master row was
// written with, also a counter's.
TEST_P(SubtableTest, DetailRowsOfANewMasterRowSeeItsWrittenValues) {
    src.Exec("insert into orders values (12, 'lea', 0)");
    src.Exec("insert into lines values (12, 1, 'a', 0)");
    dst.Exec("insert into orders values (3, 'cid', 41)");
    auto job = Job(PROCESS_ADD, PROCESS_ADD);
    job.strColumns = "total=+1";
    job.strSubColumns = "qty=#total";
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    // The counter is evaluated before the insert: 41 + 1. Evaluated again
    // after it, it would give 43.
    EXPECT_EQ(Orders(), (Lines{"3|cid|41", "12|lea|42"}));
    EXPECT_EQ(DetailRows(), (Lines{"12|1|a|42"}));
    EXPECT_EQ(nErrors, 0);
}

// Order 9's total grows (posting), 10's falls (postponing), 11's grows but
// the posting of its second line fails. The detail rows are equal in both
// databases: neither posting nor postponing writes them.
TEST_P(SubtableTest, PostingAndPostponingRunTheDetailCommandsOnly) {
    const char* kLines[] = {"(9, 1, 'a', 1)", "(9, 2, 'b', 2)", "(10, 1, 'c', 3)", "(11, 1, 'd', 4)",
                            "(11, 2, 'e', 5)"};
    for (const char* v : kLines) {
        src.Exec(std::string("insert into lines values ") + v);
        dst.Exec(std::string("insert into lines values ") + v);
    }
    src.Exec("insert into orders values (9, 'ida', 10)");
    src.Exec("insert into orders values (10, 'jon', 20)");
    src.Exec("insert into orders values (11, 'kim', 30)");
    dst.Exec("insert into orders values (9, 'ida', 5)");
    dst.Exec("insert into orders values (10, 'jon', 50)");
    dst.Exec("insert into orders values (11, 'kim', 3)");
    dst.Exec("insert into log (ev, a, b) values ('ins', 11, 2)");
    auto job = Job(PROCESS_REPLACE, PROCESS_REPLACE);
    job.strColumns = "F:total=$total";
    job.strTabCommands =
        "OnInsert(insert into log (ev, a, b) values ('tins', #id, 0))\r\n"
        "OnDelete(insert into log (ev, a, b) values ('tdel', #id, 0))\r\n"
        "ReInsert(insert into log (ev, a, b) values ('treins', #id, 0))\r\n"
        "CallBack(insert into log (ev, a, b) values ('cb', #id, 0))";
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(Orders(), (Lines{"9|ida|10", "10|jon|20", "11|kim|30"}));
    Lines expected;
    for (const char* v : kLines) {
        std::string s(v + 1);
        s.pop_back();
        std::string row;
        for (char ch : s)
            if (ch != ' ' && ch != '\'') row += ch == ',' ? '|' : ch;
        expected.push_back(row);
    }
    EXPECT_EQ(DetailRows(), expected);
    EXPECT_EQ(Log(), (Lines{"ins|11|2", "tins|9|0", "ins|9|1", "ins|9|2", "del|10|1", "tdel|10|0", "tins|11|0",
                            "ins|11|1", "reins|11|1", "treins|11|0", "cb|11|0"}));
    EXPECT_EQ(nErrors, 1);
}

struct PrepareCase {
    const char* szName;
    void (*change)(_KOLDAR_INFO&);
    const char* szFirstLine;
};

TEST_P(SubtableTest, SubtablePreparationFailuresNameTheirStep) {
    const PrepareCase cases[] = {
        {"no condition", [](_KOLDAR_INFO& j) { j.strSubCondition.clear(); },
         "Подготовка SQL Select субтаблицы приемника:\nПустое выражение"},
        {"condition without the master row", [](_KOLDAR_INFO& j) { j.strSubCondition = "line_no>0"; },
         "Подготовка параметров Select субтаблицы приемника:\nНедопустимая ссылка:\nline_no>0"},
        {"missing subtable", [](_KOLDAR_INFO& j) { j.strSubTable = "nolines"; },
         "Подготовка субтаблицы приемника:\nТаблица не существует:"},
        {"sub-query column", [](_KOLDAR_INFO& j) { j.strSubSQL = "select nosuch from lines where order_id=$id"; },
         "Подготовка SQL Select субтаблицы источника:\n"},
        {"field map", [](_KOLDAR_INFO& j) { j.strSubColumns = "qty(I"; }, "Ошибка синтаксиса карты полей субтаблицы"},
        {"command reference", [](_KOLDAR_INFO& j) { j.strSubCommands = "OnInsert(insert into log values (~nosuch))"; },
         "Подготовка SQL-команд субтаблицы:\n"},
        {"command syntax", [](_KOLDAR_INFO& j) { j.strSubCommands = "OnChange.qty"; },
         "Ошибка синтаксиса SQL-команд субтаблицы:\nOnChange.qty"},
        {"OnChange on a key", [](_KOLDAR_INFO& j) { j.strSubCommands = "OnChange.line_no(delete from log)"; },
         "Недопустимое поле для команды OnChange:"},
    };
    for (const PrepareCase& c : cases) {
        SCOPED_TRACE(c.szName);
        auto job = Job(PROCESS_REPLACE, PROCESS_REPLACE);
        c.change(job);
        CKoldar k(0, &src.info, &dst.info, &job, &params, &ctx);
        std::string err;
        EXPECT_FALSE(k.Prepare(err));
        EXPECT_FALSE(k.IsReady());
        EXPECT_EQ(err.rfind(c.szFirstLine, 0), 0u) << err;
        EXPECT_FALSE(k.HasSubtable());
    }
    // The same job as it stands is ready, with its subtable.
    auto job = Job(PROCESS_REPLACE, PROCESS_REPLACE);
    CKoldar k(0, &src.info, &dst.info, &job, &params, &ctx);
    std::string err;
    EXPECT_TRUE(k.Prepare(err)) << err;
    EXPECT_TRUE(k.HasSubtable());
    EXPECT_TRUE(k.HasSubRowEvents());
}

// A source whose connection is lost among the detail rows of a master row
// fails every read from then on: the job ends as a failure with the detail
// fetch's message, that master row and its detail rows are taken back, and
// the rows before it stay written.
TEST_P(SubtableTest, LostSourceAmongDetailRowsEndsTheJob) {
    if (GetParam() != DbKind::PostgreSQL) GTEST_SKIP() << "the source's server session is cut";
    src.Exec("insert into orders values (1, 'ann', 10)");
    src.Exec("insert into orders values (2, 'bob', 20)");
    src.Exec("insert into orders values (3, 'cid', 30)");
    src.Exec("insert into lines values (1, 1, 'apple', 1)");
    for (int n = 1; n <= 6; ++n)
        src.Exec("insert into lines values (2, " + std::to_string(n) + ", 'p', " + std::to_string(n) + ")");
    src.Exec("insert into lines values (3, 1, 'kiwi', 1)");
    // The rows come from the server two at a time: the cut falls in the
    // middle of order 2's detail rows.
    std::string problem;
    src.conn.CloseConnection();
    ASSERT_TRUE(src.conn.OpenConnection(src.db->ConnectString() + ";UseDeclareFetch=1;Fetch=2", problem)) << problem;
    src.info.hdbc = src.conn.Handle();
    const Lines pid = src.Rows("select pg_backend_pid()");
    ASSERT_EQ(pid.size(), 1u);
    struct CuttingUi : ScriptedRunUi {
        test::TestDatabase* db = nullptr;
        std::string strPid;
        bool bCut = false;
        void SetSecondText(const std::string& s) override {
            ScriptedRunUi::SetSecondText(s);
            if (!bCut && s == "Субтаблица: Передача строки  3") {
                bCut = true;
                EXPECT_TRUE(db->Exec("select pg_terminate_backend(" + strPid + ")"));
            }
        }
    } cutting;
    cutting.db = src.db.get();
    cutting.strPid = pid[0];
    cutting.answerFallback = IRunUi::Answer::Yes;
    ctx.pUi = &cutting;
    auto job = Job(PROCESS_ADD, PROCESS_ADD);
    std::string err;
    EXPECT_FALSE(Run(job, err));
    EXPECT_TRUE(cutting.bCut);
    EXPECT_EQ(err.rfind("Чтение строки данных из субзапроса источника:\n", 0), 0u) << err;
    EXPECT_EQ(nErrors, 0);
    EXPECT_EQ(Orders(), (Lines{"1|ann|10"}));
    EXPECT_EQ(DetailRows(), (Lines{"1|1|apple|1"}));
    EXPECT_EQ(Log(),
              (Lines{"start|1|0", "ins|1|1", "end|1|0", "start|2|0", "ins|2|1", "ins|2|2", "reins|2|2", "reins|2|1"}));
}

// With manual commit a deferred constraint of the subtable fails at the
// commit of a detail row's change, not at its statement. The change is
// rolled back, and the master row's detail step fails as for a failed
// statement: its saved detail rows are taken back, it is a row error, and
// the next master row goes through. So for an inserted, an updated and a
// deleted detail row.
TEST_P(SubtableTest, FailedDetailCommitFailsTheDetailStep) {
    if (GetParam() != DbKind::PostgreSQL) GTEST_SKIP() << "deferred constraints of the destination";
    struct Case {
        const char* szName;
        int nProcess;
        Lines destLines;  // order 5's rows in the destination before the run, or none
        Lines lines;
        Lines log;
        Lines orders;
        const char* szConstraint;  // named by the row error
    } cases[] = {
        // Line 3 names product c, which is not there: lines 1 and 2 go again.
        {"insert",
         PROCESS_ADD,
         {},
         {"6|1|d|4"},
         {"start|5|0", "ins|5|1", "ins|5|2", "reins|5|2", "reins|5|1", "start|6|0", "ins|6|1", "end|6|0"},
         {"6|fay|60"},
         "lines_product_fk"},
        // Line 3's product x becomes c.
        {"update",
         PROCESS_REPLACE,
         {"(5, 1, 'a', 1)", "(5, 2, 'b', 2)", "(5, 3, 'x', 3)"},
         {"5|1|a|1", "5|2|b|2", "5|3|x|3", "6|1|d|4"},
         {"start|6|0", "ins|6|1", "end|6|0"},
         {"5|eve|50", "6|fay|60"},
         "lines_product_fk"},
        // Line 4, gone from the source, is still referred to.
        {"delete",
         PROCESS_FULL,
         {"(5, 1, 'a', 1)", "(5, 2, 'b', 2)", "(5, 3, 'x', 3)", "(5, 4, 'z', 9)"},
         {"5|1|a|1", "5|2|b|2", "5|3|x|3", "5|4|z|9", "6|1|d|4"},
         {"start|6|0", "ins|6|1", "end|6|0"},
         {"5|eve|50", "6|fay|60"},
         "refs_line_fk"},
    };
    src.Exec("insert into orders values (5, 'eve', 50)");
    src.Exec("insert into orders values (6, 'fay', 60)");
    for (const char* v : {"(5, 1, 'a', 1)", "(5, 2, 'b', 2)", "(5, 3, 'c', 3)", "(6, 1, 'd', 4)"})
        src.Exec(std::string("insert into lines values ") + v);
    dst.Exec("create table products (name varchar(20) primary key)");
    dst.Exec("insert into products values ('a'), ('b'), ('d'), ('x'), ('z')");
    dst.Exec(
        "alter table lines add constraint lines_product_fk foreign key (product) references products (name) "
        "deferrable initially deferred");
    dst.Exec(
        "create table refs (o integer, l integer, constraint refs_line_fk foreign key (o, l) "
        "references lines (order_id, line_no) deferrable initially deferred)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        for (const char* t : {"refs", "orders", "lines", "log"}) dst.Exec(std::string("delete from ") + t);
        if (!c.destLines.empty()) dst.Exec("insert into orders values (5, 'eve', 50)");
        for (const std::string& v : c.destLines) dst.Exec("insert into lines values " + v);
        if (c.nProcess == PROCESS_FULL) dst.Exec("insert into refs values (5, 4)");
        dst.info.nTxnCapable = SQL_TC_DDL_COMMIT;
        nErrors = 0;
        settings.ShowErr = 1;
        ui.arrBoxes.clear();
        auto job = Job(c.nProcess, c.nProcess);
        std::string err;
        ASSERT_TRUE(Run(job, err)) << err;
        EXPECT_EQ(nErrors, 1);
        EXPECT_EQ(ui.arrBoxes.size(), 1u);
        if (!ui.arrBoxes.empty()) {
            EXPECT_NE(ui.arrBoxes[0].strText.find(c.szConstraint), std::string::npos) << ui.arrBoxes[0].strText;
        }
        EXPECT_EQ(Orders(), c.orders);
        EXPECT_EQ(DetailRows(), c.lines);
        EXPECT_EQ(Log(), c.log);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, SubtableTest, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL, DbKind::MariaDB),
                         [](const auto& param) { return test::KindName(param.param); });
INSTANTIATE_TEST_SUITE_P(Drivers, FailingDetailTest,
                         ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL, DbKind::MariaDB),
                         [](const auto& param) { return test::KindName(param.param); });

}  // namespace
}  // namespace koldar
