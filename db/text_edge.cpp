#include "db/text_edge.h"

#include <atomic>
#include <map>
#include <mutex>

namespace koldar {
namespace {

std::mutex g_mutex;
std::map<SQLHDBC, CCharset> g_connections;
std::map<SQLHSTMT, CCharset> g_statements;
// Connections recorded: while none is, nothing is looked up.
std::atomic<int> g_nConnections{0};
std::atomic<int> g_nStatements{0};

const CCharset* StatementCharsetLocked(SQLHSTMT hstmt) {
    auto it = g_statements.find(hstmt);
    return it == g_statements.end() ? nullptr : &it->second;
}

}  // namespace

void SetConnectionCharset(SQLHDBC hdbc, const CCharset& charset) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (charset.IsUtf8()) g_connections.erase(hdbc);
    else g_connections[hdbc] = charset;
    g_nConnections = static_cast<int>(g_connections.size());
}

void ForgetConnectionCharset(SQLHDBC hdbc) noexcept {
    if (g_nConnections.load() == 0) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_connections.erase(hdbc);
    g_nConnections = static_cast<int>(g_connections.size());
}

CCharset ConnectionCharset(SQLHDBC hdbc) {
    if (g_nConnections.load() == 0) return {};
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_connections.find(hdbc);
    return it == g_connections.end() ? CCharset() : it->second;
}

void NoteStatement(SQLHSTMT hstmt, SQLHDBC hdbc) noexcept {
    if (g_nConnections.load() == 0 && g_nStatements.load() == 0) return;
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_connections.find(hdbc);
        if (it == g_connections.end()) g_statements.erase(hstmt);
        else g_statements[hstmt] = it->second;
        g_nStatements = static_cast<int>(g_statements.size());
    } catch (...) {
    }
}

void ForgetStatement(SQLHSTMT hstmt) noexcept {
    if (g_nStatements.load() == 0) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_statements.erase(hstmt);
    g_nStatements = static_cast<int>(g_statements.size());
}

bool StatementConverts(SQLHSTMT hstmt) {
    if (g_nStatements.load() == 0) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    return StatementCharsetLocked(hstmt) != nullptr;
}

bool SqlForDriver(SQLHSTMT hstmt, std::string& strSql, std::string& strError) {
    if (g_nStatements.load() == 0) return true;
    CCharset charset;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CCharset* p = StatementCharsetLocked(hstmt);
        if (!p) return true;
        charset = *p;
    }
    std::string strOut;
    if (!charset.Encode(strSql, strOut, strError)) return false;
    strSql = std::move(strOut);
    return true;
}

std::string TextFromDriver(SQLHSTMT hstmt, std::string_view strText) {
    if (g_nStatements.load() == 0) return std::string(strText);
    CCharset charset;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CCharset* p = StatementCharsetLocked(hstmt);
        if (!p) return std::string(strText);
        charset = *p;
    }
    return charset.DecodeLenient(strText);
}

}  // namespace koldar
