// PostgreSQL's bulk path: the COPY text of every kind of value, the libpq
// login taken from an ODBC connection string and its DSN, and a session
// that refuses to stand in for another server or login.
#include "db/pg_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/connect_info.h"
#include "db/connection.h"
#include "db/maria_bulk.h"
#include "tests/support/test_db.h"
#include "values/data_value.h"

namespace koldar {
namespace {

std::string CopyText(const CDataValue& v) {
    std::string s;
    EXPECT_TRUE(AppendCopyValue(s, v));
    return s;
}

TEST(PgCopyText, EveryKindOfValue) {
    CDataValue v;
    v.SetText("a\\b\tc\nd\re 'q' \"w\" Ж 😀");
    EXPECT_EQ(CopyText(v), "a\\\\b\\tc\\nd\\re 'q' \"w\" Ж 😀");
    v.SetText("");
    EXPECT_EQ(CopyText(v), "");  // the empty text is not NULL
    v.SetNull();
    EXPECT_EQ(CopyText(v), "\\N");

    CDataValue bytes;
    const unsigned char raw[] = {0x00, 0x5c, 0xff, 0x0a};
    bytes.SetBinary(raw, sizeof raw);
    EXPECT_EQ(CopyText(bytes), "\\\\x005cff0a");

    // Doubles in the shortest text that reads back as the same number.
    struct {
        double d;
        const char* sz;
    } doubles[] = {{0.1, "0.1"},
                   {0.1 + 0.2, "0.30000000000000004"},
                   {-1e300, "-1e+300"},
                   {5e-324, "5e-324"},
                   {std::numeric_limits<double>::infinity(), "Infinity"},
                   {std::nan(""), "NaN"}};
    for (const auto& c : doubles) {
        CDataValue d;
        d.SetDouble(c.d);
        EXPECT_EQ(CopyText(d), c.sz);
    }

    CDataValue ts;
    ts.SetTimestamp(TIMESTAMP_STRUCT{2024, 2, 29, 23, 59, 58, 123456000});
    EXPECT_EQ(CopyText(ts), "2024-02-29 23:59:58.123456");
    ts.timestamp.fraction = 0;
    EXPECT_EQ(CopyText(ts), "2024-02-29 23:59:58");
    CDataValue t;
    t.SetTime(TIME_STRUCT{7, 5, 3});
    t.timeFraction = 500000000;
    EXPECT_EQ(CopyText(t), "07:05:03.5");

    CDataValue big;
    big.SetBigint(std::numeric_limits<long long>::min());
    EXPECT_EQ(CopyText(big), "-9223372036854775808");

    CDataValue guid;
    SQLGUID g{};
    ASSERT_TRUE(ParseGuidText("0123abcd-0000-4000-8000-00000000ffff", g));
    guid.SetGuid(g);
    EXPECT_EQ(CopyText(guid), "0123abcd-0000-4000-8000-00000000ffff");

    // A value the writer does not know sends the batch another way.
    CDataValue none;
    std::string s;
    EXPECT_FALSE(AppendCopyValue(s, none));
}

using Settings = std::vector<std::pair<std::string, std::string>>;

std::string Setting(const Settings& arr, const std::string& strKey) {
    for (const auto& [k, v] : arr)
        if (k == strKey) return v;
    return "<none>";
}

TEST(PgCopyLogin, FromTheConnectionStringThenItsDsn) {
    test::UseTestOdbcIni();
    Settings arr;
    std::string strWhy;
    // A braced password keeps its semicolons, quotes and blanks.
    ASSERT_TRUE(PostgresLoginSettings(
        "DRIVER=PostgreSQL ANSI;Servername=127.0.0.1;Port=5999;Database=d b;UID=u;PWD={a;b 'c\" d}", arr, strWhy))
        << strWhy;
    EXPECT_EQ(Setting(arr, "host"), "127.0.0.1");
    EXPECT_EQ(Setting(arr, "port"), "5999");
    EXPECT_EQ(Setting(arr, "dbname"), "d b");
    EXPECT_EQ(Setting(arr, "user"), "u");
    EXPECT_EQ(Setting(arr, "password"), "a;b 'c\" d");
    EXPECT_EQ(Setting(arr, "client_encoding"), "UTF8");

    // The DSN's entries, with the connection string's own over them.
    ASSERT_TRUE(PostgresLoginSettings("DSN=koldar_pg_login;UID=other", arr, strWhy)) << strWhy;
    EXPECT_EQ(Setting(arr, "port"), test::PgServerValue("port"));
    EXPECT_EQ(Setting(arr, "dbname"), test::PgServerValue("database"));
    EXPECT_EQ(Setting(arr, "user"), "other");
    EXPECT_EQ(Setting(arr, "password"), test::PgServerValue("password"));

    // A session the program could not make like the ODBC one.
    for (const char* sz : {"DSN=koldar_pg;ConnSettings=set search_path to x", "DSN=koldar_pg;pqopt={options=-c a=b}",
                           "DSN=koldar_pg;TextCharset=windows-1251"}) {
        SCOPED_TRACE(sz);
        EXPECT_FALSE(PostgresLoginSettings(sz, arr, strWhy));
        EXPECT_FALSE(strWhy.empty());
    }
}

// The session opens beside an ODBC session of the same login, also with a
// password of odd characters; one that would reach another login is
// refused, and a refused login says why without the password.
TEST(PgCopySession, OpensOnlyAsTheSameLogin) {
    test::TestDatabase db(test::DbKind::PostgreSQL);
    ASSERT_TRUE(db.Ok()) << db.Problem();
    CDbConnection conn;
    std::string strError;
    ASSERT_TRUE(conn.OpenConnection(db.ConnectString(), strError)) << strError;

    CPgBulkSession same(db.ConnectString());
    std::string strWhy;
    EXPECT_TRUE(same.Open(conn.Handle(), strWhy)) << strWhy;

    test::TestDatabase other(test::DbKind::PostgreSQL);
    ASSERT_TRUE(other.Ok()) << other.Problem();
    CPgBulkSession elsewhere(other.ConnectString());
    EXPECT_FALSE(elsewhere.Open(conn.Handle(), strWhy));
    EXPECT_FALSE(elsewhere.IsOpen());

    // A password with a semicolon, quotes and blanks, braced in the
    // connection string, logs both sessions in.
    ASSERT_TRUE(db.Exec("alter role " + db.UserName() + " password 'a;b ''c\" d'", &strError)) << strError;
    const std::string strOdd = "DSN=koldar_pg;UID=" + db.UserName() + ";PWD={a;b 'c\" d}";
    CDbConnection oddConn;
    ASSERT_TRUE(oddConn.OpenConnection(strOdd, strError)) << strError;
    CPgBulkSession odd(strOdd);
    EXPECT_TRUE(odd.Open(oddConn.Handle(), strWhy)) << strWhy;

    const std::string strBad = "DSN=koldar_pg;UID=" + db.UserName() + ";PWD=wrong-secret-1";
    CPgBulkSession refused(strBad);
    EXPECT_FALSE(refused.Open(conn.Handle(), strWhy));
    EXPECT_FALSE(strWhy.empty());
    EXPECT_EQ(strWhy.find("wrong-secret-1"), std::string::npos) << strWhy;
}

// MariaDB's bulk execution writes a batch whole, or nothing of it: a value
// the server would change on its way in (a text cut by a session without
// strict mode, with a warning) fails the batch, which then goes over ODBC.
TEST(MariaBulkSession, AValueTheServerWouldChangeFailsTheBatch) {
    test::TestDatabase db(test::DbKind::MariaDB);
    ASSERT_TRUE(db.Ok()) << db.Problem();
    std::string strError;
    ASSERT_TRUE(db.Exec("create table t (k integer, s varchar(3))", &strError)) << strError;
    CDbConnection conn;
    ASSERT_TRUE(conn.OpenConnection(db.ConnectString(), strError)) << strError;
    ASSERT_TRUE(conn.ExecuteStatement("set session sql_mode = ''", strError)) << strError;
    CMariaBulkSession bulk(db.ConnectString());
    ASSERT_TRUE(bulk.Open(conn.Handle(), strError)) << strError;

    std::vector<_FLD_INFO> params(4);
    params[0].value.SetLong(1);
    params[1].value.SetText("abc");
    params[2].value.SetLong(2);
    params[3].value.SetText("abcdef");
    const std::string strInsert = "insert into t (k,s) values (?,?)";
    EXPECT_FALSE(bulk.WriteRows(strInsert, params, 2, 2, strError));
    std::string strCount;
    ASSERT_TRUE(db.QueryText("select count(*) from t", strCount));
    EXPECT_EQ(strCount, "0");

    params[3].value.SetText("xyz");
    EXPECT_TRUE(bulk.WriteRows(strInsert, params, 2, 2, strError)) << strError;
    ASSERT_TRUE(db.QueryText("select group_concat(s order by k) from t", strCount));
    EXPECT_EQ(strCount, "abc,xyz");
}

}  // namespace
}  // namespace koldar
