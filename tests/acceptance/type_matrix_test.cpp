// Every type of the catalogue carried whole: a source table with one column
// per type and rows holding the type's minimum, maximum, NULL, an empty value
// and a long value is copied by CREATE (a new table) and by ADD (a table
// made beforehand) through the run driver, on SQLite -> SQLite, SQLite ->
// PostgreSQL and PostgreSQL -> PostgreSQL. The destination database itself
// then compares every value with the literal the source row was written
// from (and, where both tables live in one database, with the source row).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
using test::HexBytes;
using test::TestDatabase;

// Row r of the source table gets key k = r + 1, so k = 3 is always the NULL row; the per-database
// literal lists of a column must list their five values in this same order.
constexpr int kRows = 5;  // minimum, maximum, NULL, empty, long
// Used only to name a row in failure messages, indexed like the literal lists.
constexpr const char* kRowNames[kRows] = {"min", "max", "NULL", "empty", "long"};

// Concatenates n copies of s, giving an empty string for n <= 0; Repeat("Щука", 10) gives the 40
// characters that fill a varchar(40), and Repeat("я", 40) does the same.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// One column: its declaration and the literals of the five rows on each
// database ("NULL" for the NULL row; a null pointer: not on that database).
struct Column {
    // Also the column name in both tables and in the comparison queries.
    const char* szName;
    // A null declaration keeps the column out of every pair with SQLite on either side, since
    // SetUp keeps only columns declared for both the source kind and the destination kind.
    const char* szSqlite;
    const char* szPg;
    // When szSqlite is set this must hold exactly kRows literals, as Literal indexes it by row
    // with no bounds check.
    std::vector<std::string> sqlite;
    std::vector<std::string> pg;
};

// Wraps s in single quotes without doubling any quote inside it, so s must hold none; the texts
// quoted here hold none.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// A SQLite timestamp text with its fraction padded to nine digits.
std::string SqliteTimestamp(const std::string& x) {
    // x is pasted twice as an SQL expression, a column name or a quoted literal, and the fraction
    // is padded to 19 + 1 + 9 = 29 characters; '1970-01-01 00:00:00' has no dot and becomes
    // '1970-01-01 00:00:00.000000000', while '2012-02-29 10:11:12.345' becomes '2012-02-29
    // 10:11:12.345000000'.
    return "substr(" + x + " || (case when instr(" + x + ", '.') > 0 then '' else '.' end) || '000000000', 1, 29)";
}

// Builds a new vector on each call; the long text is "Длинный текст; " (15 characters) repeated
// 7000 times, that is 105000 characters.
std::vector<Column> Columns() {
    const std::string strCyr10 = Quoted("ЁжикЯблоко");
    const std::string strMax10 = Quoted("яяяяяяяяяя");
    const std::string strCyr40 = Quoted(Repeat("Щука", 10));
    const std::string strLongText = Quoted(Repeat("Длинный текст; ", 7000));
    const std::string strHexLong = HexBytes(3000);
    // An SQLite blob literal; sqliteBin("") gives X'', the empty row's zero-length blob.
    auto sqliteBin = [](const std::string& hex) { return "X'" + hex + "'"; };
    // A PostgreSQL bytea literal in hex form, with the backslash escaped for C++; pgBin("ff")
    // yields '\xff'::bytea.
    auto pgBin = [](const std::string& hex) { return "'\\x" + hex + "'::bytea"; };
    // Returns its argument unchanged.
    auto same = [](std::vector<std::string> v) { return v; };
    // Each entry gives the name, the SQLite and PostgreSQL declarations, then five literals per
    // database; SQLite->SQLite drops c_decimal and c_wide, SQLite->PostgreSQL also drops
    // c_tinyint, and PostgreSQL->PostgreSQL drops only c_tinyint.
    std::vector<Column> c = {
        {"c_char", "char(10)", "char(10)", same({"'A'", strMax10, "NULL", "''", strCyr10}),
         same({"'A'", strMax10, "NULL", "''", strCyr10})},
        {"c_varchar", "varchar(40)", "varchar(40)", same({"'a'", Quoted(Repeat("я", 40)), "NULL", "''", strCyr40}),
         same({"'a'", Quoted(Repeat("я", 40)), "NULL", "''", strCyr40})},
        {"c_text", "text", "text", same({"'a'", Quoted("я"), "NULL", "''", strLongText}),
         same({"'a'", Quoted("я"), "NULL", "''", strLongText})},
        // The SQLite driver knows no DECIMAL (it calls a "decimal(10,2)"
        // column a VARCHAR(10)).
        {"c_decimal", nullptr, "decimal(10,2)", {}, same({"-99999999.99", "99999999.99", "NULL", "0", "12345678.91"})},
        {"c_numeric", "numeric(10,2)", "numeric(10,2)", same({"-0.01", "0.01", "NULL", "0", "-12345678.91"}),
         same({"-0.01", "0.01", "NULL", "0", "-12345678.91"})},
        {"c_wide",
         nullptr,
         "numeric(30,10)",
         {},
         same({"-99999999999999999999.9999999999", "99999999999999999999.9999999999", "NULL", "0",
               "12345678901234567890.0123456789"})},
        {"c_smallint", "smallint", "smallint", same({"-32768", "32767", "NULL", "0", "12345"}),
         same({"-32768", "32767", "NULL", "0", "12345"})},
        {"c_integer", "integer", "integer", same({"-2147483648", "2147483647", "NULL", "0", "123456789"}),
         same({"-2147483648", "2147483647", "NULL", "0", "123456789"})},
        {"c_real", "real", "real", same({"-0.15625", "1048576.5", "NULL", "0", "0.1"}),
         // Untyped literals take the column's type: SQLite's REAL is a
         // double, and CREATE makes it one.
         same({"'-0.15625'", "'1048576.5'", "NULL", "'0'", "'0.1'"})},
        {"c_float", "float", "float8", same({"-2.5e-300", "1.23456789012345e300", "NULL", "0", "0.1"}),
         same({"-2.5e-300::float8", "1.23456789012345e300::float8", "NULL", "0::float8", "0.1::float8"})},
        {"c_double", "double", "double precision",
         same({"-1.7976931348623e308", "1.7976931348623e308", "NULL", "0", "0.3"}),
         same({"-1.7976931348623e308::float8", "1.7976931348623e308::float8", "NULL", "0::float8", "0.3::float8"})},
        {"c_bit", "bit", "boolean", same({"0", "1", "NULL", "0", "1"}),
         same({"false", "true", "NULL", "false", "true"})},
        {"c_tinyint", "tinyint", nullptr, same({"-128", "255", "NULL", "0", "200"}), {}},
        {"c_bigint", "bigint", "bigint",
         same({"-9223372036854775808", "9223372036854775807", "NULL", "0", "5000000000"}),
         same({"-9223372036854775808", "9223372036854775807", "NULL", "0", "5000000000"})},
        {"c_binary",
         "binary(4)",
         "bytea",
         {sqliteBin("00"), sqliteBin("ffffffff"), "NULL", sqliteBin(""), sqliteBin(strHexLong)},
         {pgBin("00"), pgBin("ffffffff"), "NULL", pgBin(""), pgBin(strHexLong)}},
        {"c_varbinary",
         "varbinary(8)",
         "bytea",
         {sqliteBin("00"), sqliteBin("ffffffffffffffff"), "NULL", sqliteBin(""), sqliteBin(strHexLong)},
         {pgBin("00"), pgBin("ffffffffffffffff"), "NULL", pgBin(""), pgBin(strHexLong)}},
        {"c_blob",
         "blob",
         "bytea",
         {sqliteBin("00"), sqliteBin("ff"), "NULL", sqliteBin(""), sqliteBin(HexBytes(100000))},
         {pgBin("00"), pgBin("ff"), "NULL", pgBin(""), pgBin(HexBytes(100000))}},
        {"c_date", "date", "date", same({"'0001-01-01'", "'9999-12-31'", "NULL", "'1970-01-01'", "'2012-02-29'"}),
         same({"'0001-01-01'::date", "'9999-12-31'::date", "NULL", "'1970-01-01'::date", "'2012-02-29'::date"})},
        {"c_time", "time", "time", same({"'00:00:00'", "'23:59:59.999999'", "NULL", "'00:00:00'", "'10:11:12.5'"}),
         same({"'00:00:00'::time", "'23:59:59.999999'::time", "NULL", "'00:00:00'::time", "'10:11:12.5'::time"})},
        {"c_timestamp", "timestamp", "timestamp",
         same({"'0001-01-01 00:00:00'", "'9999-12-31 23:59:59.999999'", "NULL", "'1970-01-01 00:00:00'",
               "'2012-02-29 10:11:12.345678'"}),
         same({"'0001-01-01 00:00:00'::timestamp", "'9999-12-31 23:59:59.999999'::timestamp", "NULL",
               "'1970-01-01 00:00:00'::timestamp", "'2012-02-29 10:11:12.345678'::timestamp"})},
    };
    return c;
}

// Source and destination kinds of one instantiation of TypeMatrix.
struct Pair {
    DbKind source;
    DbKind dest;
};

// Joins the two kinds' KindName texts with "_to_" to give each instantiation its test name suffix.
std::string PairName(const ::testing::TestParamInfo<Pair>& info) {
    return test::KindName(info.param.source) + "_to_" + test::KindName(info.param.dest);
}

class TypeMatrix : public ::testing::TestWithParam<Pair> {
protected:
    std::unique_ptr<TestDatabase> src, dst;
    // Columns kept for this pair, in catalogue order; the inserts list values by position, so
    // table declaration and insert must both walk this same vector.
    std::vector<Column> columns;
    std::filesystem::path dir;
    _APP_SETTINGS settings;
    std::unique_ptr<CProtocolFiles> files;
    ScriptedRunUi ui;
    RunContext ctx;

    // The columns are filtered before the source table is created and filled, because CreateTable
    // and the inserts both read the filtered list.
    void SetUp() override {
        test::UseTestOdbcIni();
        src = std::make_unique<TestDatabase>(GetParam().source);
        dst = std::make_unique<TestDatabase>(GetParam().dest);
        ASSERT_TRUE(src->Ok()) << src->Problem();
        ASSERT_TRUE(dst->Ok()) << dst->Problem();
        std::string err;
        ASSERT_TRUE(accept::SpeakUtf8(*src, &err)) << err;
        ASSERT_TRUE(accept::SpeakUtf8(*dst, &err)) << err;
        for (Column& c : Columns())
            if (Declaration(c, GetParam().source) && Declaration(c, GetParam().dest)) columns.push_back(c);
        // One folder per pair; removing it first clears anything left there by an earlier run of
        // the same pair.
        dir = std::filesystem::path(test::ProcessTempDir()) /
              ("matrix_" + test::KindName(GetParam().source) + "_" + test::KindName(GetParam().dest));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Copy and the test body later read koldar.log from this folder.
        accept::SetUpRun(dir.string(), settings, files, ctx);
        ctx.pUi = &ui;

        // A fatal failure in SetUp makes gtest skip the test body, so no copy runs without a
        // filled source table.
        ASSERT_TRUE(CreateTable(*src, "types"));
        for (int r = 0; r < kRows; ++r) {
            // The insert names no columns, so the values must follow the declared order: k first,
            // then each kept column.
            std::string sql = "insert into types values (" + std::to_string(r + 1);
            for (const Column& c : columns) sql += "," + Literal(c, GetParam().source, r);
            ASSERT_TRUE(src->Exec(sql + ")", &err)) << kRowNames[r] << ": " << err;
        }
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Null when the column has no declaration on that kind; CreateTable only sees kept columns, so
    // there it is never null.
    static const char* Declaration(const Column& c, DbKind kind) {
        return kind == DbKind::SQLite ? c.szSqlite : c.szPg;
    }
    // Picks the literal for row r from the list of the given kind, so the same row has different
    // literal text per database (false versus 0 for c_bit).
    static std::string Literal(const Column& c, DbKind kind, int r) {
        return (kind == DbKind::SQLite ? c.sqlite : c.pg)[static_cast<size_t>(r)];
    }
    // Used for the source table "types" and for the ADD destinations; the unique index on k gives
    // the table a key.
    bool CreateTable(TestDatabase& db, const std::string& strTable) {
        std::string sql = "create table " + strTable + " (k integer not null";
        for (const Column& c : columns) sql += std::string(",") + c.szName + " " + Declaration(c, db.Kind());
        std::string err;
        // On failure the error is reported here and false is returned, so callers wrap the call in
        // ASSERT_TRUE.
        if (!db.Exec(sql + ")", &err) ||
            !db.Exec("create unique index " + strTable + "_k on " + strTable + " (k)", &err)) {
            ADD_FAILURE() << err;
            return false;
        }
        return true;
    }

    // Runs one job copying every column of types into strTable.
    void Copy(const char* szProcess, const std::string& strTable) {
        // The PostgreSQL driver calls booleans texts unless told otherwise.
        auto conn = [](const TestDatabase& db) {
            return db.ConnectString() + (db.Kind() == DbKind::PostgreSQL ? ";BoolsAsChar=0" : "");
        };
        // The profile holds one job with no parameters: COPY of every source column ordered by k
        // into strTable under an empty owner; the file is rewritten on each call.
        std::string strText = "// Типы\nPARAMETERS{\n}\nCONNECT{\nSource(" + conn(*src) + ")\nDestination(" +
                              conn(*dst) +
                              ")\n}\nKOLDAR{\nName(Типы)\nSchema(COPY)\n"
                              "Source(select * from types order by k)\nDestination(process=" +
                              szProcess + " owner= table=" + strTable + ")\n}\n";
        const std::string path = (dir / "types.ppl").string();
        // Written in binary mode, so the "\n" line ends reach the file as they stand.
        std::ofstream(path, std::ios::binary) << test::FileText(strText);
        RunRequest req;
        req.strPath = path;
        req.strTitle = "Типы";
        RunOutcome out;
        // EXPECT rather than ASSERT, so the prepare and error counts below are still checked after
        // a failed run.
        EXPECT_EQ(RunProfile(ctx, req, &out), 1) << out.strError;
        EXPECT_EQ(out.nPrepareFailures, 0) << ToUtf8(accept::ReadFile((dir / "koldar.log").string())).substr(0, 3000);
        EXPECT_EQ(out.nErrors, 0) << ToUtf8(accept::ReadFile((dir / "koldar.log").string())).substr(0, 3000);
    }

    // The destination compares every value of strTable with its literal.
    void ExpectSameValues(const std::string& strTable) {
        // Each value is compared with the destination kind's literal for the same row, not with a
        // value read from the source, so a cross-database pair is checked against the other
        // database's spelling of the value.
        const DbKind kind = GetParam().dest;
        std::string strCount;
        ASSERT_TRUE(dst->QueryText("select count(*) from " + strTable, strCount));
        // A missing or duplicated row shows here, before any single value is compared.
        EXPECT_EQ(strCount, std::to_string(kRows));
        for (const Column& c : columns) {
            for (int r = 0; r < kRows; ++r) {
                const std::string strLiteral = Literal(c, kind, r);
                // NULL rows test "is null"; SQLite's IS is its null-safe equality and PostgreSQL
                // spells it "is not distinct from", so c_integer row 0 on PostgreSQL becomes
                // "c_integer is not distinct from -2147483648".
                std::string strCond = std::string(c.szName) + (strLiteral == "NULL" ? " is null"
                                                               : kind == DbKind::SQLite
                                                                   ? " is " + strLiteral
                                                                   : " is not distinct from " + strLiteral);
                // SQLite keeps timestamps as texts, written with at least
                // milliseconds: equal when equal but for trailing zeros of
                // the fraction.
                if (kind == DbKind::SQLite && std::string(c.szName) == "c_timestamp" && strLiteral != "NULL")
                    strCond = SqliteTimestamp(c.szName) + " is " + SqliteTimestamp(strLiteral);
                std::string strOut, err;
                ASSERT_TRUE(dst->QueryText("select count(*) from " + strTable + " where k = " + std::to_string(r + 1) +
                                               " and " + strCond,
                                           strOut, &err))
                    << err;
                // A count of 1 means row k holds the literal; otherwise the stored value is
                // fetched to explain the failure.
                if (strOut == "1") continue;
                std::string strGot;
                // quote() prints the SQLite value as a literal (a blob as X'...'), while
                // PostgreSQL casts it to text; the return value is ignored because strGot serves
                // only the message.
                dst->QueryText(std::string("select ") + (kind == DbKind::SQLite ? "quote(" : "cast(") + c.szName +
                                   (kind == DbKind::SQLite ? ")" : " as text)") + " from " + strTable +
                                   " where k = " + std::to_string(r + 1),
                               strGot);
                // ADD_FAILURE rather than ASSERT lets every mismatched column and row be reported,
                // cut at 200 characters because blob and text literals run past 100000.
                ADD_FAILURE() << strTable << "." << c.szName << " " << kRowNames[r] << ": got " << strGot.substr(0, 200)
                              << ", want " << strLiteral.substr(0, 200);
            }
        }
    }
};

// The first two copies run with whatever BatchRows SetUpRun left in settings; the last two run in
// batches.
TEST_P(TypeMatrix, CreateAndAddCarryEveryValueWhole) {
    Copy("CREATE", "t_create");
    ExpectSameValues("t_create");
    // ADD needs an existing table; it is made here with the destination kind's declarations.
    ASSERT_TRUE(CreateTable(*dst, "t_add"));
    Copy("ADD", "t_add");
    ExpectSameValues("t_add");

    // In batches, as users run: into PostgreSQL by COPY.
    settings.BatchRows = kDefaultBatchRows;
    Copy("CREATE", "t_create_b");
    ExpectSameValues("t_create_b");
    ASSERT_TRUE(CreateTable(*dst, "t_add_b"));
    Copy("ADD", "t_add_b");
    ExpectSameValues("t_add_b");
    // The phrase is searched anywhere in the protocol text read after all four copies.
    const std::string strLog = ToUtf8(accept::ReadFile((dir / "koldar.log").string()));
    if (GetParam().dest == DbKind::PostgreSQL) {
        EXPECT_NE(strLog.find("пакетов загружено через COPY"), std::string::npos) << strLog;
    }
}

// PostgreSQL's own types from one PostgreSQL database into another whose
// sessions run in another time zone: CREATE makes the columns, REPLACE
// fills a table made with the same types and a second REPLACE changes
// nothing. Each value arrives as the same value (compared as its text on
// both sides; timestamptz as its instant).
class PgTypes : public ::testing::Test {
protected:
    // One PostgreSQL-only column; every column is carried on row k = 1 with its value and on row k
    // = 2 as NULL.
    struct PgColumn {
        const char* szName;
        const char* szType;
        const char* szValue;  // a literal of the type; a second row holds NULL
    };
    // The c_json value concatenates 400 copies of "ж" into the literal, so its text is longer than
    // the varchar(255) the driver describes.
    static std::vector<PgColumn> Columns() {
        return {
            {"c_json", "json", "'{\"a\": [1, 2.50], \"b\":\"Щ\", \"c\": \"' || repeat('ж', 400) || '\"}'"},
            {"c_jsonb", "jsonb", "'{\"a\": [1, 2.50], \"b\": \"Щ\"}'"},
            {"c_xml", "xml", "'<a b=\"1\">Щука</a>'"},
            {"c_interval", "interval", "'1 year 2 mons 3 days 04:05:06.789'"},
            {"c_inet", "inet", "'192.168.0.1/24'"},
            {"c_tstz", "timestamptz", "'2012-02-29 10:11:12.345678+03'"},
            {"c_enum", "koldar_mood", "'счастлив'"},
            {"c_intarr", "integer[]", "'{1,2,3}'"},
            {"c_textarr", "text[]", "'{\"a b\",c}'"},
        };
    }
    std::unique_ptr<TestDatabase> src, dst;
    std::filesystem::path dir;
    _APP_SETTINGS settings;
    std::unique_ptr<CProtocolFiles> files;
    ScriptedRunUi ui;
    RunContext ctx;

    void SetUp() override {
        test::UseTestOdbcIni();
        src = std::make_unique<TestDatabase>(DbKind::PostgreSQL);
        dst = std::make_unique<TestDatabase>(DbKind::PostgreSQL);
        ASSERT_TRUE(src->Ok() && dst->Ok());
        std::string err;
        ASSERT_TRUE(accept::SpeakUtf8(*src, &err)) << err;
        ASSERT_TRUE(accept::SpeakUtf8(*dst, &err)) << err;
        // The run's sessions: the source in one zone, the destination in another.
        ASSERT_TRUE(src->Exec("alter role " + src->UserName() + " set timezone = 'America/New_York'", &err)) << err;
        ASSERT_TRUE(dst->Exec("alter role " + dst->UserName() + " set timezone = 'Asia/Tokyo'", &err)) << err;
        // The enum type must exist in both databases before MakeTable names it in the source table
        // and in t_same.
        for (TestDatabase* db : {src.get(), dst.get()})
            ASSERT_TRUE(db->Exec("create type koldar_mood as enum ('грустен', 'счастлив')", &err)) << err;
        dir = std::filesystem::path(test::ProcessTempDir()) / "pg_types";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        accept::SetUpRun(dir.string(), settings, files, ctx);
        ctx.pUi = &ui;
        ASSERT_TRUE(MakeTable(*src, "types"));
        std::string sql = "insert into types values (1";
        // Each value is parenthesised before the cast because the c_json value is an ||
        // concatenation; without the parentheses the cast would bind only to its last literal.
        for (const PgColumn& c : Columns()) sql += std::string(",(") + c.szValue + ")::" + c.szType;
        ASSERT_TRUE(src->Exec(sql + ")", &err)) << err;
        sql = "insert into types values (2";
        // Row 2 holds NULL in every column.
        for (size_t i = 0; i < Columns().size(); ++i) sql += ",NULL";
        ASSERT_TRUE(src->Exec(sql + ")", &err)) << err;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Same layout as the source: k, then every PgColumn, then a unique index on k.
    static bool MakeTable(TestDatabase& db, const std::string& strTable) {
        std::string sql = "create table " + strTable + " (k integer not null";
        for (const PgColumn& c : Columns()) sql += std::string(",") + c.szName + " " + c.szType;
        std::string err;
        if (!db.Exec(sql + ")", &err) ||
            !db.Exec("create unique index " + strTable + "_k on " + strTable + " (k)", &err)) {
            ADD_FAILURE() << err;
            return false;
        }
        return true;
    }
    // nErrors is the expected error count of the run; the outcome is returned so callers can read
    // its job counts.
    RunOutcome Copy(const char* szProcess, const std::string& strTable, int nErrors = 0) {
        const std::string strText = "// Типы\nPARAMETERS{\n}\nCONNECT{\nSource(" + src->ConnectString() +
                                    ")\nDestination(" + dst->ConnectString() +
                                    ")\n}\nKOLDAR{\nName(Типы)\nSchema(COPY)\n"
                                    "Source(select * from types order by k)\nDestination(process=" +
                                    szProcess + " owner= table=" + strTable + ")\n}\n";
        const std::string path = (dir / "types.ppl").string();
        std::ofstream(path, std::ios::binary) << test::FileText(strText);
        RunRequest req;
        req.strPath = path;
        req.strTitle = "Типы";
        RunOutcome out;
        EXPECT_EQ(RunProfile(ctx, req, &out), 1) << out.strError;
        const std::string strLog = ToUtf8(accept::ReadFile((dir / "koldar.log").string()));
        EXPECT_EQ(out.nPrepareFailures, 0) << strLog.substr(0, 3000);
        EXPECT_EQ(out.nErrors, nErrors) << strLog.substr(0, 3000);
        return out;
    }
    // The value as text on either side (timestamptz as its instant).
    static std::string ValueText(TestDatabase& db, const std::string& strTable, const PgColumn& c, int k) {
        const std::string strExpr = std::string(c.szType) == "timestamptz"
                                        ? std::string("extract(epoch from ") + c.szName + ")::text"
                                        : std::string(c.szName) + "::text";
        std::string strOut, err;
        // A failed query yields an "error: " text instead of aborting, so the mismatch appears in
        // the EXPECT_EQ message.
        if (!db.QueryText("select " + strExpr + " from " + strTable + " where k = " + std::to_string(k), strOut, &err))
            return "error: " + err;
        return strOut;
    }
    // Compares rows 1 and 2 of strTable with the same rows of the source table.
    void ExpectSameValues(const std::string& strTable) {
        for (const PgColumn& c : Columns())
            for (int k : {1, 2})
                EXPECT_EQ(ValueText(*dst, strTable, c, k), ValueText(*src, "types", c, k))
                    << strTable << "." << c.szName << " row " << k;
    }
};

TEST_F(PgTypes, CreateAndReplaceCarryEveryValueAsItIs) {
    // CREATE makes an unbounded text column for the types the driver
    // describes as texts of a size of its own (interval as varchar(32),
    // json as varchar(255)): every value arrives whole as its text.
    Copy("CREATE", "t_create");
    for (const PgColumn& c : Columns()) {
        // c_tstz is left out of this loop; only t_same compares it.
        if (std::string(c.szType) == "timestamptz") continue;
        for (int k : {1, 2}) {
            EXPECT_EQ(ValueText(*dst, "t_create", c, k), ValueText(*src, "types", c, k))
                << "t_create." << c.szName << " row " << k;
        }
    }

    // Made with the source's own types, the enum included, so REPLACE writes into matching column
    // types.
    ASSERT_TRUE(MakeTable(*dst, "t_same"));
    RunOutcome out = Copy("REPLACE", "t_same");
    ExpectSameValues("t_same");
    // The source is unchanged, so the second REPLACE must find every row equal; the count line
    // expects zero added, changed, deleted and errors.
    out = Copy("REPLACE", "t_same");
    ASSERT_EQ(out.arrJobCounts.size(), 1u);
    EXPECT_EQ(out.arrJobCounts[0], "Типы: добавлено 0, изменено 0, удалено 0, ошибок 0");
}

// Three pairs are run; no pair has PostgreSQL as source and SQLite as destination.
INSTANTIATE_TEST_SUITE_P(Pairs, TypeMatrix,
                         ::testing::Values(Pair{DbKind::SQLite, DbKind::SQLite},
                                           Pair{DbKind::SQLite, DbKind::PostgreSQL},
                                           Pair{DbKind::PostgreSQL, DbKind::PostgreSQL}),
                         PairName);

}  // namespace
}  // namespace koldar
