// Values as koldar-run carries them from a SQLite source into a SQLite, a
// PostgreSQL or a MariaDB destination: every value arrives whole and unchanged, NULL as
// NULL, or its row fails with a message and the run says so in its exit
// code. The destination database itself checks what arrived.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_db.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;
using test::HexBytes;
using test::TestDatabase;

class FidelityRunTest : public ::testing::TestWithParam<DbKind> {
protected:
    std::filesystem::path dir;
    TestDatabase src{DbKind::SQLite};
    TestDatabase dst{GetParam()};
    std::string strOut, strErr;

    bool IsPg() const { return GetParam() == DbKind::PostgreSQL; }
    bool IsMaria() const { return GetParam() == DbKind::MariaDB; }
    // The destination refuses what its column cannot hold (SQLite keeps it).
    bool Strict() const { return GetParam() != DbKind::SQLite; }

    void SetUp() override {
        ASSERT_TRUE(src.Ok()) << src.Problem();
        ASSERT_TRUE(dst.Ok()) << dst.Problem();
        dir = std::filesystem::path(test::ProcessTempDir()) /
              ("fidelity_" + test::KindName(GetParam()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The test's own connection writes and reads UTF-8, as the program's does.
        if (IsPg()) Exec(dst, "set client_encoding to 'UTF8'");
        std::ofstream(dir / "koldar.conf", std::ios::binary) << test::FileText(
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n"
            "\"DirLog\"=\"" +
            dir.string() +
            "/\"\n\"FileLog\"=\"run.log\"\n"
            "\"WriteOpr\"=dword:00000001\n\"ShowErr\"=dword:00000001\n\"DefType\"=dword:00000001\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static void Exec(TestDatabase& db, const std::string& sql) {
        std::string err;
        ASSERT_TRUE(db.Exec(sql, &err)) << sql << ": " << err;
    }
    // The first column of the first row of a query on the destination.
    std::string Query(const std::string& sql) {
        std::string s, err;
        EXPECT_TRUE(dst.QueryText(sql, s, &err)) << sql << ": " << err;
        return s;
    }
    // Runs one job with koldar-run; the exit code.
    int Run(const std::string& strJob) {
        const std::string path = (dir / "p.ppl").string();
        std::ofstream(path, std::ios::binary) << test::FileText(
            "// Верность\nPARAMETERS{\n}\nCONNECT{\nSource(" + src.ConnectString() + ")\nDestination(" +
            dst.ConnectString() + ")\n}\nKOLDAR{\nName(Задание)\n" + strJob + "\n}\n");
        const std::string cmd = "LC_ALL=C.UTF-8 KOLDAR_CONFIG='" + (dir / "koldar.conf").string() + "' '" +
                                KOLDAR_RUN_BINARY + "' -v -f '" + path + "' >'" + (dir / "out").string() + "' 2>'" +
                                (dir / "err").string() + "'";
        const int rc = std::system(cmd.c_str());
        strOut = test::ReadFile((dir / "out").string());
        strErr = test::ReadFile((dir / "err").string());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // The protocol file in UTF-8 with LF line ends.
    std::string Protocol() {
        std::string s = ToUtf8(test::ReadFile((dir / "run.log").string())), out;
        for (char c : s)
            if (c != '\r') out += c;
        return out;
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
    // Hex digits of a binary column, as the destination gives them.
    std::string Hex(const std::string& strColumn) {
        return IsPg() ? "encode(" + strColumn + ", 'hex')" : "lower(hex(" + strColumn + "))";
    }
};

// A BLOB was described as a 255-byte binary: values arrived empty, cut to 255
// bytes or followed by the previous row's bytes, and CREATE made a 255-byte
// column.
TEST_P(FidelityRunTest, BinaryValuesArriveWholeAndCreateMakesLongBinaries) {
    const std::string strLong = HexBytes(1000);
    Exec(src, "create table files (id integer not null, data blob)");
    Exec(src, "create unique index files_pk on files (id)");
    Exec(src, "insert into files values (1, X'" + strLong + "')");
    Exec(src, "insert into files values (2, X'0102')");
    Exec(src, "insert into files values (3, X'')");
    Exec(src, "insert into files values (4, NULL)");
    EXPECT_EQ(Run("Schema(COPY)\nSource(select id, data from files order by id)\n"
                  "Destination(process=CREATE owner= table=files_copy)"),
              0)
        << strOut << strErr;
    EXPECT_EQ(Query("select " + Hex("data") + " from files_copy where id = 1"), strLong);
    EXPECT_EQ(Query("select " + Hex("data") + " from files_copy where id = 2"), "0102");
    EXPECT_EQ(Query("select " + Hex("data") + " from files_copy where id = 3"), "");
    EXPECT_EQ(Query("select count(*) from files_copy where id = 4 and data is null"), "1");
    // The new column takes any length.
    Exec(dst,
         "insert into files_copy values (5, " + (IsPg() ? "'\\x" + strLong + "'::bytea" : "X'" + strLong + "'") + ")");
}

// A NULL key read as 0 found and overwrote the destination row whose key is 0.
TEST_P(FidelityRunTest, NullKeyFailsItsRowInsteadOfMatchingKeyZero) {
    Exec(src, "create table items (id integer, name varchar(20))");
    Exec(src, "insert into items values (NULL, 'ghost')");
    Exec(src, "insert into items values (1, 'one')");
    Exec(dst, "create table items (id integer not null, name varchar(20))");
    Exec(dst, "create unique index items_pk on items (id)");
    Exec(dst, "insert into items values (0, 'zero')");
    EXPECT_EQ(Run("Schema(COLUMNS)\nSource(select id, name from items)\n"
                  "Destination(process=REPLACE owner= table=items columns(K:id=$id;name=$name))"),
              1);
    EXPECT_EQ(Query("select name from items where id = 0"), "zero");
    EXPECT_EQ(Query("select name from items where id = 1"), "one");
    EXPECT_EQ(Query("select count(*) from items"), "2");
    EXPECT_NE(Protocol().find("Недопустимое значение:\nid = NULL"), std::string::npos) << Protocol();
}

// SQLite keeps 64-bit integers in INTEGER columns: 5000000000 arrived as
// 705032704 and -4294967297 as -1.
TEST_P(FidelityRunTest, WideIntegersArriveWholeOrFailTheirRow) {
    Exec(src, "create table nums (id integer not null, n integer)");
    Exec(src, "insert into nums values (1, 5000000000)");
    Exec(src, "insert into nums values (2, -4294967297)");
    Exec(src, "insert into nums values (3, 7)");
    for (const char* szTable : {"big", "small"}) {
        Exec(dst, std::string("create table ") + szTable + " (id integer not null, n " +
                      (std::string(szTable) == "big" ? "bigint" : "integer") + ")");
        Exec(dst, std::string("create unique index ") + szTable + "_pk on " + szTable + " (id)");
    }
    EXPECT_EQ(Run("Schema(COLUMNS)\nSource(select id, n from nums)\n"
                  "Destination(process=ADD owner= table=big columns(K:id=$id;n=$n))"),
              0);
    EXPECT_EQ(Query("select count(*) from big where (id = 1 and n = 5000000000) or (id = 2 and n = -4294967297) or "
                    "(id = 3 and n = 7)"),
              "3");
    // A 32-bit column takes what fits; PostgreSQL and MariaDB refuse the
    // rest, SQLite keeps every integer whole.
    EXPECT_EQ(Run("Schema(COLUMNS)\nSource(select id, n from nums)\n"
                  "Destination(process=ADD owner= table=small columns(K:id=$id;n=$n))"),
              Strict() ? 1 : 0);
    EXPECT_EQ(Query("select count(*) from small where id = 3 and n = 7"), "1");
    EXPECT_EQ(Query("select count(*) from small where id < 3"), Strict() ? "0" : "2");
    if (!Strict()) {
        EXPECT_EQ(Query("select count(*) from small where (id = 1 and n = 5000000000) or (id = 2 and n = -4294967297)"),
                  "2");
    }
}

// A text longer than the destination's buffer was cut, counted in bytes:
// 'короткий' from a UTF-8 source (16 bytes) arrived as 'корот'. Texts are
// counted in characters: eight fit a varchar(10) everywhere, and fifteen are
// refused by PostgreSQL and MariaDB with the server's message and kept by
// SQLite.
TEST_P(FidelityRunTest, TextIsSentWholeAndTheDestinationDecides) {
    const std::string strShort = "короткий", strLong = "слишком длинный";
    Exec(src, "create table words (id integer not null, w text)");
    Exec(src, "insert into words values (1, '" + strShort + "')");
    Exec(src, "insert into words values (2, 'short')");
    Exec(src, "insert into words values (3, '" + strLong + "')");
    Exec(dst, "create table words (id integer not null, w varchar(10))");
    Exec(dst, "create unique index words_pk on words (id)");
    const int rc = Run(
        "Schema(COLUMNS)\nSource(select id, w from words order by id)\n"
        "Destination(process=ADD owner= table=words columns(K:id=$id;w=$w))");
    EXPECT_EQ(Query("select w from words where id = 2"), "short");
    EXPECT_EQ(Query("select w from words where id = 1"), strShort);
    EXPECT_EQ(Query(std::string("select ") + (IsMaria() ? "char_length" : "length") + "(w) from words where id = 1"),
              "8");
    if (Strict()) {
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(Query("select count(*) from words where id = 3"), "0");
        EXPECT_NE(Protocol().find(IsPg() ? "value too long" : "Data too long"), std::string::npos) << Protocol();
    } else {
        EXPECT_EQ(rc, 0) << strOut << strErr;
        EXPECT_EQ(Query("select w from words where id = 3"), strLong);
    }
}

// NULL texts arrived as '', numbers as 0, dates as 1970-01-01, timestamps
// without their fraction; a date the driver could not read as 1970-01-01.
TEST_P(FidelityRunTest, NullsStayNullFractionsStayAndBadDatesFailTheirRow) {
    Exec(src, "create table facts (id integer not null, s varchar(10), n integer, d date, ts timestamp)");
    Exec(src, "insert into facts values (1, NULL, NULL, NULL, NULL)");
    Exec(src, "insert into facts values (2, '', 0, '2012-02-29', '2012-02-29 10:11:12.345678')");
    Exec(src, "insert into facts values (3, 'x', 1, '2012-02-30', NULL)");
    // MariaDB's timestamp keeps whole seconds and takes the time of each
    // update: datetime(6) is its column for this.
    Exec(dst, std::string("create table facts (id integer not null, s varchar(10), n integer, d date, ts ") +
                  (IsMaria() ? "datetime(6)" : "timestamp") + ")");
    Exec(dst, "create unique index facts_pk on facts (id)");
    EXPECT_EQ(Run("Schema(COLUMNS)\nSource(select id, s, n, d, ts from facts order by id)\n"
                  "Destination(process=ADD owner= table=facts columns(K:id=$id;s=$s;n=$n;d=$d;ts=$ts))"),
              1);
    EXPECT_EQ(Query("select count(*) from facts where id = 1 and s is null and n is null and d is null and ts is null"),
              "1");
    EXPECT_EQ(Query("select count(*) from facts where id = 2 and s = '' and n = 0"), "1");
    EXPECT_EQ(Query(IsPg()      ? "select to_char(ts, 'YYYY-MM-DD HH24:MI:SS.US') || ' ' || d from facts where id = 2"
                    : IsMaria() ? "select concat(ts, ' ', d) from facts where id = 2"
                                : "select ts || ' ' || d from facts where id = 2"),
              "2012-02-29 10:11:12.345678 2012-02-29");
    EXPECT_EQ(Query("select count(*) from facts where id = 3"), "0");
    EXPECT_NE(Protocol().find("Недопустимое значение:\nd: '2012-02-30'"), std::string::npos) << Protocol();

    // A change in the fraction alone is a change.
    Exec(src, "update facts set ts = '2012-02-29 10:11:12.345679' where id = 2");
    Exec(src, "delete from facts where id = 3");
    EXPECT_EQ(Run("Schema(COLUMNS)\nSource(select id, s, n, d, ts from facts order by id)\n"
                  "Destination(process=REPLACE owner= table=facts columns(K:id=$id;s=$s;n=$n;d=$d;ts=$ts))"),
              0)
        << Protocol();
    EXPECT_EQ(Query(IsPg() ? "select to_char(ts, 'YYYY-MM-DD HH24:MI:SS.US') from facts where id = 2"
                           : "select ts from facts where id = 2"),
              "2012-02-29 10:11:12.345679");
}

// SQLite keeps any text in a column declared a number, and its driver hands
// such a text over as the number it starts with, or as NULL when it starts
// with none: 'abc' arrived as NULL, '12.5abc' as 12.5, and a real too large
// for an integer column (1e300) as 1. Each fails its row by the column and
// the text; the sound row arrives.
TEST_P(FidelityRunTest, NumberColumnHoldingNoNumberFailsItsRow) {
    struct Case {
        const char* szColumn;
        const char* szLiteral;  // as the source row is written
        const char* szShown;    // as the message shows it
    } cases[] = {
        {"n", "'abc'", "n: 'abc'"},         {"n", "'12.5abc'", "n: '12.5abc'"}, {"i", "'abc'", "i: 'abc'"},
        {"i", "'12.5abc'", "i: '12.5abc'"}, {"r", "'abc'", "r: 'abc'"},         {"r", "'12.5abc'", "r: '12.5abc'"},
        {"b", "'abc'", "b: 'abc'"},         {"i", "1e300", "i: '1.0e+300'"},
    };
    const std::string strColumns = "(id integer not null, n numeric(10,2), i integer, r real, b bigint)";
    Exec(src, "create table nums " + strColumns);
    int nId = 0;
    for (const Case& c : cases)
        Exec(src, "insert into nums (id, " + std::string(c.szColumn) + ") values (" + std::to_string(++nId) + ", " +
                      c.szLiteral + ")");
    Exec(src, "insert into nums values (100, 12.5, 7, 0.5, 5000000000)");
    Exec(dst, "create table nums " + strColumns);
    Exec(dst, "create unique index nums_pk on nums (id)");
    EXPECT_EQ(Run("Schema(COLUMNS)\nSource(select id, n, i, r, b from nums order by id)\n"
                  "Destination(process=ADD owner= table=nums columns(K:id=$id;n=$n;i=$i;r=$r;b=$b))"),
              1);
    EXPECT_EQ(Query("select count(*) from nums"), "1");
    EXPECT_EQ(Query("select count(*) from nums where id = 100 and n = 12.5 and i = 7 and r = 0.5 and b = 5000000000"),
              "1");
    const std::string strProtocol = Protocol();
    for (const Case& c : cases) EXPECT_NE(strProtocol.find(c.szShown), std::string::npos) << c.szShown;
    EXPECT_EQ(Count(strProtocol, "Недопустимое значение:\n"), static_cast<int>(std::size(cases))) << strProtocol;
}

INSTANTIATE_TEST_SUITE_P(Destinations, FidelityRunTest,
                         ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL, DbKind::MariaDB),
                         [](const auto& paramInfo) { return test::KindName(paramInfo.param); });

}  // namespace
}  // namespace koldar
