// Floors of the run benchmark (bench/run-bench.sh): the least work an ODBC
// client does to read a table or to copy it row by row, through the same
// driver manager and drivers as koldar-run, with nothing of Koldar in it.
//
//   odbc_floor scan <connstr> <select>
//       fetches every row of the select, reading each column as text with
//       SQLGetData, and prints the number of rows;
//   odbc_floor copy <srcconn> <select> <dstconn> <insert-with-?> <commit-every> [rows-a-statement]
//       reads the rows as scan does and inserts each one with a prepared
//       insert whose parameters are all bound as SQL_C_CHAR text, with
//       autocommit off and a commit every <commit-every> rows; prints the
//       number of rows copied. With rows-a-statement (more than 1), that
//       many rows go in one multi-row insert (the insert's values group
//       repeated), each parameter bound once to its row's buffer; the rest
//       of the rows in a statement of their own.
//
// Exit code 0 on success, 1 on an ODBC error (its diagnostics on stderr),
// 2 on bad arguments.
#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void PrintDiag(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    std::fprintf(stderr, "odbc_floor: %s failed\n", what);
    SQLCHAR state[6], text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len)); ++i)
        std::fprintf(stderr, "  [%s] (%d) %s\n", reinterpret_cast<char*>(state), static_cast<int>(native),
                     reinterpret_cast<char*>(text));
}

[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    PrintDiag(type, handle, what);
    std::exit(1);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (!SQL_SUCCEEDED(rc)) Fail(type, handle, what);
}

SQLHENV NewEnv() {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        std::fprintf(stderr, "odbc_floor: no ODBC environment\n");
        std::exit(1);
    }
    Check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_HANDLE_ENV, env,
          "SQLSetEnvAttr");
    return env;
}

SQLHDBC Connect(SQLHENV env, const std::string& connstr) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle(DBC)");
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    Check(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connstr.c_str(), SQL_NTS, out, sizeof out, &outLen,
                           SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    return dbc;
}

void Disconnect(SQLHDBC dbc) {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

// One column of the current row as text; false when it is NULL.
bool GetText(SQLHSTMT stmt, SQLUSMALLINT col, std::vector<char>& buf, SQLLEN& len) {
    if (buf.size() < 256) buf.resize(256);
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(stmt, col, SQL_C_CHAR, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
    if (rc == SQL_NO_DATA) {
        len = 0;
        return true;
    }
    Check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
    if (ind == SQL_NULL_DATA) return false;
    size_t have = 0;
    // Long values come in pieces: each piece but the last fills the buffer
    // less its terminating zero.
    while (rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) >= buf.size() - have)) {
        have = buf.size() - 1;
        buf.resize(ind == SQL_NO_TOTAL ? buf.size() * 2 : have + static_cast<size_t>(ind) + 1);
        rc = SQLGetData(stmt, col, SQL_C_CHAR, buf.data() + have, static_cast<SQLLEN>(buf.size() - have), &ind);
        if (rc == SQL_NO_DATA) {
            ind = 0;
            break;
        }
        Check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
    }
    len = static_cast<SQLLEN>(have) + (ind == SQL_NO_TOTAL ? 0 : ind);
    return true;
}

SQLHSTMT OpenSelect(SQLHDBC dbc, const std::string& select, SQLSMALLINT& cols) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle(STMT)");
    Check(SQLExecDirect(stmt, (SQLCHAR*)select.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt, "select");
    Check(SQLNumResultCols(stmt, &cols), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
    return stmt;
}

bool Fetch(SQLHSTMT stmt) {
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) return false;
    Check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
    return true;
}

int Scan(const std::string& connstr, const std::string& select) {
    SQLHENV env = NewEnv();
    SQLHDBC dbc = Connect(env, connstr);
    SQLSMALLINT cols = 0;
    SQLHSTMT stmt = OpenSelect(dbc, select, cols);
    std::vector<std::vector<char>> bufs(cols);
    unsigned long long rows = 0;
    SQLLEN len = 0;
    while (Fetch(stmt)) {
        for (SQLSMALLINT c = 0; c < cols; ++c) GetText(stmt, static_cast<SQLUSMALLINT>(c + 1), bufs[c], len);
        ++rows;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Disconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    std::printf("%llu\n", rows);
    return 0;
}

void Commit(SQLHDBC dbc) { Check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc, "commit"); }

// The two connections of a copy: the destination's with autocommit off.
struct CopyConnections {
    SQLHENV env = NewEnv();
    SQLHDBC src = SQL_NULL_HDBC, dst = SQL_NULL_HDBC;
    CopyConnections(const std::string& srcconn, const std::string& dstconn)
        : src(Connect(env, srcconn)), dst(Connect(env, dstconn)) {
        Check(SQLSetConnectAttr(dst, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, dst, "autocommit off");
    }
    // Commits what is left, closes both and prints the rows copied.
    int Finish(unsigned long long rows) {
        Commit(dst);
        Disconnect(dst);
        Disconnect(src);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        std::printf("%llu\n", rows);
        return 0;
    }
};

// The insert with its values group, from the last "values" on, repeated
// for `rows` rows.
std::string MultiRowInsert(const std::string& insert, size_t rows) {
    std::string lower = insert;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t at = lower.rfind("values");
    const size_t open = at == std::string::npos ? std::string::npos : insert.find('(', at);
    if (open == std::string::npos) return insert;
    const std::string group = insert.substr(open);
    std::string sql = insert;
    for (size_t r = 1; r < rows; ++r) sql += "," + group;
    return sql;
}

// A prepared multi-row insert and the buffers its parameters are bound to.
struct RowsStatement {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::vector<char*> bound;  // per parameter
};

void PrepareRows(SQLHDBC dst, const std::string& insert, size_t rows, size_t cols, RowsStatement& st) {
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dst, &st.stmt), SQL_HANDLE_DBC, dst, "SQLAllocHandle(STMT)");
    Check(SQLPrepare(st.stmt, (SQLCHAR*)MultiRowInsert(insert, rows).c_str(), SQL_NTS), SQL_HANDLE_STMT, st.stmt,
          "prepare insert");
    st.bound.assign(rows * cols, nullptr);
}

// Sends the rows of text the statement takes from bufs/inds (row after row).
void SendRows(RowsStatement& st, std::vector<std::vector<char>>& bufs, std::vector<SQLLEN>& inds) {
    for (size_t p = 0; p < st.bound.size(); ++p) {
        if (st.bound[p] == bufs[p].data()) continue;
        Check(SQLBindParameter(st.stmt, static_cast<SQLUSMALLINT>(p + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                               bufs[p].size(), 0, bufs[p].data(), static_cast<SQLLEN>(bufs[p].size()), &inds[p]),
              SQL_HANDLE_STMT, st.stmt, "SQLBindParameter");
        st.bound[p] = bufs[p].data();
    }
    Check(SQLExecute(st.stmt), SQL_HANDLE_STMT, st.stmt, "insert");
}

int CopyRows(const std::string& srcconn, const std::string& select, const std::string& dstconn,
             const std::string& insert, unsigned long long commitEvery, size_t perStatement) {
    CopyConnections conn(srcconn, dstconn);
    const SQLHDBC dst = conn.dst;
    SQLSMALLINT cols = 0;
    SQLHSTMT in = OpenSelect(conn.src, select, cols);
    const size_t nCols = static_cast<size_t>(cols);
    RowsStatement full;
    PrepareRows(dst, insert, perStatement, nCols, full);
    std::vector<std::vector<char>> bufs(perStatement * nCols);
    std::vector<SQLLEN> inds(perStatement * nCols);
    unsigned long long rows = 0, uncommitted = 0;
    size_t held = 0;
    for (bool more = Fetch(in);; more = Fetch(in)) {
        if (more) {
            for (size_t c = 0; c < nCols; ++c) {
                SQLLEN len = 0;
                const size_t p = held * nCols + c;
                inds[p] = GetText(in, static_cast<SQLUSMALLINT>(c + 1), bufs[p], len) ? len : SQL_NULL_DATA;
            }
            ++held;
            ++rows;
        }
        if (held == perStatement) {
            SendRows(full, bufs, inds);
            uncommitted += held;
            held = 0;
        } else if (!more && held > 0) {
            RowsStatement rest;
            PrepareRows(dst, insert, held, nCols, rest);
            SendRows(rest, bufs, inds);
            SQLFreeHandle(SQL_HANDLE_STMT, rest.stmt);
            uncommitted += held;
            held = 0;
        }
        if (uncommitted >= commitEvery) {
            Commit(dst);
            uncommitted = 0;
        }
        if (!more) break;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, full.stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, in);
    return conn.Finish(rows);
}

int Copy(const std::string& srcconn, const std::string& select, const std::string& dstconn, const std::string& insert,
         unsigned long long commitEvery) {
    CopyConnections conn(srcconn, dstconn);
    const SQLHDBC dst = conn.dst;
    SQLSMALLINT cols = 0;
    SQLHSTMT in = OpenSelect(conn.src, select, cols);

    SQLHSTMT out = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dst, &out), SQL_HANDLE_DBC, dst, "SQLAllocHandle(STMT)");
    Check(SQLPrepare(out, (SQLCHAR*)insert.c_str(), SQL_NTS), SQL_HANDLE_STMT, out, "prepare insert");
    SQLSMALLINT params = 0;
    Check(SQLNumParams(out, &params), SQL_HANDLE_STMT, out, "SQLNumParams");
    if (params != cols) {
        std::fprintf(stderr, "odbc_floor: the select has %d columns, the insert %d parameters\n", cols, params);
        return 2;
    }

    std::vector<std::vector<char>> bufs(cols);
    std::vector<SQLLEN> inds(cols);
    std::vector<char*> bound(cols, nullptr);  // the buffer each parameter is bound to
    unsigned long long rows = 0;
    while (Fetch(in)) {
        for (SQLSMALLINT c = 0; c < cols; ++c) {
            SQLLEN len = 0;
            inds[c] = GetText(in, static_cast<SQLUSMALLINT>(c + 1), bufs[c], len) ? len : SQL_NULL_DATA;
            // Bound once, again only when a long value moved the buffer.
            if (bound[c] != bufs[c].data()) {
                Check(SQLBindParameter(out, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                       bufs[c].size(), 0, bufs[c].data(), static_cast<SQLLEN>(bufs[c].size()),
                                       &inds[c]),
                      SQL_HANDLE_STMT, out, "SQLBindParameter");
                bound[c] = bufs[c].data();
            }
        }
        Check(SQLExecute(out), SQL_HANDLE_STMT, out, "insert");
        if (++rows % commitEvery == 0) Commit(dst);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, out);
    SQLFreeHandle(SQL_HANDLE_STMT, in);
    return conn.Finish(rows);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: odbc_floor scan <connstr> <select>\n"
                 "       odbc_floor copy <srcconn> <select> <dstconn> <insert-with-?> <commit-every> "
                 "[rows-a-statement]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "scan") return Scan(argv[2], argv[3]);
    if ((argc == 7 || argc == 8) && std::string(argv[1]) == "copy") {
        char* end = nullptr;
        unsigned long long every = std::strtoull(argv[6], &end, 10);
        if (every == 0 || *end != '\0') return Usage();
        unsigned long long perStatement = 1;
        if (argc == 8) {
            perStatement = std::strtoull(argv[7], &end, 10);
            if (perStatement == 0 || perStatement > 10000 || *end != '\0') return Usage();
        }
        if (perStatement > 1) return CopyRows(argv[2], argv[3], argv[4], argv[5], every, perStatement);
        return Copy(argv[2], argv[3], argv[4], argv[5], every);
    }
    return Usage();
}
