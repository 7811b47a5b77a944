// The destination table CREATE makes from a PostgreSQL source: a numeric
// without precision, and the case of the column names.
#include "engine_fixture.h"

namespace koldar {
namespace {

using CreateTest = EngineTest;

// The declared type of a created column, as the destination's catalog
// tells it (lower case).
std::string DeclaredType(EngineSide& side, const std::string& strTable, const std::string& strColumn) {
    if (side.IsPg())
        return side.One("select format_type(atttypid, atttypmod) from pg_attribute where attrelid = '" + strTable +
                        "'::regclass and attname = '" + strColumn + "'");
    if (side.IsMaria())
        return side.One(
            "select lower(column_type) from information_schema.columns where table_schema = database() "
            "and table_name = '" +
            strTable + "' and column_name = '" + strColumn + "'");
    return side.One("select lower(type) from pragma_table_info('" + strTable + "') where name = '" + strColumn + "'");
}

// A numeric without precision keeps every digit on PostgreSQL, takes the
// widest exact decimal on MariaDB, and is a number on SQLite: the rows
// arrive and sort as numbers, not as texts (2, 10 and not 10, 2).
TEST_P(CreateTest, NumericWithoutPrecisionStaysANumber) {
    src.Exec("create table amounts (id integer primary key, amount numeric)");
    src.Exec("insert into amounts values (1, 0.1234567), (2, 2), (3, 10), (4, 123456789012345678901234567890.123)");
    auto job = Job(PROCESS_CREATE, SCHEMA_COPY, "");
    job.strSource = "select id, amount from amounts";
    job.strTable = "amounts";
    std::string strError;
    ASSERT_TRUE(Run(job, strError)) << strError;
    EXPECT_EQ(nErrors, 0);
    EXPECT_EQ(DeclaredType(dst, "amounts", "amount"), dst.IsPg()      ? "numeric"
                                                      : dst.IsMaria() ? "decimal(65,30)"
                                                                      : "numeric");
    EXPECT_EQ(dst.Rows("select id from amounts order by amount"), (Rows{"1", "2", "3", "4"}));
    if (dst.IsPg()) {
        EXPECT_EQ(dst.Rows("select amount from amounts order by id"),
                  (Rows{"0.1234567", "2", "10", "123456789012345678901234567890.123"}));
    } else if (dst.IsMaria()) {
        EXPECT_EQ(dst.One("select amount from amounts where id = 4"),
                  "123456789012345678901234567890.123000000000000000000000000000");
        EXPECT_EQ(dst.One("select amount from amounts where id = 1"), "0.123456700000000000000000000000");
    } else {
        // SQLite keeps numbers as integers or doubles.
        EXPECT_EQ(dst.Rows("select typeof(amount) from amounts order by id"),
                  (Rows{"real", "integer", "integer", "real"}));
    }
    // A numeric declared with its precision keeps it.
    src.Exec("create table prices (id integer primary key, price numeric(28,6))");
    src.Exec("insert into prices values (1, 12.5)");
    job.strSource = "select id, price from prices";
    job.strTable = "prices";
    ASSERT_TRUE(Run(job, strError)) << strError;
    if (!dst.IsPg() && !dst.IsMaria()) return;  // SQLite's declared type is its own word
    EXPECT_EQ(DeclaredType(dst, "prices", "price"), dst.IsPg() ? "numeric(28,6)" : "decimal(28,6)");
}

// Where names without quotes keep their case (SQLite, MariaDB), a created
// column is named as the source names it; PostgreSQL folds names to lower
// case, and the created column is named so.
TEST_P(CreateTest, ColumnNamesKeepTheirCaseWhereTheDestinationKeepsIt) {
    src.Exec("create table goods2 (id integer primary key, \"Price\" integer, \"КодТовара\" varchar(10))");
    src.Exec("insert into goods2 values (1, 5, 'А-1'), (2, 7, 'Б-2')");
    auto job = Job(PROCESS_CREATE, SCHEMA_COPY, "");
    job.strSource = "select id, \"Price\", \"КодТовара\" from goods2";
    job.strTable = "goods2";
    std::string strError;
    ASSERT_TRUE(Run(job, strError)) << strError;
    EXPECT_EQ(nErrors, 0);
    Rows names;
    if (dst.IsPg()) {
        names = dst.Rows(
            "select attname from pg_attribute where attrelid = 'goods2'::regclass and attnum > 0 "
            "order by attnum");
    } else if (dst.IsMaria()) {
        names = dst.Rows(
            "select column_name from information_schema.columns where table_schema = database() and "
            "table_name = 'goods2' order by ordinal_position");
    } else {
        names = dst.Rows("select name from pragma_table_info('goods2') order by cid");
    }
    const Rows expected = dst.IsPg() ? Rows{"id", "price", "кодтовара"} : Rows{"id", "Price", "КодТовара"};
    EXPECT_EQ(names, expected);
    const std::string strQuery = dst.IsPg()      ? "select id, price, кодтовара from goods2 order by id"
                                 : dst.IsMaria() ? "select id, `Price`, `КодТовара` from goods2 order by id"
                                                 : "select id, \"Price\", \"КодТовара\" from goods2 order by id";
    EXPECT_EQ(dst.Rows(strQuery), (Rows{"1|5|А-1", "2|7|Б-2"}));
    // A second run finds the table by the names it made.
    ASSERT_TRUE(Run(job, strError)) << strError;
    EXPECT_EQ(dst.Rows(strQuery), (Rows{"1|5|А-1", "2|7|Б-2"}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, CreateTest,
                         ::testing::Values(DriverPair{test::DbKind::PostgreSQL, test::DbKind::PostgreSQL},
                                           DriverPair{test::DbKind::PostgreSQL, test::DbKind::SQLite},
                                           DriverPair{test::DbKind::PostgreSQL, test::DbKind::MariaDB}),
                         DriverPairName);

}  // namespace
}  // namespace koldar
