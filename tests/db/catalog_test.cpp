/*
 * Checks the catalog functions against every driver the suite runs on: describing a query's result
 * columns, a table's columns and keys, key columns alone, the list of tables and a statement's
 * parameters. The case-insensitive field-list lookups are checked as well. Each Catalog test
 * starts from an empty orders table that has a unique index on id, created after DbTest's own
 * setup. Expectations that differ by engine are chosen with IsPg, IsMaria and ByDriver. Field maps
 * built with MapEntry are merged by DescribeTable under SCHEMA_COPY or SCHEMA_COLUMNS, and the
 * tests check the flags, reference kinds and texts that result.
 */
#include <gtest/gtest.h>

#include "db/catalog.h"

#include <cstdio>

#include "db/field_lists.h"
#include "db_fixture.h"
#include "errors/errors.h"
#include "values/conversion_table.h"

namespace koldar {
namespace {

// Builds one field-map entry. The defaults (no flag, a literal reference kind, an empty text) give
// an entry that only names its column, as the "QTY" entry further down does.
_FLD_INFO MapEntry(const char* szColumn, int32_t nFlag = FLAG_NONE, int32_t nKind = REF_LITERAL,
                   const char* szValue = "") {
    _FLD_INFO f;
    f.strColumn = szColumn;
    f.nFlag = nFlag;
    f.nRefKind = nKind;
    f.strValue = szValue;
    return f;
}

class Catalog : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A failed base setup leaves no usable connection, so the tables are not created and the
        // test stops at its first check.
        if (HasFatalFailure()) return;
        Exec(
            "create table orders (id integer not null, code varchar(10), name varchar(40), price numeric(10,2), "
            "d date, qty integer)");
        // The unique index is what gives orders a key; without one, DescribeTable fails the way it
        // does for the nokey table further down.
        Exec("create unique index orders_id on orders (id)");
    }
    // The owner a job passes: the login name where the driver uses owners.
    std::string Owner() const { return m_info.strUserName; }
};

TEST_P(Catalog, DescribeQueryGivesColumnsWithoutRunningTheQuery) {
    std::vector<_FLD_INFO> arrColumns;
    std::string strError;
    ASSERT_TRUE(DescribeQuery(m_info, "select id, name, price from orders", {}, arrColumns, strError)) << strError;
    ASSERT_EQ(arrColumns.size(), 3u);
    EXPECT_EQ(arrColumns[0].strColumn, "id");
    EXPECT_EQ(arrColumns[0].nType, SQL_INTEGER);
    // Every integer column is read into a signed 64-bit C value, even an integer the table
    // declares narrower.
    EXPECT_EQ(arrColumns[0].value.type, SQL_C_SBIGINT);  // 64 bits whatever the declared width
    EXPECT_EQ(arrColumns[1].nType, SQL_VARCHAR);
    EXPECT_EQ(arrColumns[1].nSize, 40);
    // The value buffer is one byte longer than the declared size of 40.
    EXPECT_EQ(arrColumns[1].value.length, 41u);
    EXPECT_FALSE(arrColumns[1].strTypeName.empty());
    // SQLite reports numeric(10,2) as DOUBLE, PostgreSQL as NUMERIC(10,2),
    // MariaDB as DECIMAL(10,2).
    EXPECT_EQ(arrColumns[2].nType, ByDriver(SQL_DOUBLE, SQL_NUMERIC, SQL_DECIMAL));
    EXPECT_EQ(arrColumns[2].value.type, SQL_C_DOUBLE);
}

// Binary columns are long binaries whatever size the driver gives them
// (SQLite calls a BLOB a 255-byte BINARY), in both kinds of description.
TEST_P(Catalog, BinaryColumnsAreDescribedAsLongBinaries) {
    // PostgreSQL has no blob type, so its binary column is declared bytea.
    Exec(std::string("create table files (id integer not null, data ") + (IsPg() ? "bytea" : "blob") + ")");
    Exec("create unique index files_id on files (id)");
    std::vector<_FLD_INFO> arrQuery, arrTable;
    std::string strError, strTable = "files";
    ASSERT_TRUE(DescribeQuery(m_info, "select id, data from files", {}, arrQuery, strError)) << strError;
    ASSERT_TRUE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, {}, arrTable, strError)) << strError;
    ASSERT_EQ(arrQuery.size(), 2u);
    ASSERT_EQ(arrTable.size(), 2u);
    EXPECT_EQ(arrQuery[1].nType, SQL_LONGVARBINARY);
    EXPECT_EQ(arrTable[1].nType, SQL_LONGVARBINARY);
    // The table's description also marks the value as long, not only its SQL type.
    EXPECT_EQ(arrTable[1].value.isLong, 1);
}

TEST_P(Catalog, DescribeQueryReplacesReferencesAndReportsFailures) {
    std::vector<_FLD_INFO> arrParams(1);
    arrParams[0].strCode = "minid";
    arrParams[0].nType = SQL_INTEGER;
    MarkerLists lists;
    lists.pParameters = &arrParams;
    std::vector<_FLD_INFO> arrColumns;
    std::string strError;
    // The parameter list lets :minid be found by its code and given its integer type.
    EXPECT_TRUE(DescribeQuery(m_info, "select id from orders where id > :minid", lists, arrColumns, strError))
        << strError;
    EXPECT_EQ(arrColumns.size(), 1u);

    // An unknown reference fails with error 115, which wraps error 79 naming the reference without
    // its colon.
    EXPECT_FALSE(DescribeQuery(m_info, "select id from orders where id > :other", lists, arrColumns, strError));
    EXPECT_EQ(strError, GetErrorText(115, GetErrorText(79, "other")));

    EXPECT_FALSE(DescribeQuery(m_info, "select x from nowhere", {}, arrColumns, strError));
    // A query the server rejects reports the driver's own text, which names the missing table.
    EXPECT_NE(strError.find("nowhere"), std::string::npos) << strError;

    EXPECT_FALSE(DescribeQuery(m_info, "update orders set qty = 1", {}, arrColumns, strError));
    // A statement that returns no result set is refused with error 6.
    EXPECT_EQ(strError, GetErrorText(6));
    EXPECT_EQ(Query("select count(*) from orders"), "0");
}

TEST_P(Catalog, DescribeTableFindsColumnsAndKeys) {
    std::string strTable = "Orders", strError;
    std::vector<_FLD_INFO> arrColumns;
    // The name is passed in with a capital letter and is written back as the catalog holds it.
    ASSERT_TRUE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, {}, arrColumns, strError)) << strError;
    EXPECT_EQ(strTable, "orders");
    ASSERT_EQ(arrColumns.size(), 6u);
    EXPECT_EQ(arrColumns[0].strColumn, "id");
    // id is the only column of the unique index orders_id, and its not null gives SQL_NO_NULLS.
    EXPECT_EQ(arrColumns[0].nFlag, FLAG_KEY);
    EXPECT_EQ(arrColumns[0].nNullable, SQL_NO_NULLS);
    EXPECT_EQ(arrColumns[2].nType, SQL_VARCHAR);
    EXPECT_EQ(arrColumns[2].nSize, 40);
    EXPECT_EQ(arrColumns[4].nType, SQL_DATE);
    EXPECT_EQ(arrColumns[4].value.type, SQL_C_DATE);
    // Size and decimals are checked on PostgreSQL alone, the driver that reports the declared
    // precision here.
    if (IsPg()) {
        EXPECT_EQ(arrColumns[3].nType, SQL_NUMERIC);
        EXPECT_EQ(arrColumns[3].nSize, 10);
        EXPECT_EQ(arrColumns[3].nDecimals, 2);
    }
    // Schema COPY: columns missing from the field map come from the source column of their name.
    for (const _FLD_INFO& c : arrColumns) {
        // With an empty map each column reads the source column of its own name, so strValue
        // equals strColumn.
        EXPECT_EQ(c.nRefKind, REF_CURRENT) << c.strColumn;
        EXPECT_EQ(c.strValue, c.strColumn);
    }
}

// The shape a value is fitted to: a timestamp's and a time's fraction digits
// and a numeric's scale as the table declares them.
int FractionDigits(const _FLD_INFO& c) { return ColumnFractionDigits(c.nType, c.nSize, c.nDecimals); }

TEST_P(Catalog, DescribeTableGivesFractionDigitsAndScale) {
    // Each dialect declares a zero-digit timestamp, a six-digit timestamp and a zero-digit time:
    // PostgreSQL's timestamp and MariaDB's datetime(6) carry six fraction digits, while MariaDB's
    // datetime and time carry none.
    Exec(IsPg()      ? "create table shapes (t0 timestamp(0), t6 timestamp, tm0 time(0), n numeric(10,2), k integer)"
         : IsMaria() ? "create table shapes (t0 datetime, t6 datetime(6), tm0 time, n decimal(10,2), k integer)"
                     : "create table shapes (t0 timestamp, t6 timestamp, tm0 time, n numeric(10,2), k integer)");
    Exec("create unique index shapes_k on shapes (k)");
    std::string strTable = "shapes", strError;
    std::vector<_FLD_INFO> arrColumns;
    ASSERT_TRUE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, {}, arrColumns, strError)) << strError;
    ASSERT_EQ(arrColumns.size(), 5u);
    // Prints what the driver reported, which shows up in the output even on SQLite, where nothing
    // further is checked.
    for (const _FLD_INFO& c : arrColumns)
        std::printf("%s: type %d size %d decimals %d\n", c.strColumn.c_str(), c.nType, c.nSize, c.nDecimals);
    if (!IsPg() && !IsMaria()) return;  // SQLite keeps whatever it is given
    EXPECT_EQ(FractionDigits(arrColumns[0]), 0);
    EXPECT_EQ(FractionDigits(arrColumns[1]), 6);
    EXPECT_EQ(FractionDigits(arrColumns[2]), 0);
    EXPECT_EQ(arrColumns[3].nDecimals, 2);
}

TEST_P(Catalog, DescribeTableOwnerRules) {
    std::string strTable = "orders", strError;
    std::vector<_FLD_INFO> arrColumns;
    // An owner the data source does not know: PostgreSQL looks there and
    // finds nothing; SQLite uses no owners and ignores it.
    const bool bFound = DescribeTable(m_info, SCHEMA_COPY, "no_such_owner", strTable, {}, arrColumns, strError);
    // On PostgreSQL, a table not found under the given owner gives error 109 with the table name.
    if (IsPg()) {
        EXPECT_FALSE(bFound);
        EXPECT_EQ(strError, GetErrorText(109, "orders"));
    } else {
        EXPECT_TRUE(bFound) << strError;
    }
    // A table of the same name pattern ("_" matches any character) is not taken for it.
    Exec("create table ordXrs (a integer)");
    strTable = "ord_rs";
    // ord_rs would match ordXrs as a pattern; failing with 109 shows the name is compared as
    // written.
    EXPECT_FALSE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, {}, arrColumns, strError));
    EXPECT_EQ(strError, GetErrorText(109, "ord_rs"));
}

TEST_P(Catalog, DescribeTableFailures) {
    std::string strError, strTable;
    std::vector<_FLD_INFO> arrColumns;
    // An empty table name is refused with error 4 before any catalog lookup.
    EXPECT_FALSE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, {}, arrColumns, strError));
    EXPECT_EQ(strError, GetErrorText(4));

    Exec("create view orders_v as select id, name from orders");
    strTable = "orders_v";
    // A view is refused with the same error as a missing table.
    EXPECT_FALSE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, {}, arrColumns, strError));
    EXPECT_EQ(strError, GetErrorText(109, "orders_v"));

    Exec("create table nokey (a integer, b integer)");
    strTable = "nokey";
    EXPECT_FALSE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, {}, arrColumns, strError));
    // A table with no unique index fails with 110 wrapping 5, and the column list is left empty.
    EXPECT_EQ(strError, GetErrorText(110, GetErrorText(5)));
    EXPECT_TRUE(arrColumns.empty());
}

TEST_P(Catalog, DescribeTableMergesTheFieldMap) {
    std::string strTable = "orders", strError;
    std::vector<_FLD_INFO> arrColumns;
    // COPY: an entry for a key column is refused.
    std::vector<_FLD_INFO> arrMap{MapEntry("ID", FLAG_NONE, REF_SOURCE, "code")};
    EXPECT_FALSE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, arrMap, arrColumns, strError));
    // The map names "ID" in capitals; the lookup ignores case, and the error names the column as
    // the table has it.
    EXPECT_EQ(strError, GetErrorText(112, "id"));

    // COPY: entries change their columns; kind 0 without text reads the column of its name.
    arrMap = {MapEntry("name", FLAG_NOUPDATE, REF_SOURCE, "title"), MapEntry("QTY")};
    ASSERT_TRUE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, arrMap, arrColumns, strError)) << strError;
    // Index 2 is name and index 5 is qty, in the table's column order; the map's flag, kind and
    // text replace the defaults.
    EXPECT_EQ(arrColumns[2].nFlag, FLAG_NOUPDATE);
    EXPECT_EQ(arrColumns[2].nRefKind, REF_SOURCE);
    EXPECT_EQ(arrColumns[2].strValue, "title");
    EXPECT_EQ(arrColumns[5].nRefKind, REF_CURRENT);
    // The map's "QTY" is written back as the column's own name.
    EXPECT_EQ(arrColumns[5].strValue, "qty");

    // COLUMNS: every column must be in the map, and the map's "K" decides the keys.
    EXPECT_FALSE(DescribeTable(m_info, SCHEMA_COLUMNS, Owner(), strTable, arrMap, arrColumns, strError));
    EXPECT_EQ(strError, GetErrorText(82, "id"));
    arrMap = {MapEntry("id"),   MapEntry("code", FLAG_KEY, REF_SOURCE, "c"),
              MapEntry("name"), MapEntry("price"),
              MapEntry("d"),    MapEntry("qty")};
    ASSERT_TRUE(DescribeTable(m_info, SCHEMA_COLUMNS, Owner(), strTable, arrMap, arrColumns, strError)) << strError;
    // Under COLUMNS the unique index on id no longer makes a key; only the entry flagged as key
    // does.
    EXPECT_EQ(arrColumns[0].nFlag, FLAG_NONE);
    EXPECT_EQ(arrColumns[1].nFlag, FLAG_KEY);
}

TEST_P(Catalog, FindKeyColumnsTakesEveryUniqueIndex) {
    Exec("create table t2 (a integer, b integer, c integer, d integer)");
    Exec("create unique index t2_a on t2 (a)");
    Exec("create unique index t2_bc on t2 (b, c)");
    Exec("create index t2_d on t2 (d)");
    std::string strTable = "t2", strError;
    std::vector<_FLD_INFO> arrColumns;
    ASSERT_TRUE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, {}, arrColumns, strError)) << strError;
    ASSERT_EQ(arrColumns.size(), 4u);
    // Columns of both unique indexes, a and the pair b and c, are flagged; the plain index on d
    // adds nothing.
    EXPECT_EQ(arrColumns[0].nFlag, FLAG_KEY);
    EXPECT_EQ(arrColumns[1].nFlag, FLAG_KEY);
    EXPECT_EQ(arrColumns[2].nFlag, FLAG_KEY);
    EXPECT_EQ(arrColumns[3].nFlag, FLAG_NONE);

    // A key column missing from the list is reported by name.
    std::vector<_FLD_INFO> arrPart(1);
    arrPart[0].strColumn = "a";
    EXPECT_FALSE(FindKeyColumns(m_info, arrPart, Owner(), "t2", strError));
    // The list holds only a, so b or c is reported; which one comes first is not fixed, and the
    // test accepts either.
    EXPECT_TRUE(strError == GetErrorText(81, "b") || strError == GetErrorText(81, "c")) << strError;
}

TEST_P(Catalog, FindKeyColumnsTakesThePrimaryKeyAlone) {
    // A unique index beside the primary key does not widen the key.
    Exec("create table t3 (code varchar(10) not null, id integer not null, name varchar(10), primary key (id))");
    Exec("create unique index t3_code on t3 (code)");
    std::string strTable = "t3", strError;
    std::vector<_FLD_INFO> arrColumns;
    ASSERT_TRUE(DescribeTable(m_info, SCHEMA_COPY, Owner(), strTable, {}, arrColumns, strError)) << strError;
    ASSERT_EQ(arrColumns.size(), 3u);
    EXPECT_EQ(arrColumns[0].nFlag, FLAG_NONE);
    EXPECT_EQ(arrColumns[1].nFlag, FLAG_KEY);
    EXPECT_EQ(arrColumns[2].nFlag, FLAG_NONE);
}

// A query names its table between quotes where it must ("Lines" with its
// capital, MariaDB's reserved word `lines`): the keys are those of the table
// inside the quotes.
TEST_P(Catalog, FindKeyColumnsOfAQuotedTableName) {
    const std::string q = m_info.traits.strQuote;
    // The quoted name is built from one quote character on each side.
    ASSERT_EQ(q.size(), 1u);
    const std::string strQuoted = q + "Lines" + q;
    Exec("create table " + strQuoted + " (a integer not null, b integer)");
    Exec("create unique index lines_a on " + strQuoted + " (a)");
    std::vector<_FLD_INFO> arrColumns(2);
    arrColumns[0].strColumn = "a";
    arrColumns[1].strColumn = "b";
    std::string strError;
    // The quoted name is passed as written; the quotes are not part of the table's name.
    ASSERT_TRUE(FindKeyColumns(m_info, arrColumns, Owner(), strQuoted, strError)) << strError;
    EXPECT_EQ(arrColumns[0].nFlag, FLAG_KEY);
    EXPECT_EQ(arrColumns[1].nFlag, FLAG_NONE);
}

TEST_P(Catalog, ListTablesNamesTheTablesOnly) {
    Exec("create view orders_v as select id from orders");
    std::vector<std::string> arrTables;
    std::string strError;
    // orders is the only table; the view created just before is not listed.
    ASSERT_TRUE(ListTables(m_info, "", arrTables, strError)) << strError;
    EXPECT_EQ(arrTables, std::vector<std::string>{"orders"});
}

TEST_P(Catalog, DescribeStatementParametersTypesTheMarkers) {
    std::vector<_FLD_INFO> arrSource(2);
    arrSource[0].strColumn = "id";
    arrSource[0].nType = SQL_INTEGER;
    arrSource[1].strColumn = "nm";
    arrSource[1].nType = SQL_VARCHAR;
    arrSource[1].nSize = 40;
    MarkerLists lists;
    lists.pSourceColumns = &arrSource;
    // Each $ reference becomes a ? marker and a parameter typed from the matching source column.
    std::string strSql = "update orders set name=$nm where id=$id(I)", strProc, strError;
    std::vector<_FLD_INFO> arrParams;
    ASSERT_TRUE(ConvertMarkers(strSql, m_info, lists, &arrParams, strProc, strError)) << strError;
    EXPECT_EQ(strSql, "update orders set name=? where id=?");
    ASSERT_TRUE(DescribeStatementParameters(m_info, strSql, strProc, Owner(), arrParams, strError)) << strError;
    ASSERT_EQ(arrParams.size(), 2u);
    // PostgreSQL and MariaDB describe the column behind the marker; SQLite
    // describes every parameter as a long text.
    EXPECT_EQ(arrParams[0].nType, ByDriver(SQL_LONGVARCHAR, SQL_VARCHAR, SQL_VARCHAR));
    // This type comes from the (I) written at the reference, not from the column nm.
    EXPECT_EQ(arrParams[1].nType, SQL_INTEGER);  // written at the reference
    EXPECT_EQ(arrParams[1].value.type, SQL_C_SBIGINT);
    EXPECT_FALSE(arrParams[0].strTypeName.empty());

    // One parameter for two markers fails with error 120.
    arrParams.resize(1);
    EXPECT_FALSE(DescribeStatementParameters(m_info, strSql, strProc, Owner(), arrParams, strError));
    EXPECT_EQ(strError, GetErrorText(120));
}

// Registers the parameterised Catalog tests; the expectations above pick their driver through
// IsPg, IsMaria and ByDriver.
KOLDAR_ON_ALL_DRIVERS(Catalog);

// FindColumn searches strColumn and FindParameter searches strCode, and each returns the index or
// -1. FindFieldBySource searches strValue: with false it finds the REF_SOURCE entry, and with true
// the REF_SUBSOURCE entry, so "q" is found only with true.
TEST(FieldLists, LookupsIgnoreCase) {
    std::vector<_FLD_INFO> arr(3);
    arr[0].strColumn = "Id";
    arr[0].strCode = "Cnt";
    arr[1].strColumn = "Name";
    arr[1].nRefKind = REF_SOURCE;
    arr[1].strValue = "TITLE";
    arr[2].strColumn = "qty";
    arr[2].nRefKind = REF_SUBSOURCE;
    arr[2].strValue = "q";
    EXPECT_EQ(FindColumn(arr, "NAME"), 1);
    EXPECT_EQ(FindColumn(arr, "none"), -1);
    EXPECT_EQ(FindParameter(arr, "cnt"), 0);
    EXPECT_EQ(FindFieldBySource(arr, false, "title"), 1);
    EXPECT_EQ(FindFieldBySource(arr, false, "q"), -1);
    EXPECT_EQ(FindFieldBySource(arr, true, "Q"), 2);
}

}  // namespace
}  // namespace koldar
