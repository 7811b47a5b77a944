// The two row loops of an execution: the deletion phase of process FULL and
// the main phase that carries every source row into the destination, with
// the row comparison, the row commands and the undoing of a failed row.
#include <algorithm>
#include <string>

#include "db/connect_info.h"
#include "db/diagnostics.h"
#include "db/dialect.h"
#include "engine/batch.h"
#include "engine/job_sql.h"
#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "errors/errors.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "runio/run_ui.h"
#include "values/codepage.h"
#include "values/packed_value.h"
#include "values/text_utf8.h"

namespace koldar {

// The value column `col` would get from the current source row, as an
// update writes it, into `v`. False with the message when it cannot be had.
bool CKoldar::NewValueOf(_FLD_INFO& col, CDataValue& v, std::string& strError) {
    if (!v.PrepareForSqlType(col.nType, col.nSize, false)) v.PrepareForSqlType(col.nType, col.nSize, true);
    switch (col.nRefKind) {
        case REF_LITERAL:
            // The literal as it will be written, so that an unchanged
            // literal column does not make every row an update.
            v.Clear();
            if (!col.strValue.empty() && !v.ConvertFromText(col.strValue.c_str())) {
                strError = col.strColumn + " - " + GetErrorText(kErrWrongValue, col.strValue);
                return false;
            }
            break;
        case REF_PARAMETER: {
            const _FLD_INFO* p = pParameters && col.nRefIndex >= 0 &&
                                         static_cast<size_t>(col.nRefIndex) < pParameters->size()
                                     ? &(*pParameters)[static_cast<size_t>(col.nRefIndex)]
                                     : nullptr;
            if (!p || !v.ConvertFromText(p->strValue.c_str())) {
                strError = GetErrorText(kErrParameterValueConversion, p ? p->strCode : col.strValue);
                return false;
            }
            break;
        }
        case REF_SOURCE:
        case REF_SUBSOURCE:
        case REF_DEST:
        case REF_SUBDEST: {
            const _FLD_INFO* pSource = ReferencedColumn(col);
            std::string strWhy;
            if (!pSource || !ConvertValue(col, v, pSource->value, strWhy)) {
                strError = GetErrorText(kErrColumnValueConversion, pSource ? pSource->strColumn : col.strValue);
                if (pSource) strError += "\n" + col.strColumn + ": " + strWhy;
                return false;
            }
            // Compared as it would be written: a source text in the
            // job's other code page would otherwise differ every time.
            if (pJob->nConvertText != 0 && (col.nRefKind == REF_SOURCE || col.nRefKind == REF_SUBSOURCE))
                ConvertValueText(v, pJob->nConvertText);
            break;
        }
        case REF_CONSTANT: strError = GetErrorText(kErrConstantValueConversion, col.strValue); return false;
        case REF_FUNCTION: {
            // The function's value as the update would write it; a column
            // left uncompared would hide the changes of every later one.
            std::string strResult;
            CDataValue result;
            if (RunValueFunction(pDestInfo, col.nRefIndex, col.strValue, strResult, strError, &result) == SQL_ERROR) {
                strError = GetErrorText(kErrFunctionValueConversion, strError);
                return false;
            }
            std::string strWhy;
            if (!ConvertValue(col, v, result, strWhy)) {
                strError = GetErrorText(kErrFunctionValueConversion, col.strValue) + "\n" + strWhy;
                return false;
            }
            break;
        }
        case REF_PROCEDURE: strError = GetErrorText(kErrProcedureValueConversion, col.strValue); return false;
        default: break;
    }
    // As the column will hold it: a second run after an unchanged source
    // then finds nothing to change.
    FitToColumn(v, DestShape(col), true);
    return true;
}

bool CKoldar::IsPadded(const _FLD_INFO& col) const {
    if (pDestInfo && pDestInfo->traits.bLooseTypes) return false;
    const int nType = NormalizeSqlType(col.nType);
    if (nType == SQL_CHAR) return true;
    // A CHAR a driver describes as VARCHAR (MariaDB's) is told by its type
    // name; no other type is padded, so the names are asked only there.
    if (nType != SQL_VARCHAR) return false;
    for (const char* szName : {"char", "bpchar", "character", "nchar"})
        if (EqualNoCase(col.strTypeName, szName)) return true;
    return false;
}

ColumnShape CKoldar::DestShape(const _FLD_INFO& col) const {
    ColumnShape shape{col.nType, col.nSize, col.nDecimals, col.nNullable == SQL_NO_NULLS && col.nFlag != FLAG_KEY,
                      pDestInfo && pDestInfo->traits.bLooseTypes};
    shape.bBlankPadded = IsPadded(col);
    return shape;
}

bool CKoldar::CompareRow(std::vector<_FLD_INFO>& columns, int /*nMode*/, int& nClass, std::string& strError) {
    nClass = kClassEqual;
    if (arrCompareValues.size() != columns.size()) arrCompareValues.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        _FLD_INFO& col = columns[i];
        if (col.nFlag == FLAG_NOUPDATE) continue;
        // A counter is not evaluated for an update: it never counts as changed.
        if (col.nRefKind == REF_COUNTER) {
            col.bChanged = 0;
            continue;
        }
        CDataValue& v = arrCompareValues[i];
        if (!NewValueOf(col, v, strError)) return false;
        // A CHAR column's blanks are its padding, not its value.
        if (IsPadded(col)) TrimCharPadding(col.value);
        if (!v.Differs(col.value)) {
            col.bChanged = 0;
            continue;
        }
        col.bChanged = 1;
        int nRaise = kClassChanged;
        switch (col.nFlag) {
            case FLAG_ONCHANGE: nRaise = kClassOnChange; break;
            case FLAG_REPLACE_ROW: nRaise = kClassReplace; break;
            case FLAG_DIRECTION: {
                double dOld = col.value.AsDouble(), dNew = v.AsDouble();
                nRaise = dOld < dNew ? kClassPost : dOld > dNew ? kClassPostpone : kClassEqual;
                break;
            }
            default: break;
        }
        if (nRaise > nClass) nClass = nRaise;
    }
    return true;
}

// ---- steps shared by the table and the subtable ----

bool CKoldar::RunEvent(std::vector<_CMD_INFO>& commands, int nEvent, std::string& strError) {
    const int rc = RunCommand(pDestInfo, commands, nEvent, std::string(), strError);
    if (rc == SQL_ERROR) return false;
    if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strError);
    return true;
}

bool CKoldar::DeleteRow(bool bSubtable, bool bReverseCommand, std::string& strError, bool* pReversed) {
    const int nCode = bSubtable ? kErrDeleteSubRow : kErrDeleteRow;
    const int rc =
        bSubtable ? ExecuteModify(pDestInfo, hSubDelete, kOpDelete, arrSubDeleteParams, strSubDelete, false, strError)
                  : ExecuteModify(pDestInfo, hDelete, kOpDelete, arrDeleteParams, strDelete, false, strError);
    if (rc == SQL_ERROR) {
        strError = GetErrorText(nCode, strError) + FailedStatementText(nCode);
        // With manual commit the failed delete has rolled its OnDelete back.
        if (bReverseCommand && !bManualCommit) {
            std::string strSecond;
            if (RunCommand(pDestInfo, bSubtable ? arrSubCommands : arrCommands, EVENT_REDELETE, std::string(),
                           strSecond) == SQL_ERROR)
                ReportReverseFailure(kErrReverseCommand, strSecond);
            else if (pReversed) *pReversed = true;
        }
        return false;
    }
    if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(GetErrorText(nCode, strError));
    return true;
}

// The delete names the row by the values the insert wrote (the columns hold
// them from then on), never by its references evaluated again: a counter or
// a function would give another key and delete nothing. An update or delete
// that finds no row has undone nothing: that is a failure too.
bool CKoldar::ReverseStatement(bool bSubtable, int nOperation, std::string& strSecond) {
    const bool bInsert = nOperation == kOpInsert;
    CStmtHandle& h = bInsert ? (bSubtable ? hSubDelete : hDelete) : (bSubtable ? hSubUpdate : hUpdate);
    int rc = bInsert ? ExecuteModify(pDestInfo, h, kOpDelete, bSubtable ? arrSubDeleteParams : arrDeleteParams,
                                     bSubtable ? strSubDelete : strDelete, false, strSecond)
                     : ExecuteModify(pDestInfo, h, kOpUpdate, bSubtable ? arrSubUpdateParams : arrUpdateParams,
                                     bSubtable ? strSubUpdate : strUpdate, false, strSecond);
    if (rc != SQL_ERROR && ChangedNoRow(h.Get(), rc)) {
        const int nCode = bInsert ? (bSubtable ? kErrDeleteSubRow : kErrDeleteRow)
                                  : (bSubtable ? kErrUpdateSubRow : kErrUpdateRow);
        strSecond = GetErrorText(nCode, FailedStatementText(nCode).substr(1));
        rc = SQL_ERROR;
    }
    return rc != SQL_ERROR;
}

void CKoldar::RestoreColumns(std::vector<_FLD_INFO>& columns, const std::vector<_FLD_INFO>& saved,
                             bool bMarkUnchanged) {
    for (size_t k = 0; k < columns.size() && k < saved.size(); ++k) {
        if (bMarkUnchanged) columns[k].bChanged = 0;
        columns[k].value.Copy(saved[k].value);
    }
}

// Undoes the statement of a row whose command failed: the inserted row is
// deleted, the updated row gets back the values read from the destination.
bool CKoldar::ReverseOperation(int nOperation) {
    std::string strSecond;
    if (ReverseStatement(false, nOperation, strSecond)) return true;
    ReportReverseFailure(kErrReverseOperation, strSecond);
    return false;
}

// A failed fetch is a row error and the scan goes on with the next row (a
// value that does not fit). A cursor or connection that is gone fails every
// fetch from then on: the scan would never end, counting errors. Such a
// failure (SQLSTATE class 08, HY010, 24000, the session ended), or a run
// of failures too long for a select that still works, ends the job instead.
bool CKoldar::FetchCannotGoOn(CStmtHandle& h) {
    constexpr int kMaxFailedFetches = 100;
    // A select whose next step failed to run has no handle left.
    if (!h) return true;
    const std::string strState = DiagnosticState(SQL_HANDLE_STMT, h.Get());
    if (strState.starts_with("08") || strState == "HY010" || strState == "24000") return true;
    // A server that ends the session says so first (PostgreSQL: 57P01 when
    // the session is terminated); the connection is lost just the same.
    if (strState.starts_with("57P")) return true;
    return ++nFailedFetches >= kMaxFailedFetches;
}

CKoldar::RowStep CKoldar::RowError(int nCode, std::string& strError) {
    // A detail step that failed for a lost cursor ends the job (the detail
    // loops record the message, the job fails with it).
    if (!strLostDetailFetch.empty()) return RowStep::End;
    // So does a destination whose connection is gone: every later row would
    // fail the same way, one error line each.
    if (DestinationLost()) {
        strLostDetailFetch = nCode ? GetErrorText(nCode, strError) : strError;
        return RowStep::End;
    }
    return ReportRowError(nCode, strError) ? RowStep::End : RowStep::Next;
}

bool CKoldar::DestinationLost() const {
    if (!pDestInfo || pDestInfo->hdbc == SQL_NULL_HDBC) return false;
    SQLUINTEGER nDead = SQL_CD_FALSE;
    return SQL_SUCCEEDED(SQLGetConnectAttr(pDestInfo->hdbc, SQL_ATTR_CONNECTION_DEAD, &nDead, 0, nullptr)) &&
           nDead == SQL_CD_TRUE;
}

// The scan of the destination. A PostgreSQL driver hands over a select's
// rows all at once unless told otherwise for the whole connection, which
// would make every lookup of the run slower: the scan reads a cursor of the
// server's instead, a thousand rows at a time, and the client holds no more.
// (A cursor "with hold" needs no transaction and outlives commits.)
namespace {
constexpr size_t kScanFetchRows = 1000;
}  // namespace

int CKoldar::OpenScan(const std::string& strSelect, std::vector<_FLD_INFO>& params, std::string& strError) {
    nScanRowsFetched = 0;
    bScanCursor = false;
    keyedScan.Stop();
    // A driver that would hold the whole table reads it in steps by its key
    // where the select allows (the program's own select of its columns).
    if (KeyedSelect keyed; pDestInfo->traits.bHoldsWholeResult &&
                           FindKeyedSelect(*pDestInfo, DestOwner(), strSelect, arrDestColumns, keyed)) {
        keyedScan.Start(keyed);
        arrScanParams = params;
        return FetchKeyedScanStep(strError);
    }
    if (pDestInfo->traits.bServerCursorScan) {
        CStmtHandle h;
        std::string strIgnored;
        const std::string strDeclare = DeclareHeldCursor(pDestInfo->traits, "koldar_scan", strSelect);
        if (h.Allocate(pDestInfo->hdbc) && EvaluateValues(params, kOpOther, strIgnored) &&
            BindParameters(*pDestInfo, h.Get(), params, strIgnored) &&
            TraceStatement(kTraceSel, "SQL SELECT:\n", strDeclare, params) &&
            SQL_SUCCEEDED(ExecuteBound(h.Get(), params, &strDeclare, strIgnored))) {
            bScanCursor = true;
            std::vector<_FLD_INFO> noParams;
            return OpenSelect(pDestInfo, hDestSelect, arrDestColumns, noParams,
                              FetchFromCursor(pDestInfo->traits, "koldar_scan", kScanFetchRows), false, strError);
        }
        // Where the cursor cannot be had, the plain select.
    }
    return OpenSelect(pDestInfo, hDestSelect, arrDestColumns, params, strSelect, false, strError);
}

int CKoldar::FetchScanRow(std::string& strError) {
    if (keyedScan.Active()) return FetchKeyedRow(false, strError);
    int rc = FetchRow(hDestSelect, arrDestColumns, strError);
    if (rc == SQL_NO_DATA && bScanCursor && nScanRowsFetched > 0) {
        // The next thousand rows of the cursor; none left ends the scan.
        std::vector<_FLD_INFO> noParams;
        nScanRowsFetched = 0;
        if (OpenSelect(pDestInfo, hDestSelect, arrDestColumns, noParams,
                       FetchFromCursor(pDestInfo->traits, "koldar_scan", kScanFetchRows), false, strError) == SQL_ERROR)
            return SQL_ERROR;
        rc = FetchRow(hDestSelect, arrDestColumns, strError);
    }
    if (SQL_SUCCEEDED(rc)) ++nScanRowsFetched;
    return rc;
}

bool CKoldar::GoOnAfterFailedScanFetch(std::string& strRowError, std::string& strError) {
    if (FetchCannotGoOn(hDestSelect)) {
        strError = GetErrorText(kErrFetchDestRow, strRowError);
        return false;
    }
    return RowError(kErrFetchDestRow, strRowError) != RowStep::End && !RunAborted();
}

void CKoldar::CloseScan() {
    keyedScan.Stop();
    if (!bScanCursor) return;
    bScanCursor = false;
    hDestSelect.Free();
    RunQuietly(pDestInfo, CloseCursor(pDestInfo->traits, "koldar_scan"));
}

namespace {
// Rows of a fetch of the source's cursor at most: the driver's own steps.
constexpr size_t kSourceFetchRows = 1000;
}  // namespace

// Rows of unbounded texts or binary values, or of fixed widths that a
// thousand rows of would pass the fetch's bytes.
bool CKoldar::SourceRowsMayBeWide() const {
    size_t nWidth = 0;
    for (const _FLD_INFO& f : arrSourceColumns) {
        if (f.nType == SQL_LONGVARCHAR || f.nType == SQL_WLONGVARCHAR || f.nType == SQL_LONGVARBINARY) return true;
        if (f.nSize > 0) nWidth += static_cast<size_t>(f.nSize);
    }
    return nWidth * kSourceFetchRows > batchPolicy.nBatchBytes / 4;
}

int CKoldar::OpenSource(std::string& strError) {
    bSourceCursor = false;
    keyedSource.Stop();
    nSourceFetch = nSourceRowsFetched = nWidestSourceRow = nLargestSourceFetch = 0;
    if (KeyedSelect keyed;
        pSourceInfo->traits.bHoldsWholeResult &&
        FindKeyedSelect(*pSourceInfo, pSourceInfo->strUserName, pJob->strSource, arrSourceColumns, keyed)) {
        keyedSource.Start(keyed);
        return FetchKeyedSourceStep(strError);
    }
    if (pSourceInfo->traits.bServerCursorScan && SourceRowsMayBeWide()) {
        // A cursor "with hold" needs no transaction of the source's.
        CStmtHandle h;
        std::string strIgnored;
        const std::string strDeclare = DeclareHeldCursor(pSourceInfo->traits, "koldar_source", pJob->strSource);
        if (h.Allocate(pSourceInfo->hdbc) && EvaluateValues(arrSourceParams, kOpOther, strIgnored) &&
            BindParameters(*pSourceInfo, h.Get(), arrSourceParams, strIgnored) &&
            TraceStatement(kTraceSel, "SQL SELECT:\n", strDeclare, arrSourceParams) &&
            SQL_SUCCEEDED(ExecuteBound(h.Get(), arrSourceParams, &strDeclare, strIgnored))) {
            bSourceCursor = true;
            return FetchSourceStep(strError);
        }
        // Where the cursor cannot be had (a statement that is no plain
        // select), the driver's steps.
    }
    return OpenSelect(pSourceInfo, hSourceSelect, arrSourceColumns, arrSourceParams, pJob->strSource, false, strError);
}

// The cursor's next rows: as many as a quarter of the budget takes at the
// widest row's width so far (the first fetch, one row, tells the width).
int CKoldar::FetchSourceStep(std::string& strError) {
    const size_t nBytes = std::max<size_t>(batchPolicy.nBatchBytes / 4, 1);
    nSourceFetch = nWidestSourceRow == 0 ? 1 : std::clamp<size_t>(nBytes / nWidestSourceRow, 1, kSourceFetchRows);
    nSourceRowsFetched = 0;
    nLargestSourceFetch = std::max(nLargestSourceFetch, nSourceFetch);
    std::vector<_FLD_INFO> noParams;
    return OpenSelect(pSourceInfo, hSourceSelect, arrSourceColumns, noParams,
                      FetchFromCursor(pSourceInfo->traits, "koldar_source", nSourceFetch), false, strError);
}

// The steps of a source or scan read by its key take a quarter of the
// budget each, as the source's cursor does.
int CKoldar::FetchKeyedSourceStep(std::string& strError) {
    std::vector<_FLD_INFO> params = arrSourceParams;
    const std::string strSql = keyedSource.NextStep(std::max<size_t>(batchPolicy.nBatchBytes / 4, 1), params);
    nLargestSourceFetch = std::max(nLargestSourceFetch, keyedSource.LargestStep());
    return OpenSelect(pSourceInfo, hSourceSelect, arrSourceColumns, params, strSql, false, strError);
}

int CKoldar::FetchKeyedScanStep(std::string& strError) {
    std::vector<_FLD_INFO> params = arrScanParams;
    const std::string strSql = keyedScan.NextStep(std::max<size_t>(batchPolicy.nBatchBytes / 4, 1), params);
    return OpenSelect(pDestInfo, hDestSelect, arrDestColumns, params, strSql, false, strError);
}

// The next row of the source (bSource) or of the scan of the destination,
// read in steps by the table's key (CKeyedRead).
int CKoldar::FetchKeyedRow(bool bSource, std::string& strError) {
    CKeyedRead& read = bSource ? keyedSource : keyedScan;
    CStmtHandle& h = bSource ? hSourceSelect : hDestSelect;
    std::vector<_FLD_INFO>& columns = bSource ? arrSourceColumns : arrDestColumns;
    for (;;) {
        int rc = FetchRow(h, columns, strError);
        // A step that gave all it asked for may have rows after it.
        if (rc == SQL_NO_DATA && read.StepFull()) {
            if ((bSource ? FetchKeyedSourceStep(strError) : FetchKeyedScanStep(strError)) == SQL_ERROR)
                return SQL_ERROR;
            rc = FetchRow(h, columns, strError);
        }
        // (Rows that failed and are gone meanwhile leave nothing unread.)
        if (rc == SQL_NO_DATA) return rc;
        std::string strWhy;
        switch (read.OnRow(rc, columns, strWhy)) {
            case CKeyedRead::Row::Take: return rc;
            case CKeyedRead::Row::PassOver: continue;
            case CKeyedRead::Row::End: break;
        }
        // The read cannot go on, as when a cursor is lost: no handle is left
        // to fetch from.
        strError = GetErrorText(kErrInvalidValue, std::string(bSource ? "источник" : "приемник") +
                                                      " читается по ключу частями, но " + strWhy);
        h.Free();
        return SQL_ERROR;
    }
}

int CKoldar::FetchSourceRow(std::string& strError) {
    if (keyedSource.Active()) return FetchKeyedRow(true, strError);
    int rc = FetchRow(hSourceSelect, arrSourceColumns, strError);
    if (!bSourceCursor) return rc;
    // A fetch that gave all it asked for may have rows after it.
    if (rc == SQL_NO_DATA && nSourceRowsFetched == nSourceFetch) {
        if (FetchSourceStep(strError) == SQL_ERROR) return SQL_ERROR;
        rc = FetchRow(hSourceSelect, arrSourceColumns, strError);
    }
    if (rc == SQL_NO_DATA) return rc;
    ++nSourceRowsFetched;
    if (SQL_SUCCEEDED(rc)) {
        size_t nRowBytes = 0;
        for (const _FLD_INFO& f : arrSourceColumns) nRowBytes += BatchValueBytes(f.value);
        nWidestSourceRow = std::max(nWidestSourceRow, nRowBytes);
    }
    return rc;
}

void CKoldar::CloseSource() {
    keyedSource.Stop();
    if (!bSourceCursor) return;
    bSourceCursor = false;
    hSourceSelect.Free();
    RunQuietly(pSourceInfo, CloseCursor(pSourceInfo->traits, "koldar_source"));
}

// The scan of the destination: each row the source no longer has (or that
// must be replaced) is kept, with only what its deletion needs. False when
// the job must end.
bool CKoldar::ChooseRowsToDelete(int n, std::string& strError) {
    for (int i = 1;; ++i) {
        if (PumpAndCheckStop()) return false;
        ShowProgress(i, n, false);
        std::string strRowError;
        int rc = FetchScanRow(strRowError);
        if (rc == SQL_NO_DATA) break;
        if (rc == SQL_ERROR) {
            if (!GoOnAfterFailedScanFetch(strRowError, strError)) return false;
            continue;
        }
        nFailedFetches = 0;
        if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(GetErrorText(kErrFetchDestRow, strRowError));
        if (ChooseFetchedRow(i) == RowStep::End) return false;
        if (RunAborted()) return false;
    }
    return true;
}

CKoldar::RowStep CKoldar::ChooseFetchedRow(int i) {
    std::string strRowError;
    const int rc = OpenSelect(pSourceInfo, hSourceSelect, arrSourceColumns, arrSourceParams, strSourceKeySelect, true,
                              strRowError);
    bool bSave = false;
    if (rc == SQL_ERROR) {
        if (RowError(kErrFindSourceRow, strRowError) == RowStep::End) return RowStep::End;
    } else if (rc == SQL_NO_DATA) {
        bSave = true;
    } else {
        if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(GetErrorText(kErrFindSourceRow, strRowError));
        int nClass = kClassEqual;
        if (!CompareRow(arrDestColumns, kOpUpdate, nClass, strRowError))
            ReportWarning(GetErrorText(kErrCompareDestRow, strRowError));
        bSave = nClass == kClassReplace;
    }
    // Only the rows to delete are kept, with only what their deletion needs.
    if (bSave) {
        DeletedRow row;
        row.nRow = i;
        for (size_t k : arrDeleteColumns) PackValue(row.packed, arrDestColumns[k].value);
        arrDeleteRows.push_back(std::move(row));
    }
    return RowStep::Next;
}

bool CKoldar::DeletionPhase(std::string& strError) {
    if (RunAborted()) return false;
    SetStage(std::string("Чтение данных из приемника"));
    // The count only feeds the progress display: an empty table ends the
    // scan at its first fetch.
    int n = CountRows(pDestInfo, arrDestParams, strDestScanSelect, strError);
    if (n < 0) {
        if (bAbortRequested) {
            if (pContext) pContext->bRunAbort = true;
            SetError(strError, kErrCountDestRows);
            return false;
        }
        strError.clear();  // only the progress display needed the count
    }
    if (RunAborted()) return false;
    {
        WaitCursor wait(Ui());
        if (OpenScan(strDestScanSelect, arrDestParams, strError) == SQL_ERROR) {
            SetError(strError, kErrFetchDestRow);
            return false;
        }
    }
    if (RunAborted()) return false;
    nShownPercent = 0;
    nFailedFetches = 0;
    // The deletion of a row needs its key columns; commands, the message
    // line and detail rows may read any column of it.
    arrDeleteColumns.clear();
    const bool bWholeRow = bRowEvents || bHasMessageLine || bHasSubtable;
    for (size_t k = 0; k < arrDestColumns.size(); ++k)
        if (bWholeRow || arrDestColumns[k].nFlag == FLAG_KEY) arrDeleteColumns.push_back(k);
    if (!(batchPolicy.nBatchRows > 1 ? BatchChooseRowsToDelete(n, strError) : ChooseRowsToDelete(n, strError)))
        return false;
    hSourceSelect.Free();
    hDestSelect.Free();
    CloseScan();
    for (_FLD_INFO& c : arrSourceColumns) c.value.SetDefault();
    if (RunAborted()) return false;

    SetStage(std::string("Обработка приемника"));
    nShownPercent = 0;
    if (batchPolicy.nBatchRows > 1) return BatchDeleteChosenRows(n);
    for (DeletedRow& row : arrDeleteRows) {
        if (RunAborted()) return false;
        if (PumpAndCheckStop()) {
            bAbortRequested = 1;
            return false;
        }
        ShowProgress(row.nRow, n, true);
        if (DeleteChosenRow(row) == RowStep::End) return false;
        row.packed = std::string();  // done with: its memory goes now
    }
    arrDeleteRows.clear();
    arrDeleteRows.shrink_to_fit();
    return true;
}

// One destination row the source no longer has: put back into the columns,
// deleted with its detail rows and commands, committed.
CKoldar::RowStep CKoldar::DeleteChosenRow(const DeletedRow& row) {
    PutBackDeletedRow(row);
    if (IsDryRun()) {
        DryRunRow(RowEvent::Deleted);
        return RowStep::Next;
    }
    std::string strRowError;
    bool bDeleted = false;
    const RowStep step = DeleteCurrentRow(strRowError, bDeleted);
    if (!bDeleted) return step;
    if (!Commit(strRowError)) {
        // Rolled back with its commands; its detail rows were committed
        // apart and come back.
        strRowError = GetErrorText(kErrDeleteRow, strRowError);
        if (bHasSubtable) UndoSubRows(true);
        return RowError(0, strRowError);
    }
    WriteMessageLine(RowEvent::Deleted);
    return RowStep::Next;
}

void CKoldar::PutBackDeletedRow(const DeletedRow& row) {
    std::string_view packed = row.packed;
    for (size_t k : arrDeleteColumns) {
        _FLD_INFO& c = arrDestColumns[k];
        c.bChanged = 0;
        UnpackValue(packed, c.value);
    }
    // A deleted row has no source row. So that its message line and its
    // commands name the row, the source columns the field map reads take
    // the destination row's values.
    for (const _FLD_INFO& c : arrDestColumns)
        if (c.nRefKind == REF_SOURCE && c.nRefIndex >= 0 && static_cast<size_t>(c.nRefIndex) < arrSourceColumns.size())
            arrSourceColumns[static_cast<size_t>(c.nRefIndex)].value.Convert(c.value);
    if (bHasMessageLine) {
        strMessageLine = EvaluateMessageLine();
        SetStage(strMessageLine);
    }
}

// Deletes the row in the table's columns: its detail rows first, then its
// OnDelete command and the delete itself (not committed). A failure takes
// the detail rows back and is a row error; bDeleted tells whether the row
// went.
CKoldar::RowStep CKoldar::DeleteCurrentRow(std::string& strRowError, bool& bDeleted) {
    bDeleted = false;
    if (bHasSubtable) {
        if (!ProcessSubRows(kMasterDeleted, true, strRowError)) return RowError(0, strRowError);
        if (RunAborted()) return RowStep::End;  // stopped among its detail rows: the row stays
    }
    if ((bRowEvents && !RunEvent(arrCommands, EVENT_ONDELETE, strRowError)) || !DeleteRow(false, true, strRowError)) {
        if (bHasSubtable) UndoSubRows(true);
        return RowError(0, strRowError);
    }
    bDeleted = true;
    return RowStep::Next;
}

bool CKoldar::MainPhase(std::string& strError, bool& bExhausted) {
    bExhausted = false;
    if (RunAborted()) return false;
    SetStage(std::string("Чтение данных из источника"));
    if (bProgressShown && Ui()) {
        Ui()->SetBottomText(std::string());
        Ui()->SetPos(0);
    }
    if (RunAborted()) return false;
    if (!PrepareSelect(pSourceInfo, pJob->strSource, arrSourceParams, pSourceInfo->strUserName, strError)) {
        SetError(strError, kErrSourceSelectParams);
        return false;
    }
    if (bFindDestRow && !PrepareSelect(pDestInfo, strDestKeySelect, arrDestParams, DestOwner(), strError)) {
        SetError(strError, kErrDestQuery);
        return false;
    }
    if (RunAborted()) return false;
    // The count only feeds the progress bar. It is taken by rewriting the
    // select at its first "from", which miscounts some selects (a union
    // whose first part is empty counts 0): whether there are rows is left
    // to the fetch.
    int n = CountRows(pSourceInfo, arrSourceParams, pJob->strSource, strError);
    if (n < 0) {
        if (bAbortRequested) {
            if (pContext) pContext->bRunAbort = true;
            SetError(strError, kErrCountSourceRows);
            return false;
        }
        strError.clear();  // the count only feeds the progress bar
    }
    {
        WaitCursor wait(Ui());
        if (RunAborted()) return false;
        if (OpenSource(strError) == SQL_ERROR) {
            SetError(strError, kErrFetchSourceRow);
            return false;
        }
    }
    if (RunAborted()) return false;
    SetStage(std::string("Передача данных"));
    nShownPercent = 0;
    nFailedFetches = 0;
    if (batchPolicy.nBatchRows > 1) {
        TakeSnapshot();
        int i = 1;
        RowStep step = BatchMainPhase(i, n, strError);
        snapshot.Drop();
        // A source without rows ends the job as it is: OnEnd does not run.
        if (step == RowStep::Done && i == 1) return false;
        if (step == RowStep::Done && !RunAborted()) {
            bExhausted = true;
            return true;
        }
        return false;
    }
    for (int i = 1;; ++i) {
        RowStep step = ProcessSourceRow(i, n, strError);
        // A source without rows ends the job as it is: OnEnd does not run.
        if (step == RowStep::Done && i == 1) return false;
        if (step == RowStep::Done) {
            bExhausted = true;
            return true;
        }
        if (step == RowStep::End || RunAborted()) return false;
    }
}

CKoldar::RowStep CKoldar::ProcessSourceRow(int i, int n, std::string& strError) {
    if (PumpAndCheckStop()) return RowStep::End;
    ShowProgress(i, n, false);
    std::string strRowError;
    int rc = FetchSourceRow(strRowError);
    if (rc == SQL_NO_DATA) return RowStep::Done;
    if (rc == SQL_ERROR) {
        if (FetchCannotGoOn(hSourceSelect)) {
            strError = GetErrorText(kErrFetchSourceRow, strRowError);
            return RowStep::End;
        }
        SetUnreadRowStage(i);
        return RowError(kErrFetchSourceRow, strRowError);
    }
    nFailedFetches = 0;
    if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(GetErrorText(kErrFetchSourceRow, strRowError));
    if (bHasMessageLine) {
        strMessageLine = EvaluateMessageLine();
        SetStage(strMessageLine);
    }
    return ProcessFetchedRow();
}

CKoldar::RowStep CKoldar::ProcessFetchedRow() {
    arrRowChanges.clear();
    std::string strRowError;
    int nOperation = kOpInsert;
    int nClass = kClassEqual;
    RowStep step = RowStep::Next;
    if (bFindDestRow && !LookUpDestRow(nOperation, nClass, step)) return step;
    if (IsDryRun()) {
        // A row to replace goes in anew, as the real run counts it.
        if (nOperation == kOpInsert) DryRunRow(RowEvent::Inserted);
        else if (nClass != kClassEqual) DryRunRow(RowEvent::Updated);
        return RowStep::Next;
    }
    if (nOperation == kOpUpdate && nClass == kClassEqual) {  // equal rows: nothing to write
        if (bHasSubtable && !SubtableRowStep(kOpUpdate, kClassEqual, false, step)) return step;
        return RowStep::Next;
    }
    if (nClass == kClassPostpone && !PostponeRow(step)) return step;
    bool bReplaced = false;
    if (nClass == kClassReplace) {  // replace: the old row goes, the new one is inserted
        bool bDeleted = false;
        step = DeleteCurrentRow(strRowError, bDeleted);
        if (!bDeleted) return step;
        // With manual commit the delete stays open until the insert is done,
        // so that a failing insert rolls both back. The old row and the
        // entries of its deleted detail rows are kept until the new row is
        // in: a failure from here on puts them back.
        bReplaced = true;
        arrReplacedRow = CopyFields(arrDestColumns);
        arrReplacedSubRows = std::move(arrSubRows);
        arrSubRows.clear();
    }
    if (!WriteRow(nOperation, bReplaced, step)) return step;
    if (bRowEvents && (nOperation == kOpInsert || (nClass != kClassPost && nClass != kClassPostpone)) &&
        !RowCommand(nOperation, nClass, bReplaced, step))
        return step;
    if (bHasOnChange && nOperation == kOpUpdate && nClass == kClassOnChange && !RowChangeCommands(nOperation, step))
        return step;
    // A deferred constraint fails only here: the row is not written, and the
    // rollback has taken its commands and a replaced row's delete with it.
    if (!Commit(strRowError)) {
        strRowError = GetErrorText(nOperation == kOpInsert ? kErrInsertRow : kErrUpdateRow, strRowError);
        if (bReplaced) RestoreReplacedRow(false);
        return RowError(0, strRowError);
    }
    if (bHasSubtable && !SubtableRowStep(nOperation, nClass, false, step)) return step;
    if (nOperation == kOpInsert) {
        WriteMessageLine(RowEvent::Inserted);
        return RowStep::Next;
    }
    WriteMessageLine(RowEvent::Updated);
    if (nClass == kClassPost) return PostRow();
    return RowStep::Next;
}

// The destination row of the source row, by key, compared: an update of the
// change class found, or an insert (no row, or a row to replace). False
// when the lookup failed (a row error; `step` says how the loop goes on).
bool CKoldar::LookUpDestRow(int& nOperation, int& nClass, RowStep& step) {
    std::string strRowError;
    const int rc = OpenSelect(pDestInfo, hDestSelect, arrDestColumns, arrDestParams, strDestKeySelect, true,
                              strRowError);
    if (rc == SQL_ERROR) {
        step = RowError(kErrFindDestRow, strRowError);
        return false;
    }
    if (rc == SQL_NO_DATA) return true;
    if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(GetErrorText(kErrFindDestRow, strRowError));
    if (!CompareRow(arrDestColumns, kOpUpdate, nClass, strRowError))
        ReportWarning(GetErrorText(kErrCompareDestRow, strRowError));
    nOperation = nClass == kClassReplace ? kOpInsert : kOpUpdate;
    return true;
}

// A postponed row: its detail rows' and its own OnDelete commands run, no
// statement; then it is updated like any changed row.
bool CKoldar::PostponeRow(RowStep& step) {
    std::string strRowError;
    if (bHasSubtable) {
        if (!PostSubRows(kPostponeDetails, strRowError)) {
            step = RowError(0, strRowError);
            return false;
        }
        if (RunAborted()) {
            step = RowStep::End;
            return false;
        }
    }
    if ((bRowEvents && !RunEvent(arrCommands, EVENT_ONDELETE, strRowError)) || !Commit(strRowError)) {
        if (bHasSubtable) UndoSubRows(true);
        step = RowError(0, strRowError);
        return false;
    }
    ClearRowList(arrSubRows);
    WriteMessageLine(RowEvent::Deferred);
    return true;
}

// The insert or update of the row. A failure puts a replaced row back.
bool CKoldar::WriteRow(int nOperation, bool bReplaced, RowStep& step) {
    std::string strRowError;
    const int nCode = nOperation == kOpInsert ? kErrInsertRow : kErrUpdateRow;
    const int rc = nOperation == kOpInsert
                       ? ExecuteModify(pDestInfo, hInsert, kOpInsert, arrInsertParams, strInsert, true, strRowError)
                       : ExecuteModify(pDestInfo, hUpdate, kOpUpdate, arrUpdateParams, strUpdate, true, strRowError);
    if (rc == SQL_ERROR) {
        strRowError = GetErrorText(nCode, strRowError) + FailedStatementText(nCode);
        // With manual commit the failed insert has rolled the delete back.
        if (bReplaced) RestoreReplacedRow(!bManualCommit);
        step = RowError(0, strRowError);
        return false;
    }
    if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(GetErrorText(nCode, strRowError));
    return true;
}

// The OnInsert or OnUpdate command of the written row. A failure takes the
// row back (and puts a replaced row back); a failed OnInsert of a master row
// whose detail rows follow keeps the row when its CallBack succeeds, and its
// detail rows go in without commands.
bool CKoldar::RowCommand(int nOperation, int nClass, bool bReplaced, RowStep& step) {
    std::string strRowError;
    const int rc = RunCommand(pDestInfo, arrCommands, nOperation == kOpInsert ? EVENT_ONINSERT : EVENT_ONUPDATE,
                              std::string(), strRowError);
    if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strRowError);
    if (rc != SQL_ERROR) return true;
    if (!bManualCommit && nOperation == kOpInsert && bHasSubtable) {
        std::string strSecond;
        if (RunCommand(pDestInfo, arrCommands, EVENT_CALLBACK, std::string(), strSecond) == SQL_ERROR) {
            ReportReverseFailure(kErrReverseOperation, strSecond);
            if (ReverseOperation(nOperation) && bReplaced) RestoreReplacedRow(true);
            step = RowError(0, strRowError);
            return false;
        }
        // The row stays; its detail rows go in without commands.
        if (SubtableRowStep(kOpInsert, nClass, true, step)) step = RowError(0, strRowError);
        return false;
    }
    // With manual commit the failing command has rolled the row back, and a
    // replaced row's delete with it; its detail rows were committed apart
    // and come back in any case.
    if (!bManualCommit) {
        if (ReverseOperation(nOperation) && bReplaced) RestoreReplacedRow(true);
    } else if (bReplaced) {
        RestoreReplacedRow(false);
    }
    step = RowError(0, strRowError);
    return false;
}

// The OnChange commands of an updated row; a failure takes back its
// OnUpdate and its update.
bool CKoldar::RowChangeCommands(int nOperation, RowStep& step) {
    std::string strRowError;
    const int rc = RunOnChangeCommands(pDestInfo, arrDestColumns, arrCommands, EVENT_ONCHANGE, strRowError);
    if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strRowError);
    if (rc != SQL_ERROR) return true;
    if (!bManualCommit) {
        if (bRowEvents) {
            std::string strSecond;
            if (RunCommand(pDestInfo, arrCommands, EVENT_REUPDATE, std::string(), strSecond) == SQL_ERROR)
                ReportReverseFailure(kErrReverseCommand, strSecond);
        }
        ReverseOperation(nOperation);
    }
    step = RowError(0, strRowError);
    return false;
}

// Puts back a replaced row whose new row failed (and was taken back): with
// `bReinsert` the old row as it was read, then its detail rows.
void CKoldar::RestoreReplacedRow(bool bReinsert) {
    if (bReinsert) {
        for (size_t k = 0; k < arrDestColumns.size() && k < arrReplacedRow.size(); ++k)
            arrDestColumns[k].value.Copy(arrReplacedRow[k].value);
        std::string strSecond;
        if (ExecuteModify(pDestInfo, hInsert, kOpInsert, arrInsertParams, strInsert, false, strSecond) == SQL_ERROR ||
            !Commit(strSecond))
            ReportReverseFailure(kErrReverseOperation, strSecond);
    }
    if (bHasSubtable) {
        arrSubRows = std::move(arrReplacedSubRows);
        UndoSubRows(true);
    }
    ClearRowList(arrReplacedSubRows);
    arrReplacedRow.clear();
}

// Change class 3: the row is posted, its OnInsert command runs as the posting.
CKoldar::RowStep CKoldar::PostRow() {
    std::string strIgnored;
    EvaluateValues(arrDestColumns, kOpUpdate, strIgnored);
    if (bRowEvents) {
        std::string strRowError;
        int rc = RunCommand(pDestInfo, arrCommands, EVENT_ONINSERT, std::string(), strRowError);
        if (rc == SQL_ERROR) {
            std::string strSecond;
            if (RunCommand(pDestInfo, arrCommands, EVENT_CALLBACK, std::string(), strSecond) == SQL_ERROR) {
                ReportReverseFailure(kErrReverseOperation, strSecond);
            } else {
                Commit();
            }
            return RowError(0, strRowError);
        }
        if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strRowError);
    }
    std::string strRowError;
    if (!Commit(strRowError)) return RowError(0, strRowError);
    if (bHasSubtable) {
        RowStep step = RowStep::Next;
        if (!PostSubtableRows(step)) return step;
    }
    WriteMessageLine(RowEvent::Posted);
    return RowStep::Next;
}

}  // namespace koldar
