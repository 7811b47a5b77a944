// Texts carried as the characters they are: a table of texts (Cyrillic, signs
// Windows-1251 has and lacks, CJK, an emoji, a combining mark, an empty and a
// long text) copied by CREATE and ADD and synchronised by REPLACE, row by row
// and in batches, between SQLite, a UTF-8 PostgreSQL database, a
// Windows-1251 one and a MariaDB database (utf8mb4); then the character sets a connection string names
// (TextCharset, the old ConnSettings set-up), a SQLite text that is no UTF-8
// and an unknown set. The destination database itself compares what arrived
// with the literals, on a UTF-8 session of the test's own.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
#include "values/text_utf8.h"

namespace koldar {
namespace {

using test::DbKind;
using test::TestDatabase;

// Where texts are kept: a SQLite file, a PostgreSQL database of the
// suite's server made for one test in UTF-8 or in Windows-1251, or a
// MariaDB database of its own (utf8mb4).
enum class Store { SQLite, PgUtf8, PgWin1251, Maria };

std::string StoreName(Store s) {
    return s == Store::SQLite ? "SQLite" : s == Store::PgUtf8 ? "PgUtf8" : s == Store::Maria ? "Maria" : "PgWin1251";
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string DiagText(SQLSMALLINT nType, SQLHANDLE h) {
    SQLCHAR state[6] = {}, msg[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(nType, h, 1, state, &native, msg, sizeof msg, &len)))
        return reinterpret_cast<const char*>(msg);
    return "(no diagnostic)";
}

// The suite's PostgreSQL server, from the state file its fixture wrote.
std::map<std::string, std::string> PgServer() {
    std::map<std::string, std::string> values;
    const char* env = std::getenv("KOLDAR_PG_STATE");
    std::ifstream in(env && *env ? env : KOLDAR_PG_STATE_FILE);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// One ODBC connection of the test's own, speaking UTF-8.
class OwnConnection {
public:
    ~OwnConnection() { Close(); }
    bool Open(const std::string& strConnect, std::string& strError) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_henv);
        SQLSetEnvAttr(m_henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_henv, &m_hdbc);
        std::string s = strConnect;
        if (!SQL_SUCCEEDED(SQLDriverConnect(m_hdbc, nullptr, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS, nullptr, 0,
                                            nullptr, SQL_DRIVER_NOPROMPT))) {
            strError = "connect: " + DiagText(SQL_HANDLE_DBC, m_hdbc);
            return false;
        }
        m_bConnected = true;
        return Exec("set client_encoding to 'UTF8'", &strError);
    }
    void Close() {
        if (m_bConnected) SQLDisconnect(m_hdbc);
        m_bConnected = false;
        if (m_hdbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
        if (m_henv != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, m_henv);
        m_hdbc = SQL_NULL_HDBC;
        m_henv = SQL_NULL_HENV;
    }
    bool Exec(const std::string& strSql, std::string* pError = nullptr) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &h);
        std::string s = strSql;
        const SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS);
        const bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
        if (!ok && pError) *pError = strSql + ": " + DiagText(SQL_HANDLE_STMT, h);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return ok;
    }
    bool Query(const std::string& strSql, std::string& strOut, std::string* pError) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &h);
        std::string s = strSql;
        char buf[4096] = {};
        SQLLEN ind = 0;
        const bool ok = SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS)) &&
                        SQL_SUCCEEDED(SQLFetch(h)) &&
                        SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof buf, &ind));
        if (ok) strOut = ind == SQL_NULL_DATA ? "<NULL>" : buf;
        else if (pError) *pError = strSql + ": " + DiagText(SQL_HANDLE_STMT, h);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return ok;
    }

private:
    SQLHENV m_henv = SQL_NULL_HENV;
    SQLHDBC m_hdbc = SQL_NULL_HDBC;
    bool m_bConnected = false;
};

std::atomic<int> g_nDatabases{0};

// The lowercase hex digits of bytes, for an SQL blob literal.
std::string HexOf(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
    return s;
}

// A fresh database of one test: a SQLite file or a MariaDB database, or a
// PostgreSQL database created in the set the store names (and dropped
// again).
class TextDb {
public:
    explicit TextDb(Store store) : m_store(store) {
        if (store == Store::SQLite || store == Store::Maria) {
            m_db = std::make_unique<TestDatabase>(store == Store::SQLite ? DbKind::SQLite : DbKind::MariaDB);
            if (!m_db->Ok()) m_strProblem = m_db->Problem();
            m_strConnect = m_db->ConnectString();
            return;
        }
        test::UseTestOdbcIni();
        const auto pg = PgServer();
        if (!pg.count("password")) {
            m_strProblem = "PostgreSQL test server not running (ctest fixture pg_server)";
            return;
        }
        const std::string strServer = "DRIVER=PostgreSQL ANSI;Servername=" + pg.at("host") + ";Port=" + pg.at("port") +
                                      ";UID=" + pg.at("user") + ";PWD=" + pg.at("password") + ";Database=";
        m_strName = "kt_texts_" + std::to_string(getpid()) + "_" + std::to_string(++g_nDatabases);
        if (!m_admin.Open(strServer + "postgres", m_strProblem) ||
            !m_admin.Exec("create database " + m_strName + " encoding '" +
                              (store == Store::PgUtf8 ? "UTF8" : "WIN1251") +
                              "' lc_collate 'C' lc_ctype 'C' template template0",
                          &m_strProblem))
            return;
        m_strConnect = strServer + m_strName;
        m_own.Open(m_strConnect, m_strProblem);
    }
    ~TextDb() {
        m_own.Close();
        if (!m_strName.empty()) m_admin.Exec("drop database if exists " + m_strName + " with (force)");
    }
    TextDb(const TextDb&) = delete;
    TextDb& operator=(const TextDb&) = delete;

    bool Ok() const { return m_strProblem.empty(); }
    const std::string& Problem() const { return m_strProblem; }
    bool IsPg() const { return m_store == Store::PgUtf8 || m_store == Store::PgWin1251; }
    // What a profile holds.
    const std::string& ConnectString() const { return m_strConnect; }
    // The owner a profile names for the database's tables.
    std::string Owner() const { return IsPg() ? "public" : ""; }
    // A condition: the column holds exactly the text, of that many
    // characters (MariaDB compares in a collation that takes "é" for "e" and
    // counts bytes with length()).
    std::string HoldsText(const std::string& strColumn, const std::string& strText) const {
        const std::string strLength = std::to_string(Utf8Length(strText));
        if (m_store == Store::Maria)
            return "binary " + strColumn + " = '" + strText + "' and char_length(" + strColumn + ") = " + strLength;
        return strColumn + " = '" + strText + "' and length(" + strColumn + ") = " + strLength;
    }

    void Exec(const std::string& strSql) {
        std::string err;
        const bool ok = IsPg() ? m_own.Exec(strSql, &err) : m_db->Exec(strSql, &err);
        ASSERT_TRUE(ok) << strSql << ": " << err;
    }
    std::string Query(const std::string& strSql) {
        std::string s, err;
        const bool ok = IsPg() ? m_own.Query(strSql, s, &err) : m_db->QueryText(strSql, s, &err);
        EXPECT_TRUE(ok) << strSql << ": " << err;
        return s;
    }

private:
    Store m_store;
    std::string m_strProblem, m_strConnect, m_strName;
    std::unique_ptr<TestDatabase> m_db;
    OwnConnection m_admin, m_own;
};

// The texts of the table: their names, the texts, and whether Windows-1251
// holds them.
struct Text {
    const char* szName;
    std::string strText;
    bool bWin1251;
};

const std::vector<Text>& Texts() {
    static const std::vector<Text> texts = {
        {"cyrillic", "Ёлка, ёжик и щётка", true},
        {"numero", "№ 5", true},
        {"euro", "100 €", true},
        {"e_acute", "café", false},
        {"half", "½ литра", false},
        {"times", "3 × 4", false},
        {"cjk", "中文", false},
        {"emoji", "😀", false},
        {"combining", "е\u0301", false},
        {"empty", "", true},
        {"long", Repeat("Щука", 75), true},
    };
    return texts;
}

// The runs of one test: a profile of one job written as the program stores
// it, run through the run driver; the protocol accumulates in the folder.
class TextsTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    _APP_SETTINGS settings;
    std::unique_ptr<CProtocolFiles> files;
    ScriptedRunUi ui;
    RunContext ctx;

    void SetUp() override {
        test::UseTestOdbcIni();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::path(test::ProcessTempDir()) / ("texts_" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        accept::SetUpRun(dir.string(), settings, files, ctx);
        settings.ShowErr = 0;
        ctx.pUi = &ui;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs one job; the outcome. A parameter p ("Склад") is defined.
    RunOutcome Run(const std::string& strSource, const std::string& strDest, const std::string& strJob,
                   uint32_t nBatchRows) {
        settings.BatchRows = nBatchRows;
        const std::string path = (dir / "texts.ppl").string();
        std::ofstream(path, std::ios::binary)
            << test::FileText("// Тексты\nPARAMETERS{\nA p(Место)=Склад\n}\nCONNECT{\nSource(" + strSource +
                              ")\nDestination(" + strDest + ")\n}\nKOLDAR{\nName(Тексты)\n" + strJob + "\n}\n");
        RunRequest req;
        req.strPath = path;
        req.strTitle = "Тексты";
        RunOutcome out;
        ctx.bRunAbort = false;
        out.nResult = RunProfile(ctx, req, &out);
        return out;
    }
    // The protocol file as it is on disk (Windows-1251).
    std::string ProtocolBytes() { return accept::ReadFile((dir / "koldar.log").string()); }
    // The protocol as UTF-8 with "\n" line ends.
    std::string Protocol() {
        std::string s = ToUtf8(ProtocolBytes()), out;
        for (char c : s)
            if (c != '\r') out += c;
        return out;
    }
};

// ---- the table of texts on every path ------------------------------------

struct TextPath {
    Store source, dest;
    uint32_t nBatchRows;
};

std::string TextPathName(const ::testing::TestParamInfo<TextPath>& info) {
    return StoreName(info.param.source) + "_to_" + StoreName(info.param.dest) +
           (info.param.nBatchRows == 1 ? "_row_by_row" : "_batches");
}

class TextPaths : public TextsTest, public ::testing::WithParamInterface<TextPath> {
protected:
    std::unique_ptr<TextDb> src, dst;

    void SetUp() override {
        TextsTest::SetUp();
        src = std::make_unique<TextDb>(GetParam().source);
        ASSERT_TRUE(src->Ok()) << src->Problem();
        dst = std::make_unique<TextDb>(GetParam().dest);
        ASSERT_TRUE(dst->Ok()) << dst->Problem();
        src->Exec("create table texts (id integer not null, name varchar(400))");
        src->Exec("create unique index texts_pk on texts (id)");
        for (size_t i = 0; i < Texts().size(); ++i)
            if (InSource(i)) src->Exec("insert into texts values (" + Id(i) + ", '" + Texts()[i].strText + "')");
    }

    static std::string Id(size_t i) { return std::to_string(i + 1); }
    bool InSource(size_t i) const { return GetParam().source != Store::PgWin1251 || Texts()[i].bWin1251; }
    bool Arrives(size_t i) const { return GetParam().dest != Store::PgWin1251 || Texts()[i].bWin1251; }
    int Refused() const {
        int n = 0;
        for (size_t i = 0; i < Texts().size(); ++i) n += InSource(i) && !Arrives(i) ? 1 : 0;
        return n;
    }

    RunOutcome RunJob(const std::string& strProcess, const std::string& strTable, const std::string& strMap) {
        return Run(src->ConnectString(), dst->ConnectString(),
                   "Schema(COLUMNS)\nSource(select id, name from texts order by id)\nMessage(Текст $id:: $name)\n"
                   "Destination(process=" +
                       strProcess + " owner=" + dst->Owner() + " table=" + strTable + " columns(" + strMap + "))",
                   GetParam().nBatchRows);
    }
    void MakeTable(const std::string& strTable) {
        dst->Exec("create table " + strTable +
                  " (id integer not null, name varchar(400), tag varchar(20), par varchar(20))");
        dst->Exec("create unique index " + strTable + "_pk on " + strTable + " (id)");
    }
    // Each text that the destination holds arrived whole, with the literal
    // and the parameter; each other row is missing, or still holds
    // strOld where the run only updates.
    void ExpectTexts(const std::string& strTable, const std::string& strOld = "") {
        for (size_t i = 0; i < Texts().size(); ++i) {
            if (!InSource(i)) continue;
            const Text& t = Texts()[i];
            SCOPED_TRACE(t.szName);
            const std::string strRow = "select count(*) from " + strTable + " where id = " + Id(i);
            if (Arrives(i)) {
                EXPECT_EQ(dst->Query(strRow + " and " + dst->HoldsText("name", t.strText) +
                                     " and tag = 'Склад' and par = 'Склад'"),
                          "1");
            } else if (strOld.empty()) {
                EXPECT_EQ(dst->Query(strRow), "0");
            } else {
                EXPECT_EQ(dst->Query(strRow + " and name = '" + strOld + "'"), "1");
            }
        }
    }
    // The refused rows fail with the server's own message, and the message
    // line of the one holding "中文" is in the protocol with the characters
    // Windows-1251 lacks written as code points.
    void ExpectRefusals() {
        if (Refused() == 0) return;
        EXPECT_NE(Protocol().find("has no equivalent in encoding \"WIN1251\""), std::string::npos) << Protocol();
        size_t nCjk = 0;
        while (Texts()[nCjk].strText != "中文") ++nCjk;
        EXPECT_NE(ProtocolBytes().find(W1251("Текст " + Id(nCjk) + ": ") + "<U+4E2D><U+6587>:\r\n"), std::string::npos)
            << Protocol();
    }
};

TEST_P(TextPaths, CreateAddAndReplaceCarryEveryTextTheDestinationHolds) {
    const std::string strMap = "K:id(I)=$id;name(VA,400)=$name;tag(VA,20)=^Склад;par(VA,20)=:p";
    RunOutcome out = RunJob("CREATE", "t_create", strMap);
    ASSERT_EQ(out.nResult, 1) << out.strError;
    EXPECT_EQ(out.nPrepareFailures, 0) << Protocol();
    EXPECT_EQ(out.nErrors, Refused()) << Protocol();
    ExpectTexts("t_create");
    ExpectRefusals();

    MakeTable("t_add");
    out = RunJob("ADD", "t_add", "K:id=$id;name=$name;tag=^Склад;par=:p");
    EXPECT_EQ(out.nErrors, Refused()) << Protocol();
    ExpectTexts("t_add");

    // REPLACE brings rows of other texts in line; a second run finds every
    // row equal.
    MakeTable("t_replace");
    for (size_t i = 0; i < Texts().size(); ++i)
        dst->Exec("insert into t_replace values (" + Id(i) + ", 'старое', 'x', 'x')");
    out = RunJob("REPLACE", "t_replace", "K:id=$id;name=$name;tag=^Склад;par=:p");
    EXPECT_EQ(out.nErrors, Refused()) << Protocol();
    ExpectTexts("t_replace", "старое");
    out = RunJob("REPLACE", "t_replace", "K:id=$id;name=$name;tag=^Склад;par=:p");
    EXPECT_EQ(out.nErrors, Refused()) << Protocol();
    ASSERT_EQ(out.arrJobCounts.size(), 1u);
    // Nothing changed; the rows the destination refuses are the job's errors.
    EXPECT_EQ(out.arrJobCounts[0], "Тексты: добавлено 0, изменено 0, удалено 0, ошибок " + std::to_string(Refused()));
    ExpectTexts("t_replace", "старое");
}

std::vector<TextPath> AllTextPaths() {
    const TextPath pairs[] = {
        {Store::SQLite, Store::SQLite, 0},    {Store::SQLite, Store::PgUtf8, 0},    {Store::PgUtf8, Store::SQLite, 0},
        {Store::PgWin1251, Store::PgUtf8, 0}, {Store::PgUtf8, Store::PgWin1251, 0}, {Store::SQLite, Store::Maria, 0},
        {Store::Maria, Store::PgUtf8, 0},     {Store::Maria, Store::Maria, 0},      {Store::Maria, Store::SQLite, 0},
        {Store::PgWin1251, Store::Maria, 0},
    };
    std::vector<TextPath> paths;
    for (uint32_t nBatchRows : {kDefaultBatchRows, 1u})
        for (TextPath p : pairs) {
            p.nBatchRows = nBatchRows;
            paths.push_back(p);
        }
    return paths;
}

INSTANTIATE_TEST_SUITE_P(Paths, TextPaths, ::testing::ValuesIn(AllTextPaths()), TextPathName);

// ---- character sets a connection string names ----------------------------

// A connection set up for a set of its own: the texts of the source rows (as
// SQL expressions), which of them arrive as which text, and, for the others,
// the message that fails their row.
struct SetUpCase {
    const char* szName;
    Store source;
    const char* szSourceAttributes;
    Store dest;
    const char* szDestAttributes;
    struct Row {
        std::string strSql;
        const char* szArrives;  // null: the row fails
    };
    std::vector<Row> rows;
};

class ConnectionSetUp : public TextsTest {};

TEST_F(ConnectionSetUp, NamedCharacterSetsCarryTextsWhole) {
    const std::string strWin1251Session = ";ConnSettings=set client_encoding to 'WIN1251'";
    const SetUpCase cases[] = {
        // The set-up the program once needed: the session is asked for UTF-8 all the same.
        {"old ConnSettings",
         Store::SQLite,
         "",
         Store::PgUtf8,
         ";ConnSettings=set client_encoding to 'WIN1251'",
         {{"'Молоко'", "Молоко"}, {"'中文'", "中文"}}},
        // A file a Windows program filled with Windows-1251 bytes.
        {"SQLite in Windows-1251",
         Store::SQLite,
         ";TextCharset=WINDOWS-1251",
         Store::PgUtf8,
         "",
         {{"cast(x'" + HexOf(W1251("Молоко")) + "' as text)", "Молоко"}}},
        {"PostgreSQL source in Windows-1251",
         Store::PgUtf8,
         ";TextCharset=WIN1251;ConnSettings=set client_encoding to 'WIN1251'",
         Store::SQLite,
         "",
         {{"'Молоко'", "Молоко"}}},
        {"PostgreSQL destination in Windows-1251",
         Store::SQLite,
         "",
         Store::PgUtf8,
         ";TextCharset=WIN1251;ConnSettings=set client_encoding to 'WIN1251'",
         {{"'Молоко'", "Молоко"}, {"'中文'", nullptr}, {"'ещё'", "ещё"}}},
    };
    for (const SetUpCase& c : cases) {
        for (uint32_t nBatchRows : {1u, kDefaultBatchRows}) {
            SCOPED_TRACE(std::string(c.szName) + (nBatchRows == 1 ? ", row by row" : ", batches"));
            TextDb src(c.source), dst(c.dest);
            ASSERT_TRUE(src.Ok() && dst.Ok()) << src.Problem() << dst.Problem();
            src.Exec("create table goods (id integer not null, name varchar(20))");
            int nFailing = 0;
            for (size_t i = 0; i < c.rows.size(); ++i) {
                src.Exec("insert into goods values (" + std::to_string(i + 1) + ", " + c.rows[i].strSql + ")");
                nFailing += c.rows[i].szArrives ? 0 : 1;
            }
            dst.Exec("create table goods (id integer not null, name varchar(20))");
            dst.Exec("create unique index goods_pk on goods (id)");
            std::filesystem::remove(dir / "koldar.log");
            const RunOutcome out = Run(src.ConnectString() + c.szSourceAttributes,
                                       dst.ConnectString() + c.szDestAttributes,
                                       "Schema(COLUMNS)\nSource(select id, name from goods order by id)\n"
                                       "Destination(process=ADD owner=" +
                                           dst.Owner() + " table=goods columns(K:id=$id;name=$name))",
                                       nBatchRows);
            ASSERT_EQ(out.nResult, 1) << out.strError;
            EXPECT_EQ(out.nErrors, nFailing) << Protocol();
            for (size_t i = 0; i < c.rows.size(); ++i) {
                const std::string strRow = "select count(*) from goods where id = " + std::to_string(i + 1);
                if (c.rows[i].szArrives) {
                    EXPECT_EQ(dst.Query(strRow + " and name = '" + c.rows[i].szArrives + "'"), "1") << c.rows[i].strSql;
                } else {
                    EXPECT_EQ(dst.Query(strRow), "0") << c.rows[i].strSql;
                }
            }
            // A character the connection's set lacks fails its row by the column.
            if (nFailing) {
                EXPECT_NE(Protocol().find("Недопустимое значение:\nname: "), std::string::npos) << Protocol();
            }
        }
    }
}

// A SQLite file in Windows-1251 named by TextCharset: the texts written into
// it and a text parameter of its select are that set's bytes (its driver keeps
// a text sent at execution only with its length announced).
TEST_F(ConnectionSetUp, SqliteInAnotherSetTakesTextsAndTextParameters) {
    for (uint32_t nBatchRows : {1u, kDefaultBatchRows}) {
        SCOPED_TRACE(nBatchRows == 1 ? "row by row" : "batches");
        TextDb src(Store::SQLite), dst(Store::SQLite);
        ASSERT_TRUE(src.Ok() && dst.Ok()) << src.Problem() << dst.Problem();
        src.Exec("create table goods (id integer not null, name varchar(20), tag varchar(20))");
        src.Exec("insert into goods values (1, cast(x'" + HexOf(W1251("Молоко")) + "' as text), cast(x'" +
                 HexOf(W1251("Склад")) + "' as text))");
        src.Exec("insert into goods values (2, 'milk', 'other')");
        src.Exec("insert into goods values (3, 'abc', cast(x'" + HexOf(W1251("Склад")) + "' as text))");
        dst.Exec("create table goods (id integer not null, name varchar(20))");
        dst.Exec("create unique index goods_pk on goods (id)");
        std::filesystem::remove(dir / "koldar.log");
        const std::string strCharset = ";TextCharset=WINDOWS-1251";
        const RunOutcome out = Run(src.ConnectString() + strCharset, dst.ConnectString() + strCharset,
                                   "Schema(COLUMNS)\nSource(select id, name from goods where tag = :p order by id)\n"
                                   "Destination(process=ADD owner= table=goods columns(K:id=$id;name=$name))",
                                   nBatchRows);
        ASSERT_EQ(out.nResult, 1) << out.strError;
        EXPECT_EQ(out.nErrors, 0) << Protocol();
        EXPECT_EQ(dst.Query("select group_concat(id) from goods"), "1,3");
        EXPECT_EQ(dst.Query("select lower(hex(name)) from goods where id = 1"), HexOf(W1251("Молоко")));
        EXPECT_EQ(dst.Query("select name from goods where id = 3"), "abc");
    }
}

// A SQLite text that is no UTF-8 fails its row with the column's name; the
// other rows arrive and the destination row of the failed one stays as it was.
TEST_F(ConnectionSetUp, TextThatIsNoUtf8FailsItsRowOnly) {
    for (const Store dest : {Store::SQLite, Store::PgUtf8}) {
        for (uint32_t nBatchRows : {1u, kDefaultBatchRows}) {
            SCOPED_TRACE(StoreName(dest) + (nBatchRows == 1 ? ", row by row" : ", batches"));
            TextDb src(Store::SQLite), dst(dest);
            ASSERT_TRUE(src.Ok() && dst.Ok()) << src.Problem() << dst.Problem();
            src.Exec("create table goods (id integer not null, name varchar(20))");
            src.Exec("insert into goods values (1, 'молоко')");
            src.Exec("insert into goods values (2, cast(x'ff41' as text))");
            src.Exec("insert into goods values (3, 'ещё')");
            dst.Exec("create table goods (id integer not null, name varchar(20))");
            dst.Exec("create unique index goods_pk on goods (id)");
            for (const char* sz : {"(1, 'старое')", "(2, 'старое')", "(3, 'старое')", "(4, 'своё')"})
                dst.Exec(std::string("insert into goods values ") + sz);
            std::filesystem::remove(dir / "koldar.log");
            const RunOutcome out = Run(src.ConnectString(), dst.ConnectString(),
                                       "Schema(COLUMNS)\nSource(select id, name from goods order by id)\n"
                                       "Destination(process=REPLACE owner=" +
                                           dst.Owner() + " table=goods columns(K:id=$id;name=$name))",
                                       nBatchRows);
            ASSERT_EQ(out.nResult, 1) << out.strError;
            EXPECT_EQ(out.nErrors, 1) << Protocol();
            EXPECT_NE(Protocol().find("Недопустимое значение:\nname: "), std::string::npos) << Protocol();
            EXPECT_EQ(dst.Query("select count(*) from goods where (id = 1 and name = 'молоко') or (id = 2 and name = "
                                "'старое') or (id = 3 and name = 'ещё') or (id = 4 and name = 'своё')"),
                      "4");
            EXPECT_EQ(dst.Query("select count(*) from goods"), "4");
        }
    }
}

// An unknown set stops the run at the connection, by its name, on either side.
TEST_F(ConnectionSetUp, UnknownCharacterSetFailsTheConnection) {
    TextDb src(Store::SQLite), dst(Store::SQLite);
    ASSERT_TRUE(src.Ok() && dst.Ok());
    src.Exec("create table goods (id integer not null, name varchar(20))");
    src.Exec("insert into goods values (1, 'молоко')");
    const std::string strJob =
        "Schema(COPY)\nSource(select id, name from goods)\nDestination(process=CREATE owner= table=goods_copy)";
    for (bool bSource : {true, false}) {
        SCOPED_TRACE(bSource ? "source" : "destination");
        const std::string strBad = ";TextCharset=KLINGON-9";
        const RunOutcome out = Run(src.ConnectString() + (bSource ? strBad : ""),
                                   dst.ConnectString() + (bSource ? "" : strBad), strJob, 1);
        EXPECT_EQ(out.nResult, 0);
        EXPECT_NE(out.strError.find("Неизвестная кодировка: KLINGON-9"), std::string::npos) << out.strError;
        EXPECT_NE(out.strError.find(bSource ? "источника" : "приемника"), std::string::npos) << out.strError;
    }
    EXPECT_EQ(dst.Query("select count(*) from sqlite_master where name = 'goods_copy'"), "0");
}

}  // namespace
}  // namespace koldar
