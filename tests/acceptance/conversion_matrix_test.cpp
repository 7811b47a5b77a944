// The conversion table on the three databases: a source row of each kind of
// value goes into columns of other kinds (a decimal into a narrower scale, a
// double into an integer, an integer into a bit, a text into an integer, a
// timestamp into whole seconds, NULL into NOT NULL, a CHAR, a float into a
// decimal), SQLite -> PostgreSQL, PostgreSQL -> MariaDB and MariaDB ->
// SQLite, row by row and in batches. What the destination holds, the counts
// of the changes, a second REPLACE that changes nothing, and StrictValues,
// which fails every row a conversion would change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/acceptance/exact_run.h"

namespace koldar {
namespace {

struct Pair {
    DbKind source;
    DbKind dest;
};

std::string PairName(const ::testing::TestParamInfo<std::tuple<Pair, bool>>& info) {
    const Pair& p = std::get<0>(info.param);
    return test::KindName(p.source) + "_to_" + test::KindName(p.dest) +
           (std::get<1>(info.param) ? "_batches" : "_rows");
}

std::string SourceTable(DbKind kind) {
    switch (kind) {
        case DbKind::SQLite:
            return "create table m_src (k integer primary key, d numeric(12,5), r double, i integer, t varchar(20), "
                   "ts timestamp, n integer, c char(3), f real)";
        case DbKind::PostgreSQL:
            return "create table m_src (k integer primary key, d numeric(12,5), r double precision, i integer, "
                   "t varchar(20), ts timestamp(6), n integer, c char(3), f real)";
        case DbKind::MariaDB:
            return "create table m_src (k integer primary key, d decimal(12,5), r double, i integer, t varchar(20), "
                   "ts datetime(6), n integer, c char(3), f float)";
    }
    return {};
}

std::string DestTable(DbKind kind) {
    switch (kind) {
        case DbKind::SQLite:
            return "create table m_dst (k integer primary key, d2 numeric(10,2), ri integer, ib bit, ti integer, "
                   "tsd timestamp, nn integer not null, c3 char(3), fd numeric(10,2))";
        case DbKind::PostgreSQL:
            return "create table m_dst (k integer primary key, d2 numeric(10,2), ri integer, ib boolean, ti integer, "
                   "tsd timestamp(0), nn integer not null, c3 char(3), fd numeric(10,2))";
        case DbKind::MariaDB:
            return "create table m_dst (k integer primary key, d2 decimal(10,2), ri integer, ib bit(1), ti integer, "
                   "tsd datetime, nn integer not null, c3 char(3), fd decimal(10,2))";
    }
    return {};
}

// The rows: 1 and 2 change on their way, 3 holds a text that is no number,
// 4 a NULL and a fraction of a second, 5 nothing that changes.
const char* const kRows =
    "insert into m_src values "
    "(1, 3.14159, 2.9, 7, '2.9', '2011-03-05 14:07:09.5', NULL, 'ab', 19.99), "
    "(2, -2.675, -2.9, -5, ' 12 ', '2011-03-05 14:07:09', 4, 'abc', 0.1), "
    "(3, 1.5, 3, 1, '12abc', '2011-03-05 14:07:09', 5, 'x', 1), "
    "(4, 0, 0, 0, '', '1999-12-31 23:59:59.999999', NULL, '', 0), "
    "(5, 1.25, 3, 1, '7', '2011-03-05 14:07:09', 6, 'xyz', 2.5)";

const char* const kQuery =
    "select k, d as d2, r as ri, i as ib, t as ti, ts as tsd, n as nn, c as c3, f as fd from m_src";

std::string RowsQuery(DbKind kind) {
    switch (kind) {
        case DbKind::SQLite: return "select k, d2, ri, ib, ti, tsd, nn, trim(c3), fd from m_dst order by k";
        case DbKind::PostgreSQL:
            return "select k, d2, ri, ib::int, ti, to_char(tsd, 'YYYY-MM-DD HH24:MI:SS'), nn, trim(c3), fd from m_dst "
                   "order by k";
        case DbKind::MariaDB:
            return "select k, d2, ri, ib + 0, ti, date_format(tsd, '%Y-%m-%d %H:%i:%s'), nn, trim(c3), fd from m_dst "
                   "order by k";
    }
    return {};
}

// What the destination holds: a database that keeps its columns' shapes
// rounds to the scale and cuts the fraction; SQLite keeps what it is given.
std::vector<std::string> ExpectedRows(DbKind kind) {
    if (kind == DbKind::SQLite)
        return {"1|3.14159|2|1|2|2011-03-05 14:07:09.500|0|ab|19.99",
                "2|-2.675|-2|0|12|2011-03-05 14:07:09.000|4|abc|0.1", "4|0|0|0|0|1999-12-31 23:59:59.999999|0||0",
                "5|1.25|3|1|7|2011-03-05 14:07:09.000|6|xyz|2.5"};
    return {"1|3.14|2|1|2|2011-03-05 14:07:09|0|ab|19.99", "2|-2.68|-2|0|12|2011-03-05 14:07:09|4|abc|0.1",
            "4|0|0|0|0|1999-12-31 23:59:59|0||0", "5|1.25|3|1|7|2011-03-05 14:07:09|6|xyz|2.5"};
}

std::string ExpectedChanges(DbKind kind) {
    if (kind == DbKind::SQLite)
        return "Типы: усечено до целого: ri 2, ti 1; бит по знаку (больше нуля - 1): ib 2; "
               "NULL заменен пустым значением: nn 2";
    return "Типы: округлено до масштаба столбца: d2 2; усечено до целого: ri 2, ti 1; бит по знаку (больше нуля - "
           "1): ib 2; доли секунды усечены до точности столбца: tsd 2; NULL заменен пустым значением: nn 2";
}

class Matrix : public ::testing::TestWithParam<std::tuple<Pair, bool>> {
protected:
    ExactRun run;
    void SetUp() override {
        const Pair& p = std::get<0>(GetParam());
        ASSERT_TRUE(run.Open(p.source, p.dest, "matrix_" + test::KindName(p.source) + test::KindName(p.dest)));
        if (std::get<1>(GetParam())) run.settings.BatchRows = 500;
        std::string err;
        ASSERT_TRUE(run.src->Exec(SourceTable(p.source), &err)) << err;
        ASSERT_TRUE(run.src->Exec(kRows, &err)) << err;
        ASSERT_TRUE(run.dst->Exec(DestTable(p.dest), &err)) << err;
    }
};

TEST_P(Matrix, EachCellArrivesByItsRuleAndASecondReplaceIsQuiet) {
    const DbKind dest = std::get<0>(GetParam()).dest;
    const RunOutcome out = run.Copy("REPLACE", kQuery, "m_dst", 1);
    EXPECT_NE(run.Log().find("ti: '12abc' не число"), std::string::npos) << run.Log().substr(0, 3000);
    EXPECT_EQ(ExactRun::Rows(*run.dst, RowsQuery(dest)), ExpectedRows(dest));
    ASSERT_EQ(out.arrJobCounts.size(), 1u);
    EXPECT_EQ(out.arrJobCounts[0], "Типы: добавлено 4, изменено 0, удалено 0, ошибок 1");
    EXPECT_EQ(out.arrValueChanges, std::vector<std::string>{ExpectedChanges(dest)});
    EXPECT_NE(run.Log().find(ExpectedChanges(dest)), std::string::npos);

    // The source unchanged: nothing to change, nothing counted.
    const RunOutcome again = run.Copy("REPLACE", kQuery, "m_dst", 1);
    ASSERT_EQ(again.arrJobCounts.size(), 1u);
    EXPECT_EQ(again.arrJobCounts[0], "Типы: добавлено 0, изменено 0, удалено 0, ошибок 1");
    EXPECT_TRUE(again.arrValueChanges.empty());
}

TEST_P(Matrix, StrictValuesFailsEveryRowAConversionWouldChange) {
    const DbKind dest = std::get<0>(GetParam()).dest;
    run.settings.StrictValues = 1;
    const RunOutcome out = run.Copy("REPLACE", kQuery, "m_dst", 4);
    EXPECT_EQ(ExactRun::Rows(*run.dst, "select k from m_dst order by k"), std::vector<std::string>{"5"});
    EXPECT_TRUE(out.arrValueChanges.empty());
    const std::string strLog = run.Log();
    // A row fails at its first value that would change.
    const std::vector<std::string> arrTexts =
        dest == DbKind::SQLite
            ? std::vector<std::string>{"ri: значение 2.9 - усечено до целого",
                                       "nn: значение NULL - NULL заменен пустым значением"}
            : std::vector<std::string>{"d2: значение 3.14159 - округлено до масштаба столбца",
                                       "tsd: значение 31.12.1999 23:59:59.999999 - доли секунды усечены"};
    for (const std::string& strText : arrTexts)
        EXPECT_NE(strLog.find(strText), std::string::npos) << strText << "\n" << strLog.substr(0, 4000);
}

// A table the program created from the source's columns: the first REPLACE
// finds every row as CREATE wrote it, and so does the second.
class CreatedMatrix : public ::testing::TestWithParam<Pair> {};

TEST_P(CreatedMatrix, ReplacesAfterCreateChangeNothing) {
    const Pair& p = GetParam();
    ExactRun run;
    ASSERT_TRUE(run.Open(p.source, p.dest, "created_" + test::KindName(p.source) + test::KindName(p.dest)));
    std::string err;
    const std::string strStamp = p.source == DbKind::PostgreSQL ? "timestamp(6)"
                                 : p.source == DbKind::MariaDB  ? "datetime(6)"
                                                                : "timestamp";
    ASSERT_TRUE(run.src->Exec("create table c_src (k integer primary key, c char(3), ts " + strStamp +
                                  ", d numeric(10,4), f real, n integer, t varchar(10))",
                              &err))
        << err;
    ASSERT_TRUE(
        run.src->Exec("insert into c_src values (1, 'ab', '2011-03-05 10:00:00.123456', 1.2345, 0.1, NULL, "
                      "'x'), (2, 'abc', '2011-03-05 10:00:00', -2.5, 19.99, 7, NULL), "
                      "(3, '', '1999-12-31 23:59:59.5', 0, 1, 0, '')",
                      &err))
        << err;
    const char* szQuery = "select k, c, ts, d, f, n, t from c_src";
    run.RowByRowThenInBatches([&] {
        run.Copy("CREATE", szQuery, "c_dst");
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const RunOutcome out = run.Copy("REPLACE", szQuery, "c_dst");
            ExactRun::ExpectNothingChanged(out);
            EXPECT_TRUE(out.arrValueChanges.empty());
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CreatedMatrix,
    ::testing::Values(Pair{DbKind::PostgreSQL, DbKind::MariaDB}, Pair{DbKind::MariaDB, DbKind::PostgreSQL},
                      Pair{DbKind::SQLite, DbKind::MariaDB}, Pair{DbKind::PostgreSQL, DbKind::SQLite}),
    [](const ::testing::TestParamInfo<Pair>& param) {
        return test::KindName(param.param.source) + "_to_" + test::KindName(param.param.dest);
    });

INSTANTIATE_TEST_SUITE_P(Pairs, Matrix,
                         ::testing::Combine(::testing::Values(Pair{DbKind::SQLite, DbKind::PostgreSQL},
                                                              Pair{DbKind::PostgreSQL, DbKind::MariaDB},
                                                              Pair{DbKind::MariaDB, DbKind::SQLite}),
                                            ::testing::Bool()),
                         PairName);

}  // namespace
}  // namespace koldar
