/*
 * Loads acceptance-scenario folders, turns their expected-text files and SQL scripts into line and
 * statement lists, and compares what a run produced against them. ExpectedLines filters lines by
 * destination kind and replaces "{TS}" with kFixedStamp. MatchLines then compares them with the
 * output lines, where MatchFrom handles the whole-line "{*}" and MatchLine the in-line one.
 * QueryRows opens its own ODBC connection, so destination rows are read independently of the
 * program's connections. FileLines checks CR LF endings before it converts the program's files for
 * comparison.
 */
#include "tests/acceptance/scenario.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "values/codepage.h"

namespace koldar::accept {

// CProtocolFiles is built from settings only after every field is set, and ctx keeps raw pointers
// to settings and files, so both must outlive any run that uses ctx.
void SetUpRun(const std::string& strDir, _APP_SETTINGS& settings, std::unique_ptr<CProtocolFiles>& files,
              RunContext& ctx) {
    settings.DirLog = strDir + "/";
    settings.FileLog = "koldar.log";
    settings.WriteOpr = 1;
    settings.DefType = 1;
    settings.BulkLoad = 1;  // as the store has it unless the user turned it off
    files = std::make_unique<CProtocolFiles>(settings);
    ctx.pSettings = &settings;
    ctx.pFiles = files.get();
}
namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// getline yields no empty entry for a final newline, so "a\nb\n" gives two lines; a CR left before
// each LF is dropped so CR LF text splits the same way.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "10.500" -> "10.5", "10.00" -> "10"; other texts unchanged.
std::string NormaliseNumber(const std::string& s) {
    // A leading minus is skipped only for the digit scan. Text with no dot is returned unchanged,
    // so "100" stays "100" rather than losing its zeros; "-0.50" becomes "-0.5".
    size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    size_t nDigits = 0, nDots = 0;
    for (size_t k = i; k < s.size(); ++k) {
        if (s[k] == '.') ++nDots;
        else if (s[k] >= '0' && s[k] <= '9') ++nDigits;
        else return s;
    }
    // Texts such as "10." or ".5" are left as they are, so the zero stripping below always stops
    // at the dot or at a nonzero digit.
    if (nDots != 1 || nDigits == 0 || s.back() == '.' || s[i] == '.') return s;
    std::string r = s;
    while (r.back() == '0') r.pop_back();
    if (r.back() == '.') r.pop_back();
    return r;
}

std::string Diag(SQLSMALLINT nType, SQLHANDLE h) {
    // state holds the five-character SQLSTATE plus its terminator; only the first diagnostic
    // record is read, and a longer message is cut to the buffer.
    SQLCHAR state[6] = {}, msg[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(nType, h, 1, state, &native, msg, sizeof msg, &len)))
        return reinterpret_cast<const char*>(msg);
    return "(no diagnostic)";
}

// Glob match of one line: "{*}" matches any text.
bool MatchLine(const std::string& pattern, const std::string& text) {
    // Only the first "{*}" is split off here; any later one is handled when the rest is matched
    // recursively. For pattern "ab{*}" and text "abxyz", the head "ab" matches, then the suffixes
    // from index 2 onward are tried until the empty suffix equals the empty rest.
    size_t star = pattern.find("{*}");
    if (star == std::string::npos) return pattern == text;
    const std::string head = pattern.substr(0, star);
    if (text.compare(0, head.size(), head) != 0) return false;
    const std::string rest = pattern.substr(star + 3);
    for (size_t k = head.size(); k <= text.size(); ++k)
        if (MatchLine(rest, text.substr(k))) return true;
    return false;
}

// A whole line "{*}" may absorb zero or more actual lines: each split point from a to the end is
// tried, backtracking when the rest fails. Any other line must match exactly one actual line, and
// both lists must be used up together.
bool MatchFrom(const std::vector<std::string>& exp, size_t e, const std::vector<std::string>& act, size_t a) {
    if (e == exp.size()) return a == act.size();
    if (exp[e] == "{*}") {
        for (size_t k = a; k <= act.size(); ++k)
            if (MatchFrom(exp, e + 1, act, k)) return true;
        return false;
    }
    return a < act.size() && MatchLine(exp[e], act[a]) && MatchFrom(exp, e + 1, act, a + 1);
}

}  // namespace

std::vector<std::string> ScenarioNames() {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload means a missing scenario directory yields an empty list instead of
    // throwing; only subdirectories count as scenarios.
    for (const auto& entry : std::filesystem::directory_iterator(KOLDAR_SCENARIO_DIR, ec))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ScenarioPath(const std::string& strName, const std::string& strFile) {
    return std::string(KOLDAR_SCENARIO_DIR) + "/" + strName + "/" + strFile;
}

std::string ReadFile(const std::string& strPath) {
    // Binary mode keeps CR LF and code-page bytes as they are on disk, which FileLines relies on;
    // a file that cannot be opened gives an empty string.
    std::ifstream f(strPath, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& strPath) { return std::filesystem::exists(strPath); }

std::map<std::string, std::string> ReadKeys(const std::string& strPath) {
    std::map<std::string, std::string> keys;
    for (const std::string& line : SplitLines(ReadFile(strPath))) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        // The split is at the first "=", so a value may itself contain "="; a repeated key keeps
        // its last value.
        keys[Trim(t.substr(0, eq))] = Trim(t.substr(eq + 1));
    }
    return keys;
}

std::vector<std::string> ExpectedLines(const std::string& strText, DbKind kind) {
    const std::string mine = "[" + test::KindName(kind) + "] ";
    std::vector<std::string> out;
    for (std::string line : SplitLines(strText)) {
        bool bOther = false;
        for (DbKind other : {DbKind::SQLite, DbKind::PostgreSQL, DbKind::MariaDB})
            if (other != kind && line.rfind("[" + test::KindName(other) + "] ", 0) == 0) bOther = true;
        if (bOther) continue;
        if (line.rfind(mine, 0) == 0) line = line.substr(mine.size());
        size_t ts;
        while ((ts = line.find("{TS}")) != std::string::npos) line.replace(ts, 4, kFixedStamp);
        out.push_back(line);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::vector<std::string> SqlStatements(const std::string& strUtf8) {
    std::vector<std::string> out;
    std::string cur;
    for (const std::string& line : SplitLines(strUtf8)) {
        std::string t = Trim(line);
        if (t.empty() || t.rfind("--", 0) == 0) continue;
        if (!cur.empty()) cur += "\n";
        cur += t;
        // A statement ends only where a trimmed line ends in ";"; a semicolon inside a line does
        // not split. "insert into t" followed by "values (1);" becomes one statement, "insert into
        // t\nvalues (1)".
        if (t.back() == ';') {
            cur.pop_back();
            out.push_back(cur);
            cur.clear();
        }
    }
    // Text after the last ";" still counts as a final statement.
    if (!Trim(cur).empty()) out.push_back(cur);
    return out;
}

bool SpeakUtf8(test::TestDatabase& db, std::string* pError) {
    // Other kinds return true without sending anything; the short circuit keeps the
    // PostgreSQL-only command away from them.
    return db.Kind() != DbKind::PostgreSQL || db.Exec("set client_encoding to 'UTF8'", pError);
}

bool QueryRows(const std::string& strConnect, const std::string& strSql, std::vector<std::string>& rows,
               std::string& strError) {
    rows.clear();
    SQLHENV henv = SQL_NULL_HENV;
    SQLHDBC hdbc = SQL_NULL_HDBC;
    SQLHSTMT h = SQL_NULL_HSTMT;
    bool ok = false;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv);
    // The ODBC version must be set on the environment before a connection handle can be allocated
    // from it.
    SQLSetEnvAttr(henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, henv, &hdbc);
    // SQLDriverConnect takes a non-const buffer, hence the copy.
    std::string conn = strConnect;
    if (!SQL_SUCCEEDED(SQLDriverConnect(hdbc, nullptr, reinterpret_cast<SQLCHAR*>(conn.data()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT))) {
        strError = "connect: " + Diag(SQL_HANDLE_DBC, hdbc);
    } else {
        char szDbms[64] = {};
        SQLSMALLINT nLen = 0;
        // The DBMS name reported by the driver decides whether the UTF-8 session command is sent
        // first.
        SQLGetInfo(hdbc, SQL_DBMS_NAME, szDbms, sizeof szDbms, &nLen);
        SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &h);
        std::string strUtf8 = "set client_encoding to 'UTF8'", sql = strSql;
        if (std::string(szDbms) == "PostgreSQL" &&
            !SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(strUtf8.data()), SQL_NTS))) {
            strError = strUtf8 + ": " + Diag(SQL_HANDLE_STMT, h);
        } else if (!SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
            strError = strSql + ": " + Diag(SQL_HANDLE_STMT, h);
        } else {
            SQLSMALLINT nCols = 0;
            SQLNumResultCols(h, &nCols);
            ok = true;
            while (ok && SQL_SUCCEEDED(SQLFetch(h))) {
                std::string row;
                for (SQLUSMALLINT c = 1; c <= nCols; ++c) {
                    char buf[4096];
                    SQLLEN ind = 0;
                    // Every column is read as text into a 4096-byte buffer. A failed read stops
                    // the row and the fetch loop and makes the call return false.
                    if (!SQL_SUCCEEDED(SQLGetData(h, c, SQL_C_CHAR, buf, sizeof buf, &ind))) {
                        strError = "SQLGetData: " + Diag(SQL_HANDLE_STMT, h);
                        ok = false;
                        break;
                    }
                    if (c > 1) row += "|";
                    row += ind == SQL_NULL_DATA ? std::string("<NULL>") : NormaliseNumber(buf);
                }
                rows.push_back(row);
            }
        }
        // The statement handle is freed and the connection closed only in the connected branch;
        // the connection and environment handles are freed on every path.
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        SQLDisconnect(hdbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
    SQLFreeHandle(SQL_HANDLE_ENV, henv);
    return ok;
}

bool FileLines(const std::string& strBytes, std::vector<std::string>& lines, std::string& strError) {
    lines.clear();
    size_t start = 0;
    while (start < strBytes.size()) {
        size_t nl = strBytes.find('\n', start);
        if (nl == std::string::npos) {
            strError = "last line without a line end";
            return false;
        }
        if (nl == start || strBytes[nl - 1] != '\r') {
            strError = "line " + std::to_string(lines.size() + 1) + " does not end in CR LF";
            return false;
        }
        lines.push_back(ToUtf8(strBytes.substr(start, nl - 1 - start)));
        start = nl + 1;
    }
    return true;
}

bool MatchLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                std::string& strDiff) {
    // On a mismatch both sides are listed in full, each line indented two spaces.
    if (MatchFrom(expected, 0, actual, 0)) return true;
    std::ostringstream os;
    os << "--- expected\n";
    for (const auto& l : expected) os << "  " << l << "\n";
    os << "--- actual\n";
    for (const auto& l : actual) os << "  " << l << "\n";
    strDiff = os.str();
    return false;
}

}  // namespace koldar::accept
