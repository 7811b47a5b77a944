/*
 * Tests how statement texts are prepared for ODBC. ConvertMarkers rewrites reference markers in a
 * statement into ? placeholders and records one _FLD_INFO per marker, typed from the column or
 * parameter it names. ConvertMessageMarkers does the same for message texts, with fewer marker
 * kinds. The Build functions make select, update, insert, delete and create-table texts from
 * column lists, and CreateTable runs them against a live database. The marker and create-table
 * tests run per driver through DbTest, whose m_info carries that driver's type list and
 * describe-parameter flag, while the builder and message tests need no connection.
 */
#include <gtest/gtest.h>

#include "db/builders.h"
#include "db/catalog.h"
#include "db/markers.h"
#include "db_fixture.h"
#include "errors/errors.h"

namespace koldar {
namespace {

// Builds a column description for the tests. When no value text is given, the column's own name is
// used, so by default a reference points at a column of the same name.
_FLD_INFO Column(const char* szName, int nType, int nSize = 0, int nDecimals = 0, int32_t nFlag = FLAG_NONE,
                 int32_t nKind = REF_CURRENT, const char* szValue = nullptr) {
    _FLD_INFO f;
    f.strColumn = szName;
    f.nType = nType;
    f.nSize = nSize;
    f.nDecimals = nDecimals;
    f.nFlag = nFlag;
    f.nRefKind = nKind;
    f.strValue = szValue ? szValue : szName;
    return f;
}

// ---- markers, on the real type lists of both drivers --------------------

class Markers : public DbTest {
protected:
    // Returns early when the base fixture already failed fatally, so a test with no connection
    // does not go on to fill the lists. The parameter dept is SQL_CHAR so that an explicit type
    // can be seen replacing it. The source column pic carries type code 77, which the default-type
    // test expects to fail.
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        m_arrParams.resize(2);
        m_arrParams[0].strCode = "dept";
        m_arrParams[0].strColumn = "Отдел";
        m_arrParams[0].nType = SQL_CHAR;
        m_arrParams[1].strCode = "day";
        m_arrParams[1].strColumn = "Day";
        m_arrParams[1].nType = SQL_DATE;
        m_arrSource = {Column("id", SQL_INTEGER), Column("price", SQL_NUMERIC, 10, 2), Column("pic", 77)};
        m_arrDest = {Column("code", SQL_VARCHAR, 12)};
        // MarkerLists holds pointers to the member vectors, not copies. Later edits, such as the
        // change to m_arrParams[1].nType in the default-type test, are therefore seen by the next
        // conversion, and the vectors must outlive every Convert call.
        m_lists.pParameters = &m_arrParams;
        m_lists.pSourceColumns = &m_arrSource;
        m_lists.pDestColumns = &m_arrDest;
    }
    // All conversions write into the same m_arrOut, m_strProc and m_strError. Each call's marker
    // list replaces the previous one, so every check reads only the latest call.
    bool Convert(std::string& strText, const _CONNECT_INFO& info) {
        return ConvertMarkers(strText, info, m_lists, &m_arrOut, m_strProc, m_strError);
    }

    std::vector<_FLD_INFO> m_arrParams, m_arrSource, m_arrDest, m_arrOut;
    MarkerLists m_lists;
    std::string m_strProc, m_strError;
};

// A call statement is wrapped in ODBC escape braces and its procedure name is reported. $id takes
// SQL_INTEGER from source column 0 with nRefIndex 0. :dept(VA,10) overrides the parameter's
// SQL_CHAR with VARCHAR of size 10, and the value keeps the code dept, not the column name.
TEST_P(Markers, CallWithExplicitType) {
    std::string s = "call add_order($id, :dept(VA,10))";
    ASSERT_TRUE(Convert(s, m_info)) << m_strError;
    EXPECT_EQ(s, "{call add_order(?, ?)}");
    EXPECT_EQ(m_strProc, "add_order");
    ASSERT_EQ(m_arrOut.size(), 2u);
    EXPECT_EQ(m_arrOut[0].strColumn, "id");
    EXPECT_EQ(m_arrOut[0].nRefKind, REF_SOURCE);
    EXPECT_EQ(m_arrOut[0].nRefIndex, 0);
    EXPECT_EQ(m_arrOut[1].strValue, "dept");
    EXPECT_EQ(m_arrOut[1].nRefKind, REF_PARAMETER);
    EXPECT_EQ(m_arrOut[1].nType, SQL_VARCHAR);
    EXPECT_EQ(m_arrOut[1].nSize, 10);

    // A call already in braces stays as written, and a call without markers yields an empty marker
    // list.
    s = "{call p}";
    ASSERT_TRUE(Convert(s, m_info)) << m_strError;
    EXPECT_EQ(s, "{call p}");
    EXPECT_EQ(m_strProc, "p");
    EXPECT_TRUE(m_arrOut.empty());
}

// Each case gives an input, the expected text and the marker count. A type in parentheses is
// removed whether it follows directly or after a blank, a blank after $ still makes a marker, and
// a double colon stays a cast before a name, after a marker or inside a triple colon.
TEST_P(Markers, TextCases) {
    struct Case {
        const char* szIn;
        const char* szOut;
        int nParams;
    } cases[] = {
        {"select * from t where a = 'why?' and b=$id", "select * from t where a = 'why' and b=?", 1},
        {"update t set p=$price (N,10,2) where c=#code", "update t set p=? where c=?", 2},
        {"select a from t where a=^abc and b=$ id", "select a from t where a=? and b=?", 2},
        {"select $id(dc,12,3), $price(i)", "select ?, ?", 2},
        {"select $id(va,40)from t", "select ?from t", 1},
        // "::" is a cast, side by side with markers.
        {"select u::text from t where id=$id::int", "select u::text from t where id=?::int", 1},
        {"select :dept::varchar(10), x ::date, $id", "select ?::varchar(10), x ::date, ?", 2},
        {"select $id(i)::text, '1'::int+:day", "select ?::text, '1'::int+?", 2},
        {"select a:::b", "select a:::b", 0},
    };
    // Each case converts a fresh copy of its input. ASSERT stops at the first failure, because the
    // later checks would otherwise read output left from an earlier case.
    for (const Case& c : cases) {
        std::string s = c.szIn;
        ASSERT_TRUE(Convert(s, m_info)) << c.szIn << ": " << m_strError;
        EXPECT_EQ(s, c.szOut);
        EXPECT_EQ(static_cast<int>(m_arrOut.size()), c.nParams) << c.szIn;
        EXPECT_TRUE(m_strProc.empty());
    }
    // The type word is upper-cased again: "(va,40)" reads as VARCHAR(40).
    std::string s = "select $id(va,40)";
    ASSERT_TRUE(Convert(s, m_info));
    EXPECT_EQ(m_arrOut[0].nType, SQL_VARCHAR);
    EXPECT_EQ(m_arrOut[0].nSize, 40);
    // A literal marker keeps its text as the value and gets type 0, since it names no column to
    // take a type from.
    s = "select ^abc";
    ASSERT_TRUE(Convert(s, m_info));
    EXPECT_EQ(m_arrOut[0].nRefKind, REF_LITERAL);
    EXPECT_EQ(m_arrOut[0].strValue, "abc");
    EXPECT_EQ(m_arrOut[0].nType, 0);
}

// A failed conversion must leave the text exactly as it was and set m_strError to the text for the
// given code and detail. For an unknown type word the detail is the word itself. For a malformed
// type list it is the marker's name, and for an unsupported marker character it is the character.
TEST_P(Markers, Failures) {
    struct Case {
        const char* szIn;
        int nCode;
        const char* szDetail;
    } cases[] = {
        {"", 3, ""},
        {"select :nope", 79, "nope"},
        {"select $nope", 83, "nope"},
        {"select ~x", 84, "x"},
        {"select #nope", 86, "nope"},
        {"select !x", 87, "x"},
        {"select &c", 94, "&"},
        {"select @p", 94, "@"},
        {"select $id(VA,10", 32, "id"},
        {"select $id(VA;10)", 32, "id"},
        {"select $id(INT)", 90, "INT"},
        {"select $id(LVB)", 98, "id"},
    };
    for (const Case& c : cases) {
        std::string s = c.szIn;
        // Copied so that clearing the type list for one case leaves m_info whole for the cases
        // after it.
        _CONNECT_INFO info = m_info;
        if (c.nCode == 98) info.arrTypes.clear();  // a data source without a type list
        EXPECT_FALSE(Convert(s, info)) << c.szIn;
        EXPECT_EQ(m_strError, GetErrorText(c.nCode, c.szDetail)) << c.szIn;
        EXPECT_EQ(s, c.szIn) << "the text stays as it was";
    }
}

// With bDescribeParam false the driver cannot report parameter types, so each marker without an
// explicit type takes its column's type, mapped onto the driver's list. For example, price's
// NUMERIC(10,2) keeps size 10 and 2 decimals, :day keeps SQL_DATE, and the literal ^k stays at
// type 0.
TEST_P(Markers, DefTypeRuleWhereTheDriverCannotDescribe) {
    _CONNECT_INFO info = m_info;
    info.bDescribeParam = false;
    std::string s = "update t set p=$price where d=:day and x=^k";
    ASSERT_TRUE(Convert(s, info)) << m_strError;
    ASSERT_EQ(m_arrOut.size(), 3u);
    int nMapped = 0;
    ASSERT_TRUE(MapToSupportedType(info.arrTypes, SQL_NUMERIC, nMapped));
    EXPECT_EQ(m_arrOut[0].nType, nMapped);  // NUMERIC itself on PostgreSQL, DOUBLE on SQLite
    EXPECT_EQ(m_arrOut[0].nType, ByDriver(SQL_DOUBLE, SQL_NUMERIC, SQL_NUMERIC));
    EXPECT_EQ(m_arrOut[0].nSize, 10);
    EXPECT_EQ(m_arrOut[0].nDecimals, 2);
    EXPECT_EQ(m_arrOut[1].nType, SQL_DATE);
    EXPECT_EQ(m_arrOut[2].nType, 0);

    // pic's type 77 fails with code 99 and the column name. Setting the day parameter to 77
    // through the shared pointer fails with 98, and the detail is its column Day, not its code
    // day.
    s = "select $pic";
    EXPECT_FALSE(Convert(s, info));
    EXPECT_EQ(m_strError, GetErrorText(99, "pic"));
    m_arrParams[1].nType = 77;
    s = "select :day";
    EXPECT_FALSE(Convert(s, info));
    EXPECT_EQ(m_strError, GetErrorText(98, "Day"));

    // With bDefType off, a marker with no explicit type fails with 107 when the driver cannot
    // describe parameters. An explicit type, or a driver that can describe them (m_info), still
    // succeeds, and in the latter case the type is left at 0 for the driver to supply.
    m_lists.bDefType = false;
    s = "select $id";
    EXPECT_FALSE(Convert(s, info));
    EXPECT_EQ(m_strError, GetErrorText(107, "id"));
    s = "select $id(I)";  // an explicit type needs no default
    EXPECT_TRUE(Convert(s, info)) << m_strError;
    // A driver that describes parameters needs no default either.
    s = "select $id";
    EXPECT_TRUE(Convert(s, m_info)) << m_strError;
    EXPECT_EQ(m_arrOut[0].nType, 0);
}

KOLDAR_ON_ALL_DRIVERS(Markers);

// A doubled colon before a marker leaves one literal colon and a doubled percent sign leaves one.
// The parameter marker :who gets a SQL_C_CHAR buffer of length 255, because a message has no
// column type to size it by.
TEST(MessageMarkers, Cases) {
    std::vector<_FLD_INFO> arrParams;
    std::string strError, s = "Order ::$id, ~line from :who 100%%?";
    ASSERT_TRUE(ConvertMessageMarkers(s, arrParams, strError)) << strError;
    EXPECT_EQ(s, "Order :?, ? from ? 100%");
    ASSERT_EQ(arrParams.size(), 3u);
    EXPECT_EQ(arrParams[0].strColumn, "id");
    EXPECT_EQ(arrParams[0].nRefKind, REF_SOURCE);
    EXPECT_EQ(arrParams[1].nRefKind, REF_SUBSOURCE);
    EXPECT_EQ(arrParams[2].nRefKind, REF_PARAMETER);
    EXPECT_EQ(arrParams[2].value.type, SQL_C_CHAR);
    EXPECT_EQ(arrParams[2].value.length, 255u);
    // A colon with the next reference after it, or with nothing, is text.
    s = "Товар $код: $наименование, итого:";
    // The marker list is replaced, not appended to, so two entries remain after the earlier three.
    ASSERT_TRUE(ConvertMessageMarkers(s, arrParams, strError)) << strError;
    EXPECT_EQ(s, "Товар ?: ?, итого:");
    ASSERT_EQ(arrParams.size(), 2u);
    EXPECT_EQ(arrParams[0].strColumn, "код");
    EXPECT_EQ(arrParams[1].strColumn, "наименование");
    EXPECT_EQ(arrParams[1].nRefKind, REF_SOURCE);
    // In messages only $, ~ and : are markers. Each other marker character, and a percent sign
    // followed by a letter, fails with 94, and the detail is the character at index 2 of each
    // input.
    for (const char* szBad : {"a #b", "a %f", "x ^y", "x @p", "x !q", "x &c"}) {
        s = szBad;
        EXPECT_FALSE(ConvertMessageMarkers(s, arrParams, strError)) << szBad;
        EXPECT_EQ(strError, GetErrorText(94, std::string(1, szBad[2]))) << szBad;
    }
}

// ---- builders -------------------------------------------------------------

TEST(Builders, SelectTexts) {
    // BuildSelect lowers the table and column names. With keys requested, it adds a where clause
    // comparing each key column with a typed marker built from its reference kind and value, e.g.
    // ID as REF_SOURCE id with SQL_INTEGER gives id=$id(i).
    std::vector<_FLD_INFO> cols{Column("ID", SQL_INTEGER, 0, 0, FLAG_KEY, REF_SOURCE, "id"),
                                Column("Name", SQL_VARCHAR, 40)};
    std::string strSql, strError;
    ASSERT_TRUE(BuildSelect(cols, "Orders", "", true, strSql, strError));
    EXPECT_EQ(strSql, "select id,name from orders where id=$id(i)");
    // With keys off, a given condition becomes the where clause, lowered, and an empty condition
    // leaves no where clause at all.
    ASSERT_TRUE(BuildSelect(cols, "orders", "Qty > 0", false, strSql, strError));
    EXPECT_EQ(strSql, "select id,name from orders where qty > 0");
    ASSERT_TRUE(BuildSelect(cols, "orders", "", false, strSql, strError));
    EXPECT_EQ(strSql, "select id,name from orders");
    // A literal keeps its case (lowered, the condition would choose other
    // rows); so does a quoted name; the rest is lowered.
    for (const auto& [szCondition, szWhere] : std::vector<std::pair<const char*, const char*>>{
             {"Region = 'MSK'", "region = 'MSK'"},
             {"Name <> 'It''s Ok' AND Qty > 0", "name <> 'It''s Ok' and qty > 0"},
             {"\"Code\" = 'A' OR Code = 'B'", "\"Code\" = 'A' or code = 'B'"},
             {"Note = 'a \"Q\" b'", "note = 'a \"Q\" b'"},
         }) {
        DataSourceTraits traits;
        traits.strQuote = "\"";
        traits.bQuoteCapitals = false;  // the columns' names as they stand
        ASSERT_TRUE(BuildSelect(cols, "orders", szCondition, false, strSql, strError, &traits));
        EXPECT_EQ(strSql, std::string("select id,name from orders where ") + szWhere);
    }
    // Without the data source's quote character only the literals are kept.
    ASSERT_TRUE(BuildSelect(cols, "orders", "\"Code\" = 'A''B'", false, strSql, strError));
    EXPECT_EQ(strSql, "select id,name from orders where \"code\" = 'A''B'");

    // Each reference kind yields its marker character and each type its short word: va with size
    // for VARCHAR, dc with size and decimals for DECIMAL, f for FLOAT, a for CHAR, ts for
    // timestamp code 93 and bt for BIT. The marker name is the value lowered (P1 gives p1), except
    // for a literal, which uses the column name (c, not x).
    struct Case {
        _FLD_INFO key;
        const char* szCondition;
    } cases[] = {
        {Column("name", SQL_VARCHAR, 40, 0, FLAG_KEY, REF_CURRENT, "Name"), "name=$name(va,40)"},
        {Column("p", SQL_DECIMAL, 10, 2, FLAG_KEY, REF_PARAMETER, "P1"), "p=:p1(dc,10,2)"},
        {Column("f", SQL_FLOAT, 15, 0, FLAG_KEY, REF_SUBSOURCE, "f"), "f=~f(f,15)"},
        {Column("c", SQL_CHAR, 3, 0, FLAG_KEY, REF_LITERAL, "x"), "c=^c(a,3)"},
        {Column("t", 93, 0, 0, FLAG_KEY, REF_DEST, "t"), "t=#t(ts)"},
        {Column("b", SQL_BIT, 0, 0, FLAG_KEY, REF_SUBDEST, "b"), "b=!b(bt)"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(BuildSelect({c.key, Column("v", SQL_INTEGER)}, "t", "", true, strSql, strError));
        EXPECT_EQ(strSql, std::string("select ") + c.key.strColumn + ",v from t where " + c.szCondition);
    }
    // Two key columns are joined with and, in the order they are listed.
    ASSERT_TRUE(BuildSelect({cases[0].key, cases[1].key}, "t", "", true, strSql, strError));
    EXPECT_EQ(strSql, "select name,p from t where name=$name(va,40) and p=:p1(dc,10,2)");

    // An empty table name fails with 4, an empty column list with 108, and a key clause with no
    // key column with 5.
    EXPECT_FALSE(BuildSelect(cols, "", "", false, strSql, strError));
    EXPECT_EQ(strError, GetErrorText(4));
    EXPECT_FALSE(BuildSelect({}, "t", "", false, strSql, strError));
    EXPECT_EQ(strError, GetErrorText(108));
    EXPECT_FALSE(BuildSelect({Column("a", SQL_INTEGER)}, "t", "", true, strSql, strError));
    EXPECT_EQ(strError, GetErrorText(5));
}

// BuildUpdate sets each column that is neither a key nor FLAG_NOUPDATE and compares the keys in
// the where clause. Each parameter's nParamIndex is its column's index in cols, so name maps to 1,
// qty to 3 and the key id to 0. The VARCHAR(40) buffer is 41 long, one over its size.
TEST(Builders, RowStatementTexts) {
    std::vector<_FLD_INFO> cols{Column("ID", SQL_INTEGER, 0, 0, FLAG_KEY), Column("name", SQL_VARCHAR, 40),
                                Column("stamp", SQL_TIMESTAMP, 0, 0, FLAG_NOUPDATE), Column("qty", SQL_INTEGER)};
    std::string strSql, strError;
    std::vector<_FLD_INFO> arrParams;
    ASSERT_TRUE(BuildUpdate("Orders", cols, false, strSql, arrParams, strError));
    EXPECT_EQ(strSql, "update orders set name=?,qty=? where id=?");
    ASSERT_EQ(arrParams.size(), 3u);
    EXPECT_EQ(arrParams[0].nParamIndex, 1);
    EXPECT_EQ(arrParams[1].nParamIndex, 3);
    EXPECT_EQ(arrParams[2].nParamIndex, 0);
    EXPECT_EQ(arrParams[2].nParamKind, REF_DEST);
    EXPECT_EQ(arrParams[0].value.length, 41u);

    // With its flag true, the insert takes every column, including the FLAG_NOUPDATE stamp. The
    // stamp's parameter is REF_SUBDEST with a SQL_C_TIMESTAMP buffer.
    ASSERT_TRUE(BuildInsert("orders", cols, true, strSql, arrParams, strError));
    EXPECT_EQ(strSql, "insert into orders (id,name,stamp,qty) values (?,?,?,?)");
    ASSERT_EQ(arrParams.size(), 4u);
    EXPECT_EQ(arrParams[2].nParamKind, REF_SUBDEST);
    EXPECT_EQ(arrParams[2].value.type, SQL_C_TIMESTAMP);

    ASSERT_TRUE(BuildDelete("orders", cols, false, strSql, arrParams, strError));
    EXPECT_EQ(strSql, "delete from orders where id=?");
    EXPECT_EQ(arrParams.size(), 1u);

    // An update with nothing left to set fails with 7 and returns no parameters. A missing key
    // fails both update and delete with 5, and an empty table name fails insert with 4.
    std::vector<_FLD_INFO> allKeysOrN{Column("a", SQL_INTEGER, 0, 0, FLAG_KEY),
                                      Column("b", SQL_INTEGER, 0, 0, FLAG_NOUPDATE)};
    EXPECT_FALSE(BuildUpdate("t", allKeysOrN, false, strSql, arrParams, strError));
    EXPECT_EQ(strError, GetErrorText(7));
    EXPECT_TRUE(arrParams.empty());
    std::vector<_FLD_INFO> noKey{Column("a", SQL_INTEGER)};
    EXPECT_FALSE(BuildUpdate("t", noKey, false, strSql, arrParams, strError));
    EXPECT_EQ(strError, GetErrorText(5));
    EXPECT_FALSE(BuildDelete("t", noKey, false, strSql, arrParams, strError));
    EXPECT_EQ(strError, GetErrorText(5));
    EXPECT_FALSE(BuildInsert("", noKey, false, strSql, arrParams, strError));
    EXPECT_EQ(strError, GetErrorText(4));
}

// ---- create table, on both drivers ------------------------------------------

using CreateTables = DbTest;

// BuildCreateTable returns the texts without running them and lowers the table name in place. The
// key column becomes not null and gets a unique index named table_pk. Expected texts are listed in
// ByDriver's order: SQLite, PostgreSQL, MariaDB. On SQLite the NUMERIC price becomes double.
TEST_P(CreateTables, ColumnsSchemaTextsAndResult) {
    std::vector<_FLD_INFO> arrMap{Column("ID", SQL_INTEGER, 0, 0, FLAG_KEY, REF_SOURCE, "id"),
                                  Column("name", SQL_VARCHAR, 40, 0, FLAG_NONE, REF_SOURCE, "n"),
                                  Column("price", SQL_NUMERIC, 10, 2, FLAG_NONE, REF_SOURCE, "p")};
    std::string strTable = "Orders", strError;
    std::vector<_FLD_INFO> arrDest;
    CreateTableTexts texts;
    ASSERT_TRUE(BuildCreateTable(m_info, SCHEMA_COLUMNS, arrMap, {}, strTable, arrDest, texts, strError)) << strError;
    EXPECT_EQ(strTable, "orders");
    EXPECT_EQ(texts.strDrop, "drop table orders");
    // Column names in lower case where the database folds them (PostgreSQL),
    // else as written, quoted as the statements name them.
    EXPECT_EQ(texts.strCreate, ByDriver<std::string>(
                                   "create table orders (\"ID\" integer not null,name varchar(40),price double)",
                                   "create table orders (id int4 not null,name varchar(40),price numeric(10,2))",
                                   "create table orders (`ID` INTEGER not null,name VARCHAR(40),price NUMERIC(10,2))"));
    EXPECT_EQ(texts.strIndex, ByDriver<std::string>("create unique index orders_pk on orders (\"ID\")",
                                                    "create unique index orders_pk on orders (id)",
                                                    "create unique index orders_pk on orders (`ID`)"));

    // The create is run twice, and the second run succeeds over the existing table. Read back
    // under the user's schema, the table has three columns, the first flagged as key and the
    // varchar still sized 40.
    ASSERT_TRUE(CreateTable(m_info, SCHEMA_COLUMNS, arrMap, {}, strTable, arrDest, strError)) << strError;
    // Created again over the existing table: the drop makes room.
    ASSERT_TRUE(CreateTable(m_info, SCHEMA_COLUMNS, arrMap, {}, strTable, arrDest, strError)) << strError;
    std::vector<_FLD_INFO> arrFound;
    ASSERT_TRUE(DescribeTable(m_info, SCHEMA_COPY, m_info.strUserName, strTable, {}, arrFound, strError)) << strError;
    ASSERT_EQ(arrFound.size(), 3u);
    EXPECT_EQ(arrFound[0].nFlag, FLAG_KEY);
    EXPECT_EQ(arrFound[1].nSize, 40);

    // A field-map entry without a type cannot be created.
    arrMap.push_back(Column("untyped", 0));
    EXPECT_FALSE(CreateTable(m_info, SCHEMA_COLUMNS, arrMap, {}, strTable, arrDest, strError));
    EXPECT_EQ(strError, GetErrorText(99, "untyped"));
}

// With SCHEMA_COPY the table takes the source columns and the map adjusts them. name replaces
// title and takes its type. The qty entry, a literal with an empty value, becomes REF_CURRENT
// referring to qty with FLAG_NOUPDATE kept. id, absent from the map, is copied as it is.
TEST_P(CreateTables, CopySchemaAppliesTheFieldMap) {
    std::vector<_FLD_INFO> arrSource{Column("id", SQL_INTEGER, 0, 0, FLAG_KEY), Column("title", SQL_VARCHAR, 20),
                                     Column("qty", SQL_SMALLINT)};
    std::vector<_FLD_INFO> arrMap{Column("name", 0, 0, 0, FLAG_NONE, REF_CURRENT, "title"),
                                  Column("qty", 0, 0, 0, FLAG_NOUPDATE, REF_LITERAL, "")};
    std::string strTable = "t", strError;
    std::vector<_FLD_INFO> arrDest;
    ASSERT_TRUE(CreateTable(m_info, SCHEMA_COPY, arrMap, arrSource, strTable, arrDest, strError)) << strError;
    ASSERT_EQ(arrDest.size(), 3u);
    EXPECT_EQ(arrDest[1].strColumn, "name");
    EXPECT_EQ(arrDest[1].strValue, "title");
    EXPECT_EQ(arrDest[2].nFlag, FLAG_NOUPDATE);
    EXPECT_EQ(arrDest[2].nRefKind, REF_CURRENT);
    EXPECT_EQ(arrDest[2].strValue, "qty");
    Exec("insert into t (id, name, qty) values (1, 'x', 2)");

    // Each bad map entry fails with the code and detail shown, before any drop. The row inserted
    // above is still there afterwards, which shows the existing table was left alone.
    struct Case {
        _FLD_INFO entry;
        int nCode;
        const char* szDetail;
    } cases[] = {
        {Column("x", 0, 0, 0, FLAG_NONE, REF_CURRENT, "missing"), 83, "missing"},
        {Column("x", 0, 0, 0, FLAG_NONE, REF_CURRENT, "id"), 113, "id"},
        {Column("qty", 0, 0, 0, FLAG_NONE, REF_CURRENT, "title"), 114, "qty"},
        {Column("nope", 0, 0, 0, FLAG_NONE, REF_SOURCE, "a"), 86, "nope"},
        {Column("ID", 0, 0, 0, FLAG_NONE, REF_SOURCE, "a"), 112, "ID"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CreateTable(m_info, SCHEMA_COPY, {c.entry}, arrSource, strTable, arrDest, strError));
        EXPECT_EQ(strError, GetErrorText(c.nCode, c.szDetail));
    }
    EXPECT_EQ(Query("select count(*) from t"), "1") << "a refused table is not dropped";

    // With SCHEMA_COPY, a source with no key column fails with 5 and an empty source with 108.
    std::vector<_FLD_INFO> noKey{Column("a", SQL_INTEGER)};
    EXPECT_FALSE(CreateTable(m_info, SCHEMA_COPY, {}, noKey, strTable, arrDest, strError));
    EXPECT_EQ(strError, GetErrorText(5));
    EXPECT_FALSE(CreateTable(m_info, SCHEMA_COPY, {}, {}, strTable, arrDest, strError));
    EXPECT_EQ(strError, GetErrorText(108));
}

// Two columns with one name make the database refuse the create. The error must begin with the
// text for code 40 and carry the driver's own message after it.
TEST_P(CreateTables, FailingCreateCarriesTheDriverText) {
    std::vector<_FLD_INFO> arrMap{Column("id", SQL_INTEGER, 0, 0, FLAG_KEY), Column("id", SQL_INTEGER)};
    std::string strTable = "dup", strError;
    std::vector<_FLD_INFO> arrDest;
    EXPECT_FALSE(CreateTable(m_info, SCHEMA_COLUMNS, arrMap, {}, strTable, arrDest, strError));
    const std::string strPrefix = GetErrorText(40, "");
    EXPECT_EQ(strError.rfind(strPrefix, 0), 0u) << strError;
    EXPECT_GT(strError.size(), strPrefix.size());
}

// A created table keeps what the values hold: fractions of a second (MariaDB's
// datetime and time keep whole seconds unless told a precision) and long
// texts and binaries of more than 16 MB (its "long varbinary" is a mediumblob).
TEST_P(CreateTables, CreatedColumnsKeepFractionsAndLongValues) {
    // On MariaDB, timestamp and time get precision 6 and the long types become LONGTEXT and
    // LONGBLOB. Six fractional digits are then written and must read back unchanged.
    std::vector<_FLD_INFO> arrMap{Column("id", SQL_INTEGER, 0, 0, FLAG_KEY, REF_SOURCE, "id"),
                                  Column("ts", SQL_TIMESTAMP, 0, 0, FLAG_NONE, REF_SOURCE, "ts"),
                                  Column("tm", SQL_TIME, 0, 0, FLAG_NONE, REF_SOURCE, "tm"),
                                  Column("txt", SQL_LONGVARCHAR, 0, 0, FLAG_NONE, REF_SOURCE, "txt"),
                                  Column("bin", SQL_LONGVARBINARY, 0, 0, FLAG_NONE, REF_SOURCE, "bin")};
    std::string strTable = "kept", strError;
    std::vector<_FLD_INFO> arrDest;
    CreateTableTexts texts;
    ASSERT_TRUE(BuildCreateTable(m_info, SCHEMA_COLUMNS, arrMap, {}, strTable, arrDest, texts, strError)) << strError;
    if (IsMaria()) {
        EXPECT_EQ(texts.strCreate,
                  "create table kept (id INTEGER not null,ts DATETIME(6),tm TIME(6),txt LONGTEXT,bin LONGBLOB)");
    }
    ASSERT_TRUE(CreateTable(m_info, SCHEMA_COLUMNS, arrMap, {}, strTable, arrDest, strError)) << strError;
    Exec("insert into kept (id, ts, tm) values (1, '2024-05-06 07:08:09.123456', '10:11:12.654321')");
    EXPECT_NE(Query("select ts from kept").find("09.123456"), std::string::npos) << Query("select ts from kept");
    if (!IsPg()) {  // PostgreSQL's ODBC driver gives times to the second
        EXPECT_NE(Query("select tm from kept").find("12.654321"), std::string::npos) << Query("select tm from kept");
    }
}

KOLDAR_ON_ALL_DRIVERS(CreateTables);

}  // namespace
}  // namespace koldar
