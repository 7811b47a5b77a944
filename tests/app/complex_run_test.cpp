// A master-detail profile (schema COMPLEX) run by koldar-run as a user runs
// it, on SQLite and on PostgreSQL: the exit code, the summary and the rows
// of both destination tables.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_db.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;
using test::TestDatabase;

std::string ReadFile(const std::filesystem::path& p) { return test::ReadFile(p.string()); }

using test::FileText;

// Each instance uses one database kind for both source and destination. SetUp builds the folder,
// the settings file and the tables; each test then writes a profile and calls Run, which starts
// koldar-run with KOLDAR_CONFIG pointing at that settings file and reads back its output.
class ComplexRunTest : public ::testing::TestWithParam<DbKind> {
protected:
    std::filesystem::path dir;
    TestDatabase src{GetParam()};
    TestDatabase dst{GetParam()};
    std::string strOut, strErr;

    void SetUp() override {
        ASSERT_TRUE(src.Ok()) << src.Problem();
        ASSERT_TRUE(dst.Ok()) << dst.Problem();
        // remove_all first, so files left by an earlier test of the same kind cannot be mistaken
        // for this run's output.
        dir = std::filesystem::path(test::ProcessTempDir()) / ("complex_" + test::KindName(GetParam()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Only DirLog, FileLog, WriteOpr and ShowErr are set; the profile is passed by full path
        // with -f, so no profile list or DirPpl appears here.
        std::ofstream(dir / "koldar.conf", std::ios::binary) << FileText(
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n"
            "\"DirLog\"=\"" +
            dir.string() +
            "/\"\n\"FileLog\"=\"run.log\"\n"
            "\"WriteOpr\"=dword:00000001\n\"ShowErr\"=dword:00000001\n");
        // Source and destination get identical orders and lines tables with unique keys; the
        // unique index on (order_id, line_no) gives each detail row its identity.
        for (TestDatabase* db : {&src, &dst}) {
            Exec(*db, "create table orders (id integer not null, customer varchar(20), total integer)");
            Exec(*db, "create unique index orders_pk on orders (id)");
            Exec(*db,
                 "create table lines (order_id integer not null, line_no integer not null, "
                 "product varchar(20), qty integer)");
            Exec(*db, "create unique index lines_pk on lines (order_id, line_no)");
        }
        // The log table exists only on the destination, as the target of the detail's OnInsert and
        // OnDelete commands.
        Exec(dst, "create table log (ev varchar(10), a integer, b integer)");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The table "lines" as SQL of the database names it: a reserved word of
    // MariaDB, quoted there (the program quotes it in its own statements).
    static std::string Lines(DbKind kind, std::string sql) {
        if (kind != DbKind::MariaDB) return sql;
        // Example: in "create unique index lines_pk on lines (order_id, line_no)" the match "
        // lines_pk" is skipped because '_' follows it, while " lines (" becomes " `lines` (".
        for (size_t p = sql.find(" lines"); p != std::string::npos; p = sql.find(" lines", p + 1))
            if (p + 6 == sql.size() || sql[p + 6] == ' ') sql.replace(p + 1, 5, "`lines`");
        return sql;
    }
    static void Exec(TestDatabase& db, const std::string& strSql) {
        const std::string sql = Lines(db.Kind(), strSql);
        std::string err;
        ASSERT_TRUE(db.Exec(sql, &err)) << sql << ": " << err;
    }
    // The first column of the first row of a query on the destination.
    std::string Text(const std::string& strSql) {
        const std::string sql = Lines(dst.Kind(), strSql);
        std::string s, err;
        EXPECT_TRUE(dst.QueryText(sql, s, &err)) << sql << ": " << err;
        return s;
    }
    int Run(const std::string& strArgs) {
        // strArgs reaches the shell as written and is split there; only the config path and binary
        // are quoted. stdout and stderr go to files that are read back into strOut and strErr.
        const std::string cmd = "LC_ALL=C.UTF-8 KOLDAR_CONFIG='" + (dir / "koldar.conf").string() + "' '" +
                                KOLDAR_RUN_BINARY + "' " + strArgs + " >'" + (dir / "out").string() + "' 2>'" +
                                (dir / "err").string() + "'";
        int rc = std::system(cmd.c_str());
        strOut = ReadFile(dir / "out");
        strErr = ReadFile(dir / "err");
        // A shell that did not exit normally, such as one killed by a signal, yields -1 instead of
        // an exit status.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

TEST_P(ComplexRunTest, FullSyncOfOrdersAndTheirLines) {
    Exec(src, "insert into orders values (1, 'ann', 10)");
    Exec(src, "insert into orders values (2, 'bob', 25)");
    for (const char* v : {"(1, 1, 'apple', 1)", "(1, 2, 'pear', 2)", "(2, 1, 'plum', 5)"})
        Exec(src, std::string("insert into lines values ") + v);
    // The destination differs on purpose: order 2 has total 20 instead of 25, and order 3 does not
    // exist in the source.
    Exec(dst, "insert into orders values (2, 'bob', 20)");
    Exec(dst, "insert into orders values (3, 'cid', 30)");
    for (const char* v : {"(2, 1, 'plum', 4)", "(2, 2, 'gone', 1)", "(3, 1, 'kiwi', 1)"})
        Exec(dst, std::string("insert into lines values ") + v);

    const std::string path = (dir / "orders.ppl").string();
    // SubSQL reads each order's lines through $id, and the Detail condition order_id=#id ties them
    // to the destination rows. The SubCommands write one log row for each detail row inserted or
    // deleted.
    std::ofstream(path, std::ios::binary) << FileText(
        "// Заказы\nPARAMETERS{\n}\nCONNECT{\nSource(" + src.ConnectString() + ")\nDestination(" + dst.ConnectString() +
        ")\n}\nKOLDAR{\nName(Заказы)\nSchema(COMPLEX)\n"
        "Source(select id, customer, total from orders order by id)\n"
        "SubSQL(" +
        Lines(src.Kind(), "select order_id, line_no, product, qty from lines where order_id=$id order by line_no") +
        ")\n"
        "Message()\nDestination(process=FULL owner= table=orders)\n"
        "Detail(process=FULL owner= table=lines\ncondition(order_id=#id))\n"
        "SubCommands(\nOnInsert(insert into log (ev, a, b) values ('ins', ~order_id, ~line_no))\n"
        "OnDelete(insert into log (ev, a, b) values ('del', !order_id, !line_no)))\n}\n");
    ASSERT_EQ(Run("-f " + path), 0) << strOut << strErr;
    EXPECT_NE(strOut.find("Успешно завершено"), std::string::npos) << strOut;

    // Trace of process=FULL: order 1 is inserted, order 2 is updated from 20 to 25 and order 3 is
    // deleted, which leaves 2 orders.
    EXPECT_EQ(Text("select count(*) from orders"), "2");
    EXPECT_EQ(Text("select total from orders where id = 2"), "25");
    EXPECT_EQ(Text("select count(*) from orders where id = 3"), "0");
    // Lines (1,1) and (1,2) are inserted, (2,1) is updated from qty 4 to 5, and (2,2) and (3,1)
    // are deleted, so 3 rows remain.
    EXPECT_EQ(Text("select count(*) from lines"), "3");
    EXPECT_EQ(Text("select count(*) from lines where order_id = 1"), "2");
    EXPECT_EQ(Text("select qty from lines where order_id = 2 and line_no = 1"), "5");
    // Since "and" binds tighter than "or", this counts order 3's lines plus line (2,2); both were
    // deleted.
    EXPECT_EQ(Text("select count(*) from lines where order_id = 3 or line_no = 2 and order_id = 2"), "0");
    // The detail commands ran for the deleted and the inserted lines.
    EXPECT_EQ(Text("select count(*) from log where ev = 'del'"), "2");
    EXPECT_EQ(Text("select count(*) from log where ev = 'ins'"), "2");
}

// Each kind runs once, and test names come from KindName.
INSTANTIATE_TEST_SUITE_P(Drivers, ComplexRunTest,
                         ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL, DbKind::MariaDB),
                         [](const auto& paramInfo) { return test::KindName(paramInfo.param); });

}  // namespace
}  // namespace koldar
