// The destination table CREATE makes from a PostgreSQL source: the case of
// the column names.
#include "engine_fixture.h"

namespace koldar {
namespace {

using CreateTest = EngineTest;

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
        names = dst.Rows("select attname from pg_attribute where attrelid = 'goods2'::regclass and attnum > 0 "
                         "order by attnum");
    } else if (dst.IsMaria()) {
        names = dst.Rows("select column_name from information_schema.columns where table_schema = database() and "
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
