// The statement steps of the row loops: counting, opening and fetching
// selects, running an insert, update or delete with bound parameters, and the
// text forms of statements used in traces and messages.
#include <cstdio>
#include <string>

#include "common/check.h"
#include "db/connect_info.h"
#include "db/diagnostics.h"
#include "db/keyed_steps.h"
#include "engine/job_sql.h"
#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "errors/errors.h"
#include "values/data_value.h"
#include "values/text_utf8.h"

namespace koldar {

int CKoldar::CountRows(_CONNECT_INFO* pConn, std::vector<_FLD_INFO>& params, const std::string& strSelect,
                       std::string& strError) {
    // A select that may do more than read (a function in its "from" that
    // takes rows off a queue) is never run for the count: the progress then
    // goes without a total.
    std::string strCount;
    if (!RowCountSql(strSelect, strCount)) return 0;
    return RunCount(pConn, params, strCount, strError);
}

int CKoldar::RunCount(_CONNECT_INFO* pConn, std::vector<_FLD_INFO>& params, const std::string& strCount,
                      std::string& strError) {
    if (!EvaluateValues(params, kOpOther, strError)) {
        SetError(strError, kErrSetParameters);
        return SQL_ERROR;
    }
    CStmtHandle h;
    if (!h.Allocate(pConn->hdbc)) {
        strError = GetErrorText(kErrStatementHandle);
        return SQL_ERROR;
    }
    WaitCursor wait(Ui());
    if (!PrepareStatement(h.Get(), strCount, strError)) return SQL_ERROR;
    if (!BindParameters(*pConn, h.Get(), params, strError)) {
        SetError(strError, kErrBindParameters);
        return SQL_ERROR;
    }
    SQLINTEGER nCount = 0;
    SQLLEN nInd = 0;
    if (!SQL_SUCCEEDED(SQLBindCol(h.Get(), 1, SQL_C_SLONG, &nCount, sizeof nCount, &nInd))) {
        std::string strDiag;
        GetDiagnosticText(h.Get(), strDiag);
        strError = GetErrorText(kErrBindColumn, "count(*)\n" + strDiag);
        return SQL_ERROR;
    }
    if (!TraceStatement(kTraceSel, "SQL SELECT:\n", strCount, params)) return SQL_ERROR;
    SQLRETURN rc = ExecuteBound(h.Get(), params, nullptr, strError);
    if (rc != SQL_SUCCESS) {
        if (rc != SQL_ERROR) GetDiagnosticText(h.Get(), strError);
        return SQL_ERROR;
    }
    rc = SQLFetch(h.Get());
    if (!SQL_SUCCEEDED(rc)) {
        GetDiagnosticText(h.Get(), strError);
        return SQL_ERROR;
    }
    return static_cast<int>(nCount);
}

int CKoldar::OpenSelect(_CONNECT_INFO* pConn, CStmtHandle& h, std::vector<_FLD_INFO>& columns,
                        std::vector<_FLD_INFO>& params, const std::string& strSelect, bool bFetchFirst,
                        std::string& strError) {
    // A select run again (a key lookup, row after row) keeps its column
    // bindings while the column values have not moved: bindings outlive
    // SQL_CLOSE. Otherwise the columns are unbound now and bound again after
    // the execution.
    const bool bKeepColumns = h && h.ColumnsBoundFor(strSelect) &&
                              SameColumnBindings(*pConn, columns, h.BoundColumns());
    if (h) {
        SQLFreeStmt(h.Get(), SQL_CLOSE);
        if (!bKeepColumns) {
            SQLFreeStmt(h.Get(), SQL_UNBIND);
            h.ForgetColumns();
        }
        SQLFreeStmt(h.Get(), SQL_RESET_PARAMS);
    } else if (!h.Allocate(pConn->hdbc)) {
        strError = GetErrorText(kErrStatementHandle);
        return SQL_ERROR;
    }
    if (!EvaluateValues(params, kOpOther, strError)) {
        SetError(strError, kErrSetParameters);
        return SQL_ERROR;
    }
    // A lookup by key (a select whose first row is taken) with a NULL key
    // finds nothing by definition: the row has no key, and would otherwise
    // be written again at every run, or deleted without a trace.
    if (bFetchFirst)
        for (const _FLD_INFO& p : params)
            if (p.value.IsNull()) {
                strError = GetErrorText(kErrInvalidValue, p.strColumn + " = NULL");
                return SQL_ERROR;
            }
    if (!BindParameters(*pConn, h.Get(), params, strError)) {
        SetError(strError, kErrBindParameters);
        h.Free();
        return SQL_ERROR;
    }
    if (!TraceStatement(kTraceSel, "SQL SELECT:\n", strSelect, params)) return SQL_ERROR;
    SQLRETURN rc = ExecuteHandle(h, strSelect, params, strError);
    if (rc == SQL_ERROR) return SQL_ERROR;
    if (!bKeepColumns) {
        if (!BindColumns(*pConn, h.Get(), columns, strError, &h.BoundColumns())) {
            h.ForgetColumns();
            SetError(strError, kErrBindColumns);
            return SQL_ERROR;
        }
        h.SetColumnsBound(strSelect);
    }
    if (bFetchFirst) return FetchRow(h, columns, strError);
    return rc == SQL_SUCCESS_WITH_INFO ? 1 : 0;
}

int CKoldar::FetchRow(CStmtHandle& h, std::vector<_FLD_INFO>& columns, std::string& strError) {
    const _CONNECT_INFO& info = &h == &hSourceSelect || &h == &hSubSourceSelect ? *pSourceInfo : *pDestInfo;
    return koldar::FetchRow(info, h, columns, strError);
}

// Insert, update and delete keep their handle for the whole job. Without
// manual commit the text is prepared once and executed row after row; with
// manual commit the driver may drop prepared statements at each commit, so
// the text is sent directly every time.
SQLRETURN CKoldar::ExecuteHandle(CStmtHandle& h, const std::string& strStatement, std::vector<_FLD_INFO>& params,
                                 std::string& strError) {
    SQLRETURN rc;
    if (bManualCommit) {
        // A text sent whole replaces what the handle had prepared.
        h.SetPrepared(std::string());
        rc = ExecuteBound(h.Get(), params, &strStatement, strError);
    } else {
        if (!h.IsPrepared(strStatement)) {
            if (!PrepareStatement(h.Get(), strStatement, strError)) return SQL_ERROR;
            h.SetPrepared(strStatement);
        }
        rc = ExecuteBound(h.Get(), params, nullptr, strError);
    }
    // A driver may refuse a handle whose execution failed (MariaDB's says
    // "Statement is not prepared" at the next row that sends a long value
    // in parts): the next row gets a fresh handle.
    if (rc == SQL_ERROR) h.Free();
    return rc;
}

int CKoldar::ExecuteModify(_CONNECT_INFO* pConn, CStmtHandle& h, int nOperation, std::vector<_FLD_INFO>& params,
                           const std::string& strStatement, bool bEvaluate, std::string& strError) {
    KOLDAR_ASSERT(pConn != pDestInfo || DestinationIsFree());
    if (h) {
        SQLFreeStmt(h.Get(), SQL_RESET_PARAMS);
    } else if (!h.Allocate(pConn->hdbc)) {
        strError = GetErrorText(kErrStatementHandle);
        return SQL_ERROR;
    }
    const bool bSubtable = !params.empty() && params[0].nParamKind == REF_SUBDEST;
    bValuesFailed = false;
    if (bEvaluate) {
        if (!EvaluateValues(params, nOperation, strError)) {
            SetError(strError, kErrSetParameters);
            bValuesFailed = true;
            return SQL_ERROR;
        }
        // An update leaves a counter column as the destination row has it.
        if (nOperation == kOpUpdate &&
            !KeepCounterValues(params, bSubtable ? arrSubDestColumns : arrDestColumns, strError)) {
            SetError(strError, kErrSetParameters);
            return SQL_ERROR;
        }
        if (pJob->nConvertText != 0) ConvertFieldText(params, nOperation, pJob->nConvertText);
    } else if (!CopyOldValues(params, strError)) {
        SetError(strError, kErrSetParameters);
        return SQL_ERROR;
    }
    if (!BindParameters(*pConn, h.Get(), params, strError)) {
        SetError(strError, kErrBindParameters);
        return SQL_ERROR;
    }
    static const char* const kHeaders[] = {"", "SQL INSERT:\n", "SQL UPDATE:\n", "SQL DELETE:\n"};
    const char* szHeader = nOperation >= 1 && nOperation <= 3 ? kHeaders[nOperation] : "SQL COMMAND:\n";
    if (!TraceStatement(kTraceOpr, szHeader, strStatement, params)) return SQL_ERROR;
    SQLRETURN rc = ExecuteHandle(h, strStatement, params, strError);
    if (rc == SQL_ERROR) {
        if (bManualCommit) CommitOrRollback(pConn->hdbc, false);
        return SQL_ERROR;
    }
    // The table's columns hold the row just inserted from now on, so that
    // "#" references of its commands name the new row, not one read before.
    if (nOperation == kOpInsert && !bSubtable) TakeWrittenValues(params, arrDestColumns);
    if (rc == SQL_SUCCESS_WITH_INFO) {
        GetDiagnosticText(h.Get(), strError);
        return 1;
    }
    // An update or delete that touched no row reports "no data"; for the
    // row loop that is success.
    return rc == SQL_NO_DATA ? SQL_NO_DATA : 0;
}

std::string CKoldar::RenderStatement(const std::string& strStatement, const std::vector<_FLD_INFO>& params) const {
    std::string out;
    out.reserve(strStatement.size() + params.size() * 8);
    size_t k = 0;
    for (char c : strStatement) {
        if (c != '?' || k >= params.size()) {
            out += c;
            continue;
        }
        out += LiteralText(params[k++].value);
    }
    return out;
}

std::optional<std::string> CsvValueText(const CDataValue& v) {
    if (v.IsNull()) return std::nullopt;
    return v.ToText();
}

std::string LiteralText(const CDataValue& v) {
    if (v.IsNull()) return "NULL";
    const bool bQuote = v.type == SQL_C_CHAR || v.type == SQL_C_TIMESTAMP || v.type == SQL_C_DATE ||
                        v.type == SQL_C_TIME || v.type == SQL_C_BINARY || v.type == SQL_C_GUID;
    std::string strText;
    if (v.type == SQL_C_BINARY && v.length > kShownValueChars) {
        // Only the bytes that are shown are turned into hex digits.
        CDataValue head;
        head.SetBinary(v.GetBuffer(), static_cast<long>(kShownValueChars / 2));
        strText = head.ToText() + "… (" + std::to_string(v.length) + " байт)";
    } else {
        strText = v.ToText();
        if (strText.size() > kShownValueChars && Utf8Length(strText) > kShownValueChars) {
            const size_t nBytes = strText.size();
            strText.resize(Utf8Prefix(strText, kShownValueChars));
            strText += "… (" + std::to_string(nBytes) + " байт)";
        }
    }
    return bQuote ? "'" + strText + "'" : strText;
}

std::string CKoldar::FailedStatementText(int nCode) const {
    // A row whose values could not be made has no statement of its own: the
    // message names the column and the value.
    if (bValuesFailed) return {};
    switch (nCode) {
        case kErrInsertRow: return "\n" + RenderStatement(strInsert, arrInsertParams);
        case kErrUpdateRow: return "\n" + RenderStatement(strUpdate, arrUpdateParams);
        case kErrDeleteRow: return "\n" + RenderStatement(strDelete, arrDeleteParams);
        case kErrInsertSubRow: return "\n" + RenderStatement(strSubInsert, arrSubInsertParams);
        case kErrUpdateSubRow: return "\n" + RenderStatement(strSubUpdate, arrSubUpdateParams);
        case kErrDeleteSubRow: return "\n" + RenderStatement(strSubDelete, arrSubDeleteParams);
        default: return {};
    }
}

std::string CKoldar::EvaluateMessageLine() {
    std::string strIgnored;
    if (!EvaluateValues(arrMessageParams, kOpOther, strIgnored)) return pJob->strMessage;
    return RenderMessage(pJob->strMessage, arrMessageParams);
}

bool CKoldar::CopyOldValues(std::vector<_FLD_INFO>& params, std::string& strError) {
    for (_FLD_INFO& p : params) {
        const std::vector<_FLD_INFO>* pList = nullptr;
        if (p.nParamKind == REF_DEST) pList = &arrDestColumns;
        else if (p.nParamKind == REF_SUBDEST) pList = &arrSubDestColumns;
        if (!pList) continue;
        if (p.nParamIndex < 0 || static_cast<size_t>(p.nParamIndex) >= pList->size()) {
            strError = GetErrorText(kErrColumnValueConversion, p.strColumn);
            return false;
        }
        const _FLD_INFO& col = (*pList)[static_cast<size_t>(p.nParamIndex)];
        if (!p.value.Convert(col.value)) {
            strError = GetErrorText(kErrColumnValueConversion, col.strColumn);
            return false;
        }
    }
    return true;
}

void CKoldar::SaveRow(std::vector<_ROW_INFO>& rows, const std::vector<_FLD_INFO>& first,
                      const std::vector<_FLD_INFO>& second, int nRow, int nAction, int nMode, int nAux) {
    _ROW_INFO row;
    row.nRow = nRow;
    row.nAction = nAction;
    row.nMode = nMode;
    row.nAux = nAux;
    row.pFirstCopy = CopyFields(first);
    row.pSecondCopy = CopyFields(second);
    rows.push_back(std::move(row));
}

void CKoldar::ClearRowList(std::vector<_ROW_INFO>& rows) {
    rows.clear();
    rows.shrink_to_fit();
}

}  // namespace koldar
