/*
 * Round-trips values through the ODBC binding layer on each driver the DbTest fixture provides,
 * using a table t keyed on column k. A test describes t as a job would, builds insert, update,
 * delete or select statements and converts source values into parameter values. It then binds
 * parameters and columns, executes, fetches with ReadFetchedRow and compares the results. The
 * cases cover every column type at its limits, 1 MB long text and binary, NULL and empty values,
 * prepared statements reused across runs, key selects written with markers, and column bindings
 * kept or renewed between lookups.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <functional>

#include "db/binding.h"
#include "db/builders.h"
#include "db/catalog.h"
#include "db_fixture.h"
#include "errors/errors.h"

namespace koldar {
namespace {

// The helpers share table t and the fixture's connection m_conn and connection info m_info. Each
// test creates t afresh before calling them.
class Binding : public DbTest {
protected:
    // Describes table t (key column k) as a job would.
    std::vector<_FLD_INFO> DescribeT() {
        std::string strTable = "t", strError;
        std::vector<_FLD_INFO> arrColumns;
        EXPECT_TRUE(DescribeTable(m_info, SCHEMA_COPY, m_info.strUserName, strTable, {}, arrColumns, strError))
            << strError;
        return arrColumns;
    }

    // Inserts one row: parameter values come from the source values by
    // Convert, as the engine fills them.
    // bNullLong: the long parameters are then NULL (a NULL source column).
    void InsertRow(const std::vector<_FLD_INFO>& arrColumns, const std::vector<CDataValue>& arrSource,
                   bool bNullLong = false) {
        std::string strSql, strError;
        std::vector<_FLD_INFO> arrParams;
        // BuildInsert yields one parameter per described column in column order. That is why
        // arrSource[i] must hold the value for arrParams[i]. A Convert result of 1 is what the
        // test treats as success.
        ASSERT_TRUE(BuildInsert("t", arrColumns, false, strSql, arrParams, strError)) << strError;
        for (size_t i = 0; i < arrParams.size(); ++i)
            ASSERT_EQ(arrParams[i].value.Convert(arrSource[i]), 1) << arrParams[i].strColumn;
        // Only the long parameters are nulled, and only after conversion, so the other columns,
        // the key among them, still carry their values.
        if (bNullLong)
            for (_FLD_INFO& p : arrParams)
                if (p.value.isLong) p.value.SetNull();
        CStmtHandle hStmt;
        ASSERT_TRUE(AllocStatement(m_conn.Handle(), hStmt, strError));
        ASSERT_TRUE(BindParameters(m_info, hStmt.Get(), arrParams, strError)) << strError;
        SQLRETURN nRet = ExecuteBound(hStmt.Get(), arrParams, &strSql, strError);
        ASSERT_TRUE(SQL_SUCCEEDED(nRet)) << strSql << ": " << strError;
    }

    // Reads the rows of t ordered by k into copies of the column list.
    std::vector<std::vector<_FLD_INFO>> ReadRows(std::vector<_FLD_INFO> arrColumns) {
        std::vector<std::vector<_FLD_INFO>> rows;
        std::string strSql, strError;
        EXPECT_TRUE(BuildSelect(arrColumns, "t", "", false, strSql, strError)) << strError;
        // Ordering by k makes row index r match the r-th smallest key.
        strSql += " order by k";
        CStmtHandle hStmt;
        EXPECT_TRUE(AllocStatement(m_conn.Handle(), hStmt, strError));
        EXPECT_TRUE(BindColumns(m_info, hStmt.Get(), arrColumns, strError)) << strError;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(hStmt.Get(), reinterpret_cast<SQLCHAR*>(strSql.data()), SQL_NTS)));
        while (SQL_SUCCEEDED(SQLFetch(hStmt.Get()))) {
            EXPECT_TRUE(ReadFetchedRow(m_info, hStmt.Get(), arrColumns, strError)) << strError;
            // A copy is stored after each fetch because the next fetch reads into the same
            // arrColumns values.
            rows.push_back(arrColumns);
        }
        // After Reset(true) the handle is expected to be empty, as the next check requires.
        hStmt.Reset(true);
        EXPECT_FALSE(hStmt);
        return rows;
    }
};

CDataValue Text(const std::string& s) {
    CDataValue v;
    v.SetText(s.c_str());
    return v;
}
CDataValue Long(int n) {
    CDataValue v;
    v.SetLong(n);
    return v;
}

// szSqliteDdl is used on SQLite, and szPgDdl on PostgreSQL and MariaDB. A null declaration skips
// the case on that driver.
struct TypeCase {
    const char* szName;
    const char* szSqliteDdl;  // null: not on this driver
    const char* szPgDdl;
    std::function<CDataValue(int)> value;  // value of row 0 and row 1 (the limits)
};

CDataValue Date(short y, unsigned short m, unsigned short d) {
    CDataValue v;
    v.SetDate(DATE_STRUCT{y, m, d});
    return v;
}
CDataValue Timestamp(short y, unsigned short mo, unsigned short d, unsigned short h, unsigned short mi,
                     unsigned short s) {
    CDataValue v;
    v.SetTimestamp(TIMESTAMP_STRUCT{y, mo, d, h, mi, s, 0});
    return v;
}

// Row 0 and row 1 hold the two ends of each type, for example SHRT_MIN and SHRT_MAX for smallint.
// Text cases pair non-ASCII text with a value of the full declared length.
const TypeCase kTypeCases[] = {
    {"char", "char(5)", "char(5)", [](int r) { return Text(r ? "zzzzz" : "AbC12"); }},
    {"varchar", "varchar(40)", "varchar(40)",
     [](int r) { return Text(r ? std::string(40, 'x') : std::string("Привет, Ёжик")); }},
    {"smallint", "smallint", "smallint",
     [](int r) {
         CDataValue v;
         v.SetShort(r ? SHRT_MAX : SHRT_MIN);
         return v;
     }},
    {"integer", "integer", "integer", [](int r) { return Long(r ? INT_MAX : INT_MIN); }},
    {"bigint", "bigint", "bigint",
     [](int r) {
         CDataValue v;
         v.SetBigint(r ? LLONG_MAX : LLONG_MIN);
         return v;
     }},
    {"numeric", "numeric(10,2)", "numeric(10,2)",
     [](int r) {
         CDataValue v;
         v.SetDouble(r ? 99999999.99 : -12345.67);
         return v;
     }},
    {"wide numeric", nullptr, "numeric(30,10)",
     [](int r) {
         CDataValue v;
         v.SetDecimal(r ? "99999999999999999999.9999999999" : "-12345678901234567890.0123456789");
         return v;
     }},
    // The SQLite driver carries floating values as text of 15 digits.
    {"real", "real", "real",
     [](int r) {
         CDataValue v;
         v.SetFloat(r ? 1.5e10f : -0.15625f);
         return v;
     }},
    {"double", "double", "double precision",
     [](int r) {
         CDataValue v;
         v.SetDouble(r ? 1.23456789012345e300 : -2.5e-300);
         return v;
     }},
    {"bit", "bit", "boolean",
     [](int r) {
         CDataValue v;
         v.SetBit(r);
         return v;
     }},
    {"tinyint", "tinyint", nullptr,
     [](int r) {
         CDataValue v;
         v.SetByte(static_cast<char>(r ? 127 : -128));
         return v;
     }},
    {"date", "date", "date", [](int r) { return r ? Date(9999, 12, 31) : Date(1900, 1, 1); }},
    {"time", "time", "time",
     [](int r) {
         CDataValue v;
         v.SetTime(r ? TIME_STRUCT{23, 59, 59} : TIME_STRUCT{0, 0, 0});
         return v;
     }},
    {"timestamp", "timestamp", "timestamp",
     [](int r) { return r ? Timestamp(9999, 12, 31, 23, 59, 59) : Timestamp(1900, 1, 1, 0, 0, 0); }},
};

TEST_P(Binding, EveryTypeRoundTripsAtItsLimits) {
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.szName);
        // MariaDB takes PostgreSQL's declarations, but for its timestamp,
        // which holds only 1970 to 2038: its datetime is the same type.
        const char* szDdl = IsMaria() && c.szPgDdl && std::string(c.szPgDdl) == "timestamp" ? "datetime"
                            : IsMaria() || IsPg()                                           ? c.szPgDdl
                                                                                            : c.szSqliteDdl;
        if (!szDdl) continue;
        // The table is recreated for each case because each case declares a different type for v.
        Exec("drop table if exists t");
        Exec(std::string("create table t (k integer not null, v ") + szDdl + ")");
        Exec("create unique index t_k on t (k)");
        std::vector<_FLD_INFO> arrColumns = DescribeT();
        ASSERT_EQ(arrColumns.size(), 2u);
        for (int r = 0; r < 2; ++r) InsertRow(arrColumns, {Long(r), c.value(r)});
        auto rows = ReadRows(arrColumns);
        ASSERT_EQ(rows.size(), 2u);
        for (int r = 0; r < 2; ++r) {
            CDataValue expected;
            // The expected value is the source converted into a value prepared for the described
            // column. Any change the column type makes, such as scale or precision, is then
            // applied to both sides alike.
            expected.PrepareForSqlType(arrColumns[1].nType, arrColumns[1].nSize, true);
            ASSERT_EQ(expected.Convert(c.value(r)), 1);
            const CDataValue& got = rows[static_cast<size_t>(r)][1].value;
            // Seconds and fraction are printed on failure because ToText of a timestamp shows only
            // minutes.
            EXPECT_TRUE(got.IsEqual(expected))
                << "row " << r << ": got " << got.ToText() << ", expected " << expected.ToText() << " (column type "
                << arrColumns[1].nType << ", seconds " << got.GetTimestamp().second << "."
                << got.GetTimestamp().fraction << ")";
        }
    }
}

TEST_P(Binding, LongValuesOfOneMegabyteRoundTrip) {
    // MariaDB's text holds 64 KB: its longtext is the long text.
    Exec(std::string("create table t (k integer not null, txt ") + (IsMaria() ? "longtext" : "text") + ", bin " +
         ByDriver<std::string>("longvarbinary", "bytea", "longblob") + ")");
    Exec("create unique index t_k on t (k)");
    std::vector<_FLD_INFO> arrColumns = DescribeT();
    ASSERT_EQ(arrColumns.size(), 3u);
    ASSERT_EQ(arrColumns[1].nType, SQL_LONGVARCHAR);
    ASSERT_EQ(arrColumns[2].nType, SQL_LONGVARBINARY);

    // 1 << 20 is 1,048,576 characters. The text cycles a to z.
    std::string strText(1 << 20, ' ');
    std::string strBytes(1 << 20, '\0');
    for (size_t i = 0; i < strText.size(); ++i) {
        strText[i] = static_cast<char>('a' + i % 26);
        // 7 is odd, so i*7+3 taken mod 256 reaches every byte value within each run of 256
        // indices. For example, i = 219 gives 1536, which is 0 mod 256.
        strBytes[i] = static_cast<char>((i * 7 + 3) & 0xff);  // every byte value, zeros included
    }
    CDataValue text = Text(strText), bin;
    bin.SetBinary(strBytes.data(), static_cast<long>(strBytes.size()));
    CDataValue emptyBin;
    emptyBin.SetBinary("", 0);
    InsertRow(arrColumns, {Long(1), text, bin});
    // The true flag sends NULL for both long columns while k = 2 keeps its value.
    InsertRow(arrColumns, {Long(2), text, bin}, true);     // NULL long values are sent as NULL
    InsertRow(arrColumns, {Long(3), Text(""), emptyBin});  // empty values are empty, not NULL

    // Each of these four conditions must match exactly one of the three rows, which tells NULL (k
    // 2) apart from empty (k 3).
    EXPECT_EQ(Query("select count(*) from t where txt is null"), "1");
    EXPECT_EQ(Query("select count(*) from t where bin is null"), "1");
    EXPECT_EQ(Query("select count(*) from t where txt = ''"), "1");
    EXPECT_EQ(Query("select count(*) from t where length(bin) = 0"), "1");

    auto rows = ReadRows(arrColumns);
    ASSERT_EQ(rows.size(), 3u);
    const CDataValue& gotText = rows[0][1].value;
    // Long text is read back as SQL_C_CHAR marked long, not as a separate type.
    ASSERT_EQ(gotText.type, SQL_C_CHAR);
    EXPECT_EQ(gotText.isLong, 1);
    EXPECT_TRUE(std::string(gotText.GetText()) == strText);
    const CDataValue& gotBin = rows[0][2].value;
    ASSERT_EQ(gotBin.type, SQL_C_BINARY);
    ASSERT_EQ(gotBin.length, strBytes.size());
    // The buffer is compared with memcmp because the bytes contain zeros, which a C string compare
    // would stop at.
    EXPECT_EQ(std::memcmp(gotBin.GetBuffer(), strBytes.data(), strBytes.size()), 0);
    // NULL long columns read back as NULL, empty ones as empty values.
    EXPECT_TRUE(rows[1][1].value.IsNull());
    EXPECT_TRUE(rows[1][2].value.IsNull());
    EXPECT_FALSE(rows[2][1].value.IsNull());
    EXPECT_FALSE(rows[2][2].value.IsNull());
    EXPECT_EQ(rows[2][2].value.length, 0u);
}

TEST_P(Binding, NullColumnsReadAsNull) {
    Exec("create table t (k integer not null, n integer, s varchar(10), d date, ts timestamp)");
    Exec("create unique index t_k on t (k)");
    Exec("insert into t (k, n, s, d, ts) values (1, 5, 'full', '2011-03-05', '2011-03-05 14:07:09')");
    Exec("insert into t (k) values (2)");
    std::vector<_FLD_INFO> arrColumns = DescribeT();
    auto rows = ReadRows(arrColumns);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].value.AsInt(), 5);
    // Dates format as day.month.year, and timestamps as day.month.year hours:minutes with the
    // seconds left off.
    EXPECT_EQ(rows[0][3].value.ToText(), "05.03.2011");
    EXPECT_EQ(rows[0][4].value.ToText(), "05.03.2011 14:07");
    // The second row reads as NULL, not as the first row's values nor as
    // made-up empty ones (0, 1970-01-01); the first row's values are no NULL.
    for (size_t c = 1; c < 5; ++c) {
        EXPECT_FALSE(rows[0][c].value.IsNull()) << c;
        EXPECT_TRUE(rows[1][c].value.IsNull()) << c;
        EXPECT_EQ(rows[1][c].value.ToText(), "") << c;
    }
    // Written back, NULL stays NULL.
    Exec("delete from t");
    // The NULL values read back serve as the source, so Convert must carry NULL over into the
    // parameters.
    InsertRow(arrColumns, {Long(3), rows[1][1].value, rows[1][2].value, rows[1][3].value, rows[1][4].value});
    EXPECT_EQ(Query("select count(*) from t where n is null and s is null and d is null and ts is null"), "1");
}

TEST_P(Binding, PreparedRowStatementsRunManyTimes) {
    Exec("create table t (k integer not null, name varchar(20), note text)");
    Exec("create unique index t_k on t (k)");
    std::vector<_FLD_INFO> arrColumns = DescribeT();
    std::string strInsert, strUpdate, strDelete, strError;
    std::vector<_FLD_INFO> insParams, updParams, delParams;
    ASSERT_TRUE(BuildInsert("t", arrColumns, false, strInsert, insParams, strError));
    ASSERT_TRUE(BuildUpdate("t", arrColumns, false, strUpdate, updParams, strError));
    ASSERT_TRUE(BuildDelete("t", arrColumns, false, strDelete, delParams, strError));
    CStmtHandle hIns, hUpd, hDel;
    ASSERT_TRUE(AllocStatement(m_conn.Handle(), hIns, strError));
    ASSERT_TRUE(AllocStatement(m_conn.Handle(), hUpd, strError));
    ASSERT_TRUE(AllocStatement(m_conn.Handle(), hDel, strError));
    ASSERT_TRUE(PrepareStatement(hIns.Get(), strInsert, strError)) << strError;
    ASSERT_TRUE(PrepareStatement(hUpd.Get(), strUpdate, strError)) << strError;
    ASSERT_TRUE(PrepareStatement(hDel.Get(), strDelete, strError)) << strError;

    // Each run first drops the statement's parameter bindings, then binds the current values and
    // executes.
    auto run = [&](CStmtHandle& h, std::vector<_FLD_INFO>& params) {
        SQLFreeStmt(h.Get(), SQL_RESET_PARAMS);
        std::string strErr;
        EXPECT_TRUE(BindParameters(m_info, h.Get(), params, strErr)) << strErr;
        return ExecuteBound(h.Get(), params, nullptr, strErr);
    };
    for (int k = 1; k <= 5; ++k) {
        insParams[0].value.SetLong(k);
        insParams[1].value.StoreText(("name" + std::to_string(k)).c_str());
        // The note has k × 1000 characters, so k = 5 gives the 5000 checked by length(note) below.
        insParams[2].value.StoreText(std::string(static_cast<size_t>(k) * 1000, 'n').c_str());
        ASSERT_TRUE(SQL_SUCCEEDED(run(hIns, insParams)));
    }
    // A failing execution (a duplicate key) gives the driver's text; the
    // statement works again afterwards.
    insParams[0].value.SetLong(3);
    std::string strDupError;
    SQLFreeStmt(hIns.Get(), SQL_RESET_PARAMS);
    ASSERT_TRUE(BindParameters(m_info, hIns.Get(), insParams, strError));
    EXPECT_EQ(ExecuteBound(hIns.Get(), insParams, nullptr, strDupError), SQL_ERROR);
    EXPECT_FALSE(strDupError.empty());
    insParams[0].value.SetLong(6);
    EXPECT_TRUE(SQL_SUCCEEDED(run(hIns, insParams)));

    updParams[0].value.StoreText("renamed");  // name, note, then the key k
    updParams[1].value.StoreText("");
    // The key parameter comes last, after name and note.
    updParams[2].value.SetLong(2);
    EXPECT_TRUE(SQL_SUCCEEDED(run(hUpd, updParams)));
    delParams[0].value.SetLong(4);
    EXPECT_TRUE(SQL_SUCCEEDED(run(hDel, delParams)));
    delParams[0].value.SetLong(40);
    // Deleting the absent key 40 may report SQL_SUCCESS or SQL_NO_DATA, depending on the driver.
    const SQLRETURN nNoRow = run(hDel, delParams);
    EXPECT_TRUE(nNoRow == SQL_SUCCESS || nNoRow == SQL_NO_DATA) << nNoRow;

    // Rows 1 to 5 were inserted, 6 was added after the failure and 4 was deleted, which leaves 5
    // rows.
    EXPECT_EQ(Query("select count(*) from t"), "5");
    EXPECT_EQ(Query("select name from t where k = 2"), "renamed");
    EXPECT_EQ(Query("select length(note) from t where k = 5"), "5000");
    EXPECT_EQ(Query("select count(*) from t where k = 4"), "0");
}

TEST_P(Binding, ByKeySelectThroughMarkers) {
    Exec("create table t (k integer not null, d date not null, name varchar(20))");
    Exec("create unique index t_kd on t (k, d)");
    Exec("insert into t (k, d, name) values (1, '2011-03-05', 'one')");
    Exec("insert into t (k, d, name) values (1, '2011-03-06', 'two')");
    std::vector<_FLD_INFO> arrDest = DescribeT();
    // The source row the key values come from.
    std::vector<_FLD_INFO> arrSource(2);
    arrSource[0].strColumn = "k";
    arrSource[0].nType = SQL_INTEGER;
    arrSource[0].value.SetLong(1);
    arrSource[1].strColumn = "d";
    arrSource[1].nType = SQL_DATE;
    arrSource[1].value.SetDate(DATE_STRUCT{2011, 3, 6});

    std::string strSql, strProc, strError;
    ASSERT_TRUE(BuildSelect(arrDest, "t", "", true, strSql, strError)) << strError;
    // With its fourth argument true, BuildSelect adds one marker per column of the unique index
    // t_kd. Each marker has the form $column(letter): k as "i" and d as "d".
    EXPECT_EQ(strSql, "select k,d,name from t where k=$k(i) and d=$d(d)");
    MarkerLists lists;
    lists.pSourceColumns = &arrSource;
    std::vector<_FLD_INFO> arrParams;
    // ConvertMarkers produces the parameters, each with nRefIndex pointing into the source
    // columns. The Convert loop below uses that index to fill each parameter.
    ASSERT_TRUE(ConvertMarkers(strSql, m_info, lists, &arrParams, strProc, strError)) << strError;
    ASSERT_TRUE(DescribeStatementParameters(m_info, strSql, strProc, m_info.strUserName, arrParams, strError))
        << strError;
    for (_FLD_INFO& p : arrParams)
        ASSERT_EQ(p.value.Convert(arrSource[static_cast<size_t>(p.nRefIndex)].value), 1) << p.strColumn;

    CStmtHandle hStmt;
    ASSERT_TRUE(AllocStatement(m_conn.Handle(), hStmt, strError));
    ASSERT_TRUE(BindParameters(m_info, hStmt.Get(), arrParams, strError)) << strError;
    ASSERT_TRUE(BindColumns(m_info, hStmt.Get(), arrDest, strError)) << strError;
    ASSERT_TRUE(SQL_SUCCEEDED(ExecuteBound(hStmt.Get(), arrParams, &strSql, strError))) << strError;
    // Only the row with k = 1 and d = 2011-03-06 matches, so the name is "two" and a second fetch
    // finds no data.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(hStmt.Get())));
    ASSERT_TRUE(ReadFetchedRow(m_info, hStmt.Get(), arrDest, strError));
    EXPECT_STREQ(arrDest[2].value.GetText(), "two");
    EXPECT_EQ(SQLFetch(hStmt.Get()), SQL_NO_DATA);
}

// A key lookup run row after row keeps its column bindings across SQL_CLOSE
// while the buffers stay; a value that moved needs binding again.
TEST_P(Binding, LookupKeepsColumnBindingsUntilABufferMoves) {
    Exec("create table t (k integer not null, name varchar(20), note text)");
    Exec("create unique index t_k on t (k)");
    Exec("insert into t (k, name, note) values (1, 'one', 'first note')");
    Exec("insert into t (k, name, note) values (2, 'two', null)");
    Exec("insert into t (k, name) values (3, null)");
    std::vector<_FLD_INFO> arrColumns = DescribeT();
    std::string strSql = "select k, name, note from t where k = ?", strError;
    std::vector<_FLD_INFO> arrParams(1);
    arrParams[0].strColumn = "k";
    arrParams[0].nType = SQL_INTEGER;
    // With no DescribeTable for this parameter, its type and size are set by hand.
    arrParams[0].nSize = 10;

    CStmtHandle hStmt;
    ASSERT_TRUE(AllocStatement(m_conn.Handle(), hStmt, strError));
    ASSERT_TRUE(PrepareStatement(hStmt.Get(), strSql, strError)) << strError;
    std::vector<ColumnBinding> bound;
    auto lookup = [&](int k, bool bBind) {
        // SQL_CLOSE ends the previous cursor but leaves the column bindings in place. Only when
        // bBind is true are the columns bound again and recorded in bound.
        SQLFreeStmt(hStmt.Get(), SQL_CLOSE);
        SQLFreeStmt(hStmt.Get(), SQL_RESET_PARAMS);
        arrParams[0].value.SetLong(k);
        EXPECT_TRUE(BindParameters(m_info, hStmt.Get(), arrParams, strError)) << strError;
        EXPECT_TRUE(SQL_SUCCEEDED(ExecuteBound(hStmt.Get(), arrParams, nullptr, strError))) << strError;
        if (bBind) {
            EXPECT_TRUE(BindColumns(m_info, hStmt.Get(), arrColumns, strError, &bound)) << strError;
        }
        EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(hStmt.Get()))) << k;
        EXPECT_TRUE(ReadFetchedRow(m_info, hStmt.Get(), arrColumns, strError)) << strError;
    };

    lookup(1, true);
    ASSERT_EQ(bound.size(), 3u);
    EXPECT_EQ(bound[2].pBuffer, nullptr);  // the long column is read with SQLGetData
    EXPECT_STREQ(arrColumns[1].value.GetText(), "one");
    EXPECT_STREQ(arrColumns[2].value.GetText(), "first note");
    // Kept bindings read the next rows, NULL columns included.
    ASSERT_TRUE(SameColumnBindings(m_info, arrColumns, bound));
    lookup(3, false);
    EXPECT_EQ(arrColumns[0].value.AsInt(), 3);
    // Key 3 has a NULL name, which reads as empty text rather than the "one" left from the
    // previous row.
    EXPECT_STREQ(arrColumns[1].value.GetText(), "");
    ASSERT_TRUE(SameColumnBindings(m_info, arrColumns, bound));
    lookup(2, false);
    EXPECT_EQ(arrColumns[0].value.AsInt(), 2);
    EXPECT_STREQ(arrColumns[1].value.GetText(), "two");

    // Moved storage, a moved list and another column count are all noticed.
    std::vector<_FLD_INFO> arrCopy = arrColumns;
    // The copy holds new storage, so its buffers differ from the recorded ones.
    EXPECT_FALSE(SameColumnBindings(m_info, arrCopy, bound));
    std::vector<_FLD_INFO> arrFewer(arrColumns.begin(), arrColumns.begin() + 2);
    EXPECT_FALSE(SameColumnBindings(m_info, arrFewer, bound));
    CDataValue fresh;  // new storage while the bound one still exists
    fresh.PrepareForSqlType(arrColumns[1].nType, arrColumns[1].nSize, true);
    arrColumns[1].value = std::move(fresh);
    EXPECT_FALSE(SameColumnBindings(m_info, arrColumns, bound));
    // SQL_UNBIND drops the stale column bindings before binding again, which records the new
    // buffer in bound.
    SQLFreeStmt(hStmt.Get(), SQL_UNBIND);
    lookup(1, true);
    EXPECT_STREQ(arrColumns[1].value.GetText(), "one");
    EXPECT_TRUE(SameColumnBindings(m_info, arrColumns, bound));
}

// The Binding tests are instantiated once for each driver.
KOLDAR_ON_ALL_DRIVERS(Binding);

}  // namespace
}  // namespace koldar
