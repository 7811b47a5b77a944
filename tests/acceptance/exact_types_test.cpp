// Values that have no exact counterpart of the same name on the other side
// arrive whole or fail their rows loudly, never rounded, clipped or shifted:
// PostgreSQL's money, and MariaDB's own types in both directions. Each test
// copies a source table by CREATE and by REPLACE (a second REPLACE changes
// nothing) through the run driver and compares the values as the
// destination database writes them.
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
#include "tests/acceptance/exact_run.h"
#include "tests/acceptance/scenario.h"
#include "tests/support/scripted_ui.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;
using test::TestDatabase;

// ---- PostgreSQL money ---------------------------------------------------

class Money : public ::testing::TestWithParam<DbKind> {
protected:
    // Shared by SetUp and the test body: SetUp opens both ends and fills money_src, and the test
    // copies it into the destination that the parameter names.
    ExactRun run;
    void SetUp() override {
        // The source is always PostgreSQL, the only side here with a money type; the run's name
        // carries the destination's kind so that the two instantiations keep apart.
        ASSERT_TRUE(run.Open(DbKind::PostgreSQL, GetParam(), "money_" + test::KindName(GetParam())));
        std::string err;
        ASSERT_TRUE(run.src->Exec("create table money_src (k integer primary key, m money)", &err)) << err;
        // Rows 1 and 2 are the least and greatest amounts money holds, a 64-bit count of cents; at
        // 19 significant digits they cannot pass through a double without losing cents, so an
        // exact result shows they travelled as decimals. Row 5 is NULL and row 7 zero.
        ASSERT_TRUE(
            run.src->Exec("insert into money_src values (1, '-92233720368547758.08'), "
                          "(2, '92233720368547758.07'), (3, 0.01), (4, -1234.56), (5, NULL), "
                          "(6, 12345678901234.56), (7, 0)",
                          &err))
            << err;
    }
    // Rows are written as k and the value joined by '|', with NULL as <NULL>. The same list serves
    // the CREATE table and the money column below, so every destination must write amounts in this
    // one form, zero as 0.
    static std::vector<std::string> Expected() {
        return {"1|-92233720368547758.08",
                "2|92233720368547758.07",
                "3|0.01",
                "4|-1234.56",
                "5|<NULL>",
                "6|12345678901234.56",
                "7|0"};
    }
};

TEST_P(Money, AmountsArriveExactToTheCent) {
    // Ordered by k so that the rows line up one to one with Expected().
    const std::string strQuery = "select k, m from money_src order by k";
    // The checks inside must hold both row by row and in batches; each pass starts with a CREATE
    // into t_create from the same query.
    run.RowByRowThenInBatches([&] {
        run.Copy("CREATE", strQuery, "t_create");
        // SQLite has no :: cast syntax, so its text comes through cast(... as text).
        const std::string strText = GetParam() == DbKind::SQLite ? "cast(m as text)" : "m::text";
        EXPECT_EQ(ExactRun::Rows(*run.dst, "select k, " + strText + " from t_create order by k"), Expected());
        // The first REPLACE meets the rows that CREATE has just written. Only the second is
        // checked for changing nothing, which shows that equal amounts compare equal after the
        // trip.
        run.Copy("REPLACE", strQuery, "t_create");
        ExactRun::ExpectNothingChanged(run.Copy("REPLACE", strQuery, "t_create"));
    });

    // Only PostgreSQL has a money column to write into, so the rest of the test runs for that
    // destination alone.
    if (GetParam() != DbKind::PostgreSQL) return;
    // Into a money column: written as the decimal it is, compared as one.
    std::string err;
    ASSERT_TRUE(run.dst->Exec("create table t_money (k integer primary key, m money)", &err)) << err;
    // Row 3 already exists with another amount (5 instead of 0.01) and row 4 with the same one.
    // The REPLACE must therefore update row 3, leave row 4 alone and add rows 1, 2, 5, 6 and 7.
    ASSERT_TRUE(run.dst->Exec("insert into t_money values (3, 5), (4, -1234.56)", &err)) << err;
    run.Copy("REPLACE", strQuery, "t_money");
    // Going through numeric drops money's currency sign and digit grouping, so the text compares
    // with the same strings as the CREATE table.
    EXPECT_EQ(ExactRun::Rows(*run.dst, "select k, m::numeric::text from t_money order by k"), Expected());
    ExactRun::ExpectNothingChanged(run.Copy("REPLACE", strQuery, "t_money"));
}

// ---- MariaDB's own types -------------------------------------------------

struct MariaColumn {
    // Used verbatim as the column name in CREATE, INSERT and the comparing query.
    const char* szName;
    // The MariaDB declaration; MariaTextQuery reads this text to choose how the column is
    // compared.
    const char* szType;
    // SQL literals inserted exactly as written, with their quotes and b''/x'' prefixes. Row 1
    // takes szMin and row 2 szMax; some szMax are repeat(...) calls that build long values on the
    // server.
    const char* szMin;
    const char* szMax;
};

// Built anew on each call in one fixed order. FillMariaTable's INSERT lists its values without
// column names, so they land correctly only because MakeMariaTable declares the columns in this
// same order.
std::vector<MariaColumn> MariaColumns() {
    return {
        {"c_enum", "enum('a','щука')", "'a'", "'щука'"},
        {"c_set", "set('x','y','ё')", "''", "'x,y,ё'"},
        {"c_json", "json", "'[]'", "'{\"a\": [1, 2.50], \"b\": \"Щ😀\"}'"},
        {"c_year", "year", "1901", "2155"},
        {"c_bit1", "bit(1)", "b'0'", "b'1'"},
        {"c_bit9", "bit(9)", "b'0'", "b'111111111'"},
        {"c_tiny", "tinyint", "-128", "127"},
        {"c_utiny", "tinyint unsigned", "0", "255"},
        {"c_small", "smallint", "-32768", "32767"},
        {"c_usmall", "smallint unsigned", "0", "65535"},
        {"c_medium", "mediumint", "-8388608", "8388607"},
        {"c_umedium", "mediumint unsigned", "0", "16777215"},
        {"c_int", "int", "-2147483648", "2147483647"},
        {"c_uint", "int unsigned", "0", "4294967295"},
        {"c_big", "bigint", "-9223372036854775808", "9223372036854775807"},
        {"c_ubig", "bigint unsigned", "0", "18446744073709551615"},
        {"c_dec", "decimal(65,30)", "'-99999999999999999999999999999999999.999999999999999999999999999999'",
         "'99999999999999999999999999999999999.999999999999999999999999999999'"},
        {"c_float", "float", "-3.40282e38", "1.17549e-38"},
        {"c_double", "double", "-1.7976931348623157e308", "2.2250738585072014e-308"},
        {"c_date", "date", "'1000-01-01'", "'9999-12-31'"},
        {"c_datetime", "datetime(6)", "'1000-01-01 00:00:00'", "'9999-12-31 23:59:59.999999'"},
        {"c_timestamp", "timestamp(6) null", "'1970-01-01 00:00:01'", "'2038-01-19 03:14:07.999999'"},
        {"c_time", "time(6)", "'00:00:00'", "'23:59:59.999999'"},
        {"c_char", "char(10)", "''", "'ЁжикЯблок😀'"},
        {"c_varchar", "varchar(40)", "''", "'Щука 😀 ёлка'"},
        {"c_text", "text", "''", "'я😀'"},
        {"c_longtext", "longtext", "''", "repeat('Длинный текст 😀; ', 20000)"},
        {"c_binary", "binary(4)", "x'00000000'", "x'ffffffff'"},
        {"c_varbinary", "varbinary(8)", "x''", "x'00ff00ff00ff00ff'"},
        {"c_blob", "longblob", "x''", "repeat(x'00ff', 100000)"},
    };
}

// Returns false after a non-fatal failure that carries the server's message, so the caller's
// ASSERT_TRUE ends the test.
bool MakeMariaTable(TestDatabase& db, const std::string& strTable) {
    std::string sql = "create table " + strTable + " (k integer not null primary key";
    for (const MariaColumn& c : MariaColumns()) sql += std::string(",") + c.szName + " " + c.szType;
    std::string err;
    if (!db.Exec(sql + ")", &err)) {
        ADD_FAILURE() << err;
        return false;
    }
    return true;
}

// Writes three rows: k=1 takes every column's szMin, k=2 every szMax, and k=3 NULL everywhere.
bool FillMariaTable(TestDatabase& db, const std::string& strTable) {
    std::string err;
    for (int k = 1; k <= 3; ++k) {
        std::string sql = "insert into " + strTable + " values (" + std::to_string(k);
        for (const MariaColumn& c : MariaColumns())
            sql += std::string(",") + (k == 1 ? c.szMin : k == 2 ? c.szMax : "NULL");
        if (!db.Exec(sql + ")", &err)) {
            ADD_FAILURE() << err;
            return false;
        }
    }
    return true;
}

// Every column as MariaDB writes its text (binary as hex), one row per k.
std::string MariaTextQuery(const std::string& strTable) {
    std::string sql = "select k";
    // The bit test runs first and matches only declarations that start with "bit". "binary" and
    // "blob" catch binary, varbinary and longblob. "text" catches text and longtext, which are
    // compared by character count and md5, so the 20000-fold longtext never enters the comparison
    // whole.
    for (const MariaColumn& c : MariaColumns()) {
        const std::string strType = c.szType;
        // A bit(n) as its bytes, as it is handed over.
        if (strType.find("bit") == 0) sql += std::string(", hex(cast(") + c.szName + " as binary))";
        else if (strType.find("binary") != std::string::npos || strType.find("blob") != std::string::npos)
            sql += std::string(", hex(") + c.szName + ")";
        else if (strType.find("text") != std::string::npos)
            sql += std::string(", concat(char_length(") + c.szName + "), ':', md5(" + c.szName + "))";
        else sql += std::string(", ") + c.szName;
    }
    // Ordered by k so that source and destination rows compare position by position.
    return sql + " from " + strTable + " order by k";
}

TEST(MariaTypes, MariaDbToMariaDbCarriesEveryValueWhole) {
    ExactRun run;
    // MariaDB on both ends, so every type in MariaColumns exists on each side and the expected
    // text can be read from the source itself.
    ASSERT_TRUE(run.Open(DbKind::MariaDB, DbKind::MariaDB, "maria_maria"));
    ASSERT_TRUE(MakeMariaTable(*run.src, "types"));
    ASSERT_TRUE(FillMariaTable(*run.src, "types"));
    // The expected rows come from the source through the same query, so a value passes only if the
    // destination writes exactly the text, hex or length-and-md5 that the source writes.
    const std::vector<std::string> want = ExactRun::Rows(*run.src, MariaTextQuery("types"));
    // The three rows: minimums, maximums and NULLs.
    ASSERT_EQ(want.size(), 3u);

    // CREATE must declare columns whose values read back identically through MariaTextQuery; for
    // example, bit(9)'s b'111111111' must still read as the two bytes 01FF.
    run.Copy("CREATE", "select * from types order by k", "t_create");
    EXPECT_EQ(ExactRun::Rows(*run.dst, MariaTextQuery("t_create")), want);

    // Here the destination table has the same declarations beforehand, so the REPLACE writes into
    // MariaDB's own types rather than into ones CREATE chose.
    ASSERT_TRUE(MakeMariaTable(*run.dst, "t_same"));
    run.Copy("REPLACE", "select * from types order by k", "t_same");
    EXPECT_EQ(ExactRun::Rows(*run.dst, MariaTextQuery("t_same")), want);
    ExactRun::ExpectNothingChanged(run.Copy("REPLACE", "select * from types order by k", "t_same"));
}

// MariaDB's types into PostgreSQL and SQLite: CREATE makes the columns, the
// values arrive as the same values (compared as the destination writes
// them), and a REPLACE of the same rows changes nothing.
struct CrossColumn {
    const char* szName;
    const char* szType;     // MariaDB's declaration
    const char* szLiteral;  // the value (a second row holds NULL)
    const char* szPg;       // its text in PostgreSQL
    const char* szSqlite;   // its text in SQLite
    bool bBinary;           // compared as hex digits
};

// Each entry gives one value for row 1 and its expected text on each destination; row 2 leaves
// every column NULL.
std::vector<CrossColumn> CrossColumns() {
    // The widest MariaDB decimal, 65 digits with 30 after the point, taken negative. Its text is
    // the same on every side, so one string fills all three fields.
    const char* szDec = "-99999999999999999999999999999999999.999999999999999999999999999999";
    // b'111111110' is 510, or 0x1FE, which takes two bytes. PostgreSQL's encode writes it as 01fe
    // and SQLite's hex as 01FE, differing only in case.
    return {
        {"c_utiny", "tinyint unsigned", "255", "255", "255", false},
        {"c_usmall", "smallint unsigned", "65535", "65535", "65535", false},
        {"c_medium", "mediumint", "-8388608", "-8388608", "-8388608", false},
        {"c_uint", "int unsigned", "4294967295", "4294967295", "4294967295", false},
        {"c_big", "bigint", "-9223372036854775808", "-9223372036854775808", "-9223372036854775808", false},
        {"c_ubig", "bigint unsigned", "18446744073709551615", "18446744073709551615", "18446744073709551615", false},
        {"c_dec", "decimal(65,30)", szDec, szDec, szDec, false},
        {"c_year", "year", "2155", "2155", "2155", false},
        {"c_enum", "enum('a','щука')", "'щука'", "щука", "щука", false},
        {"c_set", "set('x','y','ё')", "'x,ё'", "x,ё", "x,ё", false},
        {"c_json", "json", "'{\"b\": \"Щ😀\"}'", "{\"b\": \"Щ😀\"}", "{\"b\": \"Щ😀\"}", false},
        {"c_datetime", "datetime(6)", "'9999-12-31 23:59:59.999999'", "9999-12-31 23:59:59.999999",
         "9999-12-31 23:59:59.999999", false},
        {"c_time", "time(6)", "'23:59:59.999999'", "23:59:59.999999", "23:59:59.999999", false},
        {"c_text", "text", "'я😀ё'", "я😀ё", "я😀ё", false},
        {"c_bit9", "bit(9)", "b'111111110'", "01fe", "01FE", true},
        {"c_blob", "blob", "x'00ff'", "00ff", "00FF", true},
    };
}

// The parameter is the destination, PostgreSQL or SQLite.
class MariaCross : public ::testing::TestWithParam<DbKind> {};

TEST_P(MariaCross, MariaDbTypesArriveAsTheSameValues) {
    ExactRun run;
    const DbKind kind = GetParam();
    ASSERT_TRUE(run.Open(DbKind::MariaDB, kind, "maria_to_" + test::KindName(kind)));
    // The source table takes every CrossColumns declaration in order, after k.
    std::string sql = "create table types (k integer not null primary key";
    for (const CrossColumn& c : CrossColumns()) sql += std::string(",") + c.szName + " " + c.szType;
    std::string err;
    ASSERT_TRUE(run.src->Exec(sql + ")", &err)) << err;
    sql = "insert into types values (1";
    // Row 1 holds each szLiteral in column order.
    for (const CrossColumn& c : CrossColumns()) sql += std::string(",") + c.szLiteral;
    ASSERT_TRUE(run.src->Exec(sql + ")", &err)) << err;
    // Row 2 names only k, leaving every other column NULL; this gives the second element of each
    // expected pair.
    sql = "insert into types (k) values (2)";
    ASSERT_TRUE(run.src->Exec(sql, &err)) << err;

    // Each pass CREATEs t_create and then checks it column by column.
    run.RowByRowThenInBatches([&] {
        run.Copy("CREATE", "select * from types order by k", "t_create");
        for (const CrossColumn& c : CrossColumns()) {
            const std::string strName = c.szName;
            // A timestamp without its zone (CREATE may make a timestamptz).
            const bool bTs = std::string(c.szType).find("datetime") == 0;
            // PostgreSQL's encode writes binary as lower-case hex. SQLite's hex turns NULL into an
            // empty string, so nullif turns that back into NULL and row 2 still reads <NULL>.
            const std::string strExpr = kind == DbKind::PostgreSQL ? (c.bBinary ? "encode(" + strName + ", 'hex')"
                                                                      : bTs     ? strName + "::timestamp::text"
                                                                                : strName + "::text")
                                                                   : (c.bBinary ? "nullif(hex(" + strName + "), '')"
                                                                                : "cast(" + strName + " as text)");
            const std::string strWant = kind == DbKind::PostgreSQL ? c.szPg : c.szSqlite;
            // Each column is queried alone, so a failure names its column through strName.
            EXPECT_EQ(ExactRun::Rows(*run.dst, "select " + strExpr + " from t_create order by k"),
                      (std::vector<std::string>{strWant, "<NULL>"}))
                << strName;
        }
        // After the CREATE, a REPLACE of the same rows must count no change, so every type has to
        // compare equal to its own copy.
        ExactRun::ExpectNothingChanged(run.Copy("REPLACE", "select * from types order by k", "t_create"));
    });
}

// Values of PostgreSQL and SQLite into MariaDB: into a table made with
// MariaDB's types (REPLACE, twice) and into one CREATE makes.
struct IntoMariaColumn {
    const char* szName;
    const char* szSource;   // the source's declaration (PostgreSQL, SQLite)
    const char* szPgValue;  // the value in PostgreSQL (SQLite: the same unless given)
    const char* szSqliteValue;
    const char* szMaria;  // MariaDB's declaration of the table made beforehand
    const char* szWant;   // MariaDB's text of the value
    // Compared through hex, which MariaDB writes in upper case.
    bool bBinary;
};

// SQLite takes szSqliteValue where one is given and PostgreSQL's value otherwise.
std::vector<IntoMariaColumn> IntoMariaColumns() {
    // Thirty places after the point, the full scale of both numeric(64,30) and decimal(64,30), so
    // nothing may be rounded. For SQLite this column's entry is NULL instead.
    const char* szWide = "-9999999999999999999999999999999999.123456789012345678901234567891";
    return {
        {"c_small", "smallint", "-32768", nullptr, "smallint", "-32768", false},
        {"c_int", "integer", "-2147483648", nullptr, "int", "-2147483648", false},
        {"c_big", "bigint", "9223372036854775807", nullptr, "bigint", "9223372036854775807", false},
        {"c_ubig", "bigint", "9223372036854775807", nullptr, "bigint unsigned", "9223372036854775807", false},
        {"c_dec", "numeric(64,30)", szWide, "NULL", "decimal(64,30)", szWide, false},
        // The SQLite driver hands a real over with 15 digits.
        {"c_double", "double precision", "-1.23456789012345e300", nullptr, "double", "-1.23456789012345e300", false},
        {"c_date", "date", "'9999-12-31'", nullptr, "date", "9999-12-31", false},
        {"c_ts", "timestamp", "'2012-02-29 10:11:12.345678'", nullptr, "datetime(6)", "2012-02-29 10:11:12.345678",
         false},
        {"c_text", "text", "'Щука 😀 ёлка'", nullptr, "text", "Щука 😀 ёлка", false},
        {"c_varchar", "varchar(10)", "'яяяяяяяяя😀'", nullptr, "varchar(10)", "яяяяяяяяя😀", false},
        {"c_bytes", "bytea", "'\\x00ff10'", "x'00ff10'", "varbinary(10)", "00FF10", true},
    };
}

// The parameter is the source; the destination is always MariaDB.
class IntoMaria : public ::testing::TestWithParam<DbKind> {};

TEST_P(IntoMaria, ValuesArriveInMariaDbAsTheyAre) {
    ExactRun run;
    const DbKind kind = GetParam();
    ASSERT_TRUE(run.Open(kind, DbKind::MariaDB, test::KindName(kind) + "_to_maria"));
    std::string sql = "create table types (k integer not null primary key";
    for (const IntoMariaColumn& c : IntoMariaColumns())
        sql += std::string(",") + c.szName + " " +
               (kind == DbKind::SQLite && std::string(c.szSource) == "bytea" ? "blob" : c.szSource);
    std::string err;
    ASSERT_TRUE(run.src->Exec(sql + ")", &err)) << err;
    sql = "insert into types values (1";
    for (const IntoMariaColumn& c : IntoMariaColumns())
        sql += std::string(",") + (kind == DbKind::SQLite && c.szSqliteValue ? c.szSqliteValue : c.szPgValue);
    ASSERT_TRUE(run.src->Exec(sql + ")", &err)) << err;
    ASSERT_TRUE(run.src->Exec("insert into types (k) values (2)", &err)) << err;

    // t_made is built once with MariaDB's declarations, before both passes. Its c_ubig is bigint
    // unsigned, so PostgreSQL's bigint maximum must go in unchanged.
    sql = "create table t_made (k integer not null primary key";
    for (const IntoMariaColumn& c : IntoMariaColumns()) sql += std::string(",") + c.szName + " " + c.szMaria;
    ASSERT_TRUE(run.dst->Exec(sql + ")", &err)) << err;
    run.RowByRowThenInBatches([&] {
        // Emptied at each pass so that the REPLACE has every row to add, not only to compare.
        ASSERT_TRUE(run.dst->Exec("delete from t_made", &err)) << err;
        run.Copy("REPLACE", "select * from types order by k", "t_made");
        // The same rows go into a table that CREATE declares, checked by the same loop as t_made.
        run.Copy("CREATE", "select * from types order by k", "t_create");
        for (const char* szTable : {"t_made", "t_create"}) {
            // c_varchar holds nine 'я' and one emoji: 10 characters but 22 bytes in UTF-8. It fits
            // varchar(10) only when length is counted in characters.
            for (const IntoMariaColumn& c : IntoMariaColumns()) {
                const std::string strName = c.szName;
                // For the SQLite source c_dec was NULL, so both rows expect <NULL> there; every
                // other column expects szWant and then NULL.
                const std::string strWant = kind == DbKind::SQLite && c.szSqliteValue &&
                                                    std::string(c.szSqliteValue) == "NULL"
                                                ? "<NULL>"
                                                : c.szWant;
                // cast as char gives MariaDB's own text of numbers, dates and times.
                const std::string strExpr = c.bBinary ? "hex(" + strName + ")" : "cast(" + strName + " as char)";
                EXPECT_EQ(ExactRun::Rows(*run.dst, "select " + strExpr + " from " + szTable + " order by k"),
                          (std::vector<std::string>{strWant, "<NULL>"}))
                    << szTable << "." << strName;
            }
        }
        // The second REPLACE into t_made must find both rows already equal.
        ExactRun::ExpectNothingChanged(run.Copy("REPLACE", "select * from types order by k", "t_made"));
    });
}

// Times MariaDB keeps beyond a day, or before its start, have no value of
// the program's time: their rows fail by the column and the value, never
// arriving as another time.
TEST(MariaTimes, TimesBeyondADayFailTheirRows) {
    ExactRun run;
    ASSERT_TRUE(run.Open(DbKind::MariaDB, DbKind::MariaDB, "maria_times"));
    std::string err;
    // Both ends get the same table, so the REPLACE writes into an existing destination table.
    for (TestDatabase* db : {run.src.get(), run.dst.get()})
        ASSERT_TRUE(db->Exec("create table times (k integer not null primary key, t time(6))", &err)) << err;
    // 838:59:59 and its negative are MariaDB's time limits, far beyond a day, and -00:00:01 lies
    // before the day starts. Only 12:00:00.5 is a time of day.
    ASSERT_TRUE(
        run.src->Exec("insert into times values (1, '838:59:59'), (2, '-838:59:59'), (3, '12:00:00.5'), "
                      "(4, '-00:00:01')",
                      &err))
        << err;
    // Rows 1, 2 and 4 fail, so only row 3 reaches the destination.
    run.Copy("REPLACE", "select * from times order by k", "times", 3);
    // time(6) writes the half second with all six places.
    EXPECT_EQ(ExactRun::Rows(*run.dst, "select k, cast(t as char) from times order by k"),
              (std::vector<std::string>{"3|12:00:00.500000"}));
    const std::string strLog = run.Log();
    // The log must name each failing value; the negative one is searched for separately.
    EXPECT_NE(strLog.find("838:59:59"), std::string::npos) << strLog.substr(0, 3000);
    EXPECT_NE(strLog.find("-838:59:59"), std::string::npos) << strLog.substr(0, 3000);
}

// ---- the key of a table with a primary key and another unique index ----

class PrimaryKey : public ::testing::TestWithParam<DbKind> {};

TEST_P(PrimaryKey, ReplaceUpdatesARowWhoseUniqueColumnChanged) {
    ExactRun run;
    // The same kind on both ends; the parameter runs through all three databases.
    ASSERT_TRUE(run.Open(GetParam(), GetParam(), "pk_" + test::KindName(GetParam())));
    std::string err;
    for (TestDatabase* db : {run.src.get(), run.dst.get()}) {
        ASSERT_TRUE(
            db->Exec("create table goods (id integer not null primary key, code varchar(10) not null, "
                     "name varchar(20))",
                     &err))
            << err;
        // With a second unique index on code, the rows below come out right only if rows are
        // matched by id.
        ASSERT_TRUE(db->Exec("create unique index goods_code on goods (code)", &err)) << err;
    }
    // By id, row 1 changes its code from a to b and row 2 from c to a. Matched by code instead,
    // source row 2 ('a') would meet destination row 1. In id order, updating row 1 frees 'a'
    // before row 2 takes it.
    ASSERT_TRUE(run.src->Exec("insert into goods values (1, 'b', 'Щука'), (2, 'a', 'Ёж')", &err)) << err;
    ASSERT_TRUE(run.dst->Exec("insert into goods values (1, 'a', 'Щука'), (2, 'c', 'Ёж')", &err)) << err;
    RunOutcome out = run.Copy("REPLACE", "select id, code, name from goods order by id", "goods", 0);
    EXPECT_EQ(ExactRun::Rows(*run.dst, "select id, code, name from goods order by id"),
              (std::vector<std::string>{"1|b|Щука", "2|a|Ёж"}));
}

// A table whose name has capitals is found and written where the catalog
// keeps the case of names (MariaDB; a quoted PostgreSQL name), beside a
// table of the same name in lower case.
class MixedCase : public ::testing::TestWithParam<DbKind> {};

TEST_P(MixedCase, TableWithCapitalsIsFoundAndWritten) {
    ExactRun run;
    // Source SQLite; the destination is PostgreSQL or MariaDB, which quote names differently.
    ASSERT_TRUE(run.Open(DbKind::SQLite, GetParam(), "mixed_" + test::KindName(GetParam())));
    // PostgreSQL quotes names with double quotes and MariaDB with backquotes; in PostgreSQL only
    // the quoted form keeps the capital.
    const std::string q = GetParam() == DbKind::PostgreSQL ? "\"" : "`";
    std::string err;
    ASSERT_TRUE(run.src->Exec("create table src (id integer primary key, name varchar(10))", &err)) << err;
    ASSERT_TRUE(run.src->Exec("insert into src values (1, 'Щука'), (2, 'Ёж')", &err)) << err;
    // Two tables whose names differ only in case, each holding an old row 1.
    for (const std::string& strTable : {q + "Goods" + q, std::string("goods")}) {
        ASSERT_TRUE(
            run.dst->Exec("create table " + strTable + " (id integer not null primary key, name varchar(10))", &err))
            << err;
        ASSERT_TRUE(run.dst->Exec("insert into " + strTable + " values (1, 'old')", &err)) << err;
    }
    // The profile names Goods without quotes; the run must write to the capitalized table, not to
    // goods.
    run.Copy("REPLACE", "select id, name from src order by id", "Goods");
    EXPECT_EQ(ExactRun::Rows(*run.dst, "select id, name from " + q + "Goods" + q + " order by id"),
              (std::vector<std::string>{"1|Щука", "2|Ёж"}));
    // The lower-case table keeps its single old row.
    EXPECT_EQ(ExactRun::Rows(*run.dst, "select id, name from goods order by id"), (std::vector<std::string>{"1|old"}));
    // A second run must find the capitalized table already equal.
    ExactRun::ExpectNothingChanged(run.Copy("REPLACE", "select id, name from src order by id", "Goods"));
}

// MariaDB's bit(n) holds a number as its bytes: a boolean, an integer or a
// text that is a number goes in as the number's bytes (never as the bytes
// of its text, '1' as 0x31), a number that needs more bits fails its row,
// and a second run changes nothing.
TEST(IntoMariaBits, NumbersGoInAsTheirBits) {
    ExactRun run;
    // PostgreSQL source; the MariaDB destination has three bit(8) columns.
    ASSERT_TRUE(run.Open(DbKind::PostgreSQL, DbKind::MariaDB, "maria_bits"));
    std::string err;
    ASSERT_TRUE(
        run.src->Exec("create table bits_src (k integer primary key, b boolean, i integer, t varchar(5))", &err))
        << err;
    // Row 3's 300 needs nine bits and row 4's text 'x' is no number, so these two rows fail; rows
    // 1 and 2 arrive.
    ASSERT_TRUE(run.src->Exec(
        "insert into bits_src values (1, true, 5, '1'), (2, false, 0, '0'), (3, true, 300, '2'), (4, NULL, 255, 'x')",
        &err))
        << err;
    ASSERT_TRUE(run.dst->Exec("create table bits_dst (k integer primary key, b8 bit(8), i8 bit(8), t8 bit(8))", &err))
        << err;
    // The aliases give the source columns the destination's names.
    const char* szQuery = "select k, b as b8, i as i8, t as t8 from bits_src order by k";
    run.Copy("REPLACE", szQuery, "bits_dst", 2);
    // MariaDB's hex of a bit value writes the number without leading zeros, so true, 5 and '1'
    // read 1, 5 and 1. The text's own byte would read 31.
    EXPECT_EQ(ExactRun::Rows(*run.dst, "select k, hex(b8), hex(i8), hex(t8) from bits_dst order by k"),
              (std::vector<std::string>{"1|1|5|1", "2|0|0|0"}));
    const std::string strLog = run.Log();
    // The messages name the value 300 with bit(8), and 'x' as not being a number.
    EXPECT_NE(strLog.find("значение 300 не помещается в бит(8)"), std::string::npos) << strLog.substr(0, 3000);
    EXPECT_NE(strLog.find("'x' не число"), std::string::npos) << strLog.substr(0, 3000);
    // The second run meets the same two failing rows and finds no other difference.
    const RunOutcome again = run.Copy("REPLACE", szQuery, "bits_dst", 2);
    ASSERT_EQ(again.arrJobCounts.size(), 1u);
    // One job, whose count line shows nothing added, changed or deleted, and two errors.
    EXPECT_EQ(again.arrJobCounts[0], "Типы: добавлено 0, изменено 0, удалено 0, ошибок 2");
}

// Names each instantiation by its database kind.
std::string KindParamName(const ::testing::TestParamInfo<DbKind>& info) { return test::KindName(info.param); }

// ---- numbers into columns that keep fewer places ------------------------

// A number with more places after the point than its destination column
// keeps is rounded to the column's scale, half away from zero, and a
// fraction into an integer column is cut off; each is counted by column, and
// a second run finds nothing to change. A double's noise beyond its 15
// digits (0.1 + 0.2) is no place of its own.
class Scale : public ::testing::TestWithParam<DbKind> {};

TEST_P(Scale, ANumberIsRoundedToItsColumnsScaleAndCounted) {
    ExactRun run;
    const DbKind kind = GetParam();
    // PostgreSQL source; the destination is PostgreSQL or MariaDB.
    ASSERT_TRUE(run.Open(DbKind::PostgreSQL, kind, "scale_" + test::KindName(kind)));
    std::string err;
    ASSERT_TRUE(
        run.src->Exec("create table nums (k integer primary key, w numeric(20,5), n numeric(10,4), "
                      "r double precision, q numeric(10,1))",
                      &err))
        << err;
    ASSERT_TRUE(
        run.src->Exec("insert into nums values (1, 1.25, 2.5, 0.1::float8 + 0.2::float8, 2.0), "
                      "(2, 1.23456, 1, 1, 1), (3, 1, 3.1416, 1, 1), (4, 1, 1, 3.14159, 1), "
                      "(5, NULL, NULL, NULL, NULL), (6, 1, 1, 1, 2.5), (7, -123456789012345.67, 1, 1, 1), "
                      "(8, 2.675, -2.675, -0.005, -2.5)",
                      &err))
        << err;
    // The destination keeps two places in w, n and r, and none in q.
    ASSERT_TRUE(
        run.dst->Exec("create table nums_dst (k integer not null primary key, w numeric(20,2), "
                      "n numeric(10,2), r numeric(10,2), q integer)",
                      &err))
        << err;
    const RunOutcome out = run.Copy("REPLACE", "select k, w, n, r, q from nums order by k", "nums_dst");
    // Each column is counted twice: w in rows 2 and 8, n in rows 3 and 8, r in rows 4 and 8, q in
    // rows 6 and 8. Row 1's 0.1+0.2 and 2.0 count for nothing.
    EXPECT_EQ(out.arrValueChanges, std::vector<std::string>{"Типы: округлено до масштаба столбца: n 2, r 2, w 2; "
                                                            "усечено до целого: q 2"});
    // PostgreSQL reads q through ::text and MariaDB through cast as char.
    const std::string strQ = kind == DbKind::PostgreSQL ? "q::text" : "cast(q as char)";
    // Row 8 shows rounding half away from zero at both signs: 2.675 → 2.68, -2.675 → -2.68 and
    // -0.005 → -0.01. q's -2.5 is cut to -2, and row 6's 2.5 to 2.
    EXPECT_EQ(ExactRun::Rows(*run.dst, "select k, w, n, r, " + strQ + " from nums_dst order by k"),
              (std::vector<std::string>{"1|1.25|2.5|0.3|2", "2|1.23|1|1|1", "3|1|3.14|1|1", "4|1|1|3.14|1",
                                        "5|<NULL>|<NULL>|<NULL>|<NULL>", "6|1|1|1|2", "7|-123456789012345.67|1|1|1",
                                        "8|2.68|-2.68|-0.01|-2"}));
    // The source rounds to what the first run stored, so the second run finds nothing to change.
    const RunOutcome again = run.Copy("REPLACE", "select k, w, n, r, q from nums order by k", "nums_dst");
    ExactRun::ExpectNothingChanged(again);
    // No value was rounded again, so no value-change line is reported at all.
    EXPECT_TRUE(again.arrValueChanges.empty());
}

// PostgreSQL's numeric declared without precision keeps every digit: its
// values arrive whole, however many places they have.
TEST(Scale, PostgreSqlNumericWithoutScaleTakesEveryPlace) {
    ExactRun run;
    // PostgreSQL on both ends, since only it declares numeric without precision.
    ASSERT_TRUE(run.Open(DbKind::PostgreSQL, DbKind::PostgreSQL, "scale_unbounded"));
    std::string err;
    ASSERT_TRUE(run.src->Exec("create table free_src (k integer primary key, v numeric)", &err)) << err;
    // Thirty digits before the point and thirty after, more than any fixed scale here would keep.
    const std::string strWide = "123456789012345678901234567890.123456789012345678901234567891";
    ASSERT_TRUE(run.src->Exec("insert into free_src values (1, 0.1234567), (2, " + strWide + "), (3, NULL)", &err))
        << err;
    ASSERT_TRUE(run.dst->Exec("create table free_dst (k integer not null primary key, v numeric)", &err)) << err;
    // An ADD into the empty table, then the text read back digit for digit.
    run.Copy("ADD", "select k, v from free_src order by k", "free_dst");
    EXPECT_EQ(ExactRun::Rows(*run.dst, "select k, v::text from free_dst order by k"),
              (std::vector<std::string>{"1|0.1234567", "2|" + strWide, "3|<NULL>"}));
}

// Money into PostgreSQL and SQLite.
INSTANTIATE_TEST_SUITE_P(Destinations, Money, ::testing::Values(DbKind::PostgreSQL, DbKind::SQLite), KindParamName);
// MariaDB's types into PostgreSQL and SQLite.
INSTANTIATE_TEST_SUITE_P(Destinations, MariaCross, ::testing::Values(DbKind::PostgreSQL, DbKind::SQLite),
                         KindParamName);
// Scale into PostgreSQL and MariaDB.
INSTANTIATE_TEST_SUITE_P(Destinations, Scale, ::testing::Values(DbKind::PostgreSQL, DbKind::MariaDB), KindParamName);
// IntoMaria from PostgreSQL and SQLite.
INSTANTIATE_TEST_SUITE_P(Sources, IntoMaria, ::testing::Values(DbKind::PostgreSQL, DbKind::SQLite), KindParamName);
// MixedCase in PostgreSQL and MariaDB.
INSTANTIATE_TEST_SUITE_P(Databases, MixedCase, ::testing::Values(DbKind::PostgreSQL, DbKind::MariaDB), KindParamName);
// PrimaryKey with the same kind on both ends, for all three databases.
INSTANTIATE_TEST_SUITE_P(Databases, PrimaryKey, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL, DbKind::MariaDB),
                         KindParamName);

}  // namespace
}  // namespace koldar
