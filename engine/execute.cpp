// Execution of a prepared job: statement building, the start command, the
// deletion phase of process FULL, the main phase over the source rows, the
// end command and the release of everything the execution allocated.
#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "common/check.h"
#include "config/settings.h"
#include "db/bulk_session.h"
#include "db/catalog.h"
#include "db/connect_info.h"
#include "db/diagnostics.h"
#include "db/stop_watch.h"
#include "db/table_engine.h"
#include "engine/batch_policy.h"
#include "engine/job_sql.h"
#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "errors/errors.h"
#include "runio/run_context.h"
#include "runio/run_ui.h"
#include "values/codepage.h"
#include "values/data_value.h"

namespace koldar {

namespace {

// The counter line: "Строка:  i  из  n", or the row number alone when the
// count is unknown.
std::string CounterLine(int i, int n) {
    // Shown for every row: the texts are converted once.
    static const std::string strRow = std::string("Строка:  "), strOf = std::string("  из  ");
    std::string s = strRow + std::to_string(i);
    if (n > 0) s += strOf + std::to_string(n);
    return s;
}

}  // namespace

bool CKoldar::Commit(std::string& strError) {
    KOLDAR_ASSERT(DestinationIsFree());
    // A commit that failed (or came after a stop) leaves nothing of its
    // transaction: the next row starts clean.
    return !bManualCommit || CommitTransaction(*pDestInfo, strError);
}

void CKoldar::SetUnreadRowStage(int i) {
    if (bHasMessageLine) SetStage(CounterLine(i, 0));
}

void CKoldar::ShowProgress(int i, int n, bool bSecondLine) {
    IRunUi* pUi = Ui();
    if (!pUi || !bProgressShown) return;
    std::string strLine = CounterLine(i, n);
    if (bSecondLine) {
        pUi->SetSecondText(strLine);
    } else {
        pUi->SetBottomText(strLine);
        // The pace is shown twice a second at most: every 256th row tells it.
        if (i <= 1 || i % 256 == 0 || i == n) pUi->SetRowsDone(i, n);
    }
    // Without a count the bar goes round by the rows read.
    int nPercent = n > 0 ? static_cast<int>(100LL * i / n) : i % 101;
    if (n <= 0 || nPercent > nShownPercent) {
        nShownPercent = nPercent;
        pUi->SetPos(nPercent);
    }
}

bool CKoldar::PrepareSelect(_CONNECT_INFO* pConn, std::string& strSelect, std::vector<_FLD_INFO>& params,
                            const std::string& strOwner, std::string& strError) {
    if (!ConvertSelectMarkers(*pConn, strSelect, params, *this, strError)) return false;
    return DescribeStatementParameters(*pConn, strSelect, std::string_view(), strOwner, params, strError);
}

bool CKoldar::BuildStatements(std::string& strError) {
    if (pJob->nProcess == PROCESS_FULL) {
        if (!PrepareSelect(pDestInfo, strDestScanSelect, arrDestParams, DestOwner(), strError)) {
            SetError(strError, kErrDestSelectParams);
            return false;
        }
        if (!PrepareSelect(pSourceInfo, strSourceKeySelect, arrSourceParams, pSourceInfo->strUserName, strError)) {
            SetError(strError, kErrSourceQuery);
            return false;
        }
    }
    if (RunAborted()) return false;
    if (!BuildInsert(strDestTable, arrDestColumns, false, strInsert, arrInsertParams, strError, &pDestInfo->traits)) {
        SetError(strError, kErrInsertStatement);
        return false;
    }
    strBulk = pDestInfo->pBulk && pDestInfo->pBulk->IsOpen()
                  ? pDestInfo->pBulk->StatementFor(strDestTable, arrDestColumns, &pDestInfo->traits)
                  : std::string();
    if (!BuildUpdate(strDestTable, arrDestColumns, false, strUpdate, arrUpdateParams, strError, &pDestInfo->traits)) {
        SetError(strError, kErrUpdateStatement);
        return false;
    }
    if (!BuildDelete(strDestTable, arrDestColumns, false, strDelete, arrDeleteParams, strError, &pDestInfo->traits)) {
        SetError(strError, kErrDeleteStatement);
        return false;
    }
    if (!PrepareCommandTable(arrCommands, false, true, strError)) {
        SetError(strError, kErrPrepareCommands);
        return false;
    }
    // The run's parameter values are known only now (the start dialog comes
    // after preparation). One that does not convert would fail every row
    // alike, so it ends the job here, once.
    if (!CheckParameterValues(strError)) {
        SetError(strError, kErrSetParameters);
        return false;
    }
    return true;
}

bool CKoldar::CheckParameterValues(std::string& strError) {
    auto check = [&](const _FLD_INFO& f) {
        if (f.nRefKind != REF_PARAMETER || !pParameters || f.nRefIndex < 0 ||
            static_cast<size_t>(f.nRefIndex) >= pParameters->size())
            return true;
        const _FLD_INFO& p = (*pParameters)[static_cast<size_t>(f.nRefIndex)];
        CDataValue v;
        v.PrepareForSqlType(f.nType, f.nSize, true);
        if (v.ConvertFromText(p.strValue.c_str())) return true;
        strError = f.strColumn + " - " + GetErrorText(kErrParameterValueConversion, p.strCode);
        return false;
    };
    for (const auto* list : {&arrDestColumns, &arrSubDestColumns})
        for (const _FLD_INFO& f : *list)
            if (!check(f)) return false;
    for (const _CMD_INFO& cmd : arrCommands)
        for (const auto& list : cmd.arrStatementParams)
            for (const _FLD_INFO& f : list)
                if (!check(f)) return false;
    return true;
}

bool CKoldar::RunStartCommand() {
    SetStage(std::string("Выполнение SQL-команды на старте"));
    std::string strCmdError;
    int rc = RunCommand(pDestInfo, arrCommands, EVENT_ONSTART, std::string(), strCmdError);
    if (rc == SQL_ERROR) {
        ++*pErrors;
        WriteProtocol(strCmdError + "\n");
        auto a = static_cast<IRunUi::Answer>(AskContinue(strCmdError));
        if (a == IRunUi::Answer::Cancel) return false;
        if (a == IRunUi::Answer::No) bShowMessages = 0;
    } else if (rc == SQL_SUCCESS_WITH_INFO) {
        ReportWarning(strCmdError);
    }
    Commit();
    return true;
}

void CKoldar::RunEndCommand() {
    SetStage(std::string("Выполнение SQL-команды в конце"));
    std::string strCmdError;
    int rc = RunCommand(pDestInfo, arrCommands, EVENT_ONEND, std::string(), strCmdError);
    if (rc == SQL_ERROR) {
        ++*pErrors;
        WriteProtocol(strCmdError + "\n");
        if (bShowMessages) AskShowMessages(strCmdError);
    } else if (rc == SQL_SUCCESS_WITH_INFO) {
        ReportWarning(strCmdError);
    }
    Commit();
}

bool CKoldar::Execute(std::string& strError, int32_t& nWarnings, int32_t& nErrors) {
    strError.clear();
    if (!bReady) {
        strError = GetErrorText(kErrNotInitialized);
        return false;
    }
    pWarnings = &nWarnings;
    pErrors = &nErrors;
    if (!strCharsetWarning.empty()) ReportWarning(strCharsetWarning);
    bool bResult = true;
    bAbortRequested = 0;
    bJobEnd = false;
    strLostDetailFetch.clear();
    nShownPercent = 0;
    const _APP_SETTINGS* pSettings = pContext ? pContext->pSettings : nullptr;
    bShowMessages = pSettings ? (pSettings->ShowErr != 0) : 0;
    bStrictValues = pSettings && pSettings->StrictValues != 0;

    IRunUi* pUi = Ui();
    // Out of memory (millions of rows to delete, a value of gigabytes) ends
    // the job as a failure with its message; everything below is released
    // as after any other end.
    try {
        if (!RunAborted()) {
            WaitCursor wait(pUi);
            if (pUi) {
                pUi->CreateProgress(pJob->strJobName);
                bProgressShown = true;
                pUi->SetRange(0, 100);
                pUi->SetPos(0);
                pUi->EnableAbort(true);
            }
            SetStage(std::string("Подготовка к выполнению"));
            rowCounts = DryRunCounts{};
            mapValueChanges.clear();
            arrRowChanges.clear();
            if (IsDryRun()) {
                // Nothing is written: no transaction, no batch, no lookup
                // in a table that is not there.
                bManualCommit = 0;
                if (bDestMissing) bFindDestRow = 0;
            }
            if (bManualCommit && !SetManualCommit(pDestInfo->hdbc)) {
                // The driver keeps committing every statement: nothing would be
                // rolled back, so the rows are undone step by step instead.
                bManualCommit = 0;
                ReportWarning(DiagnosticMessage(SQL_HANDLE_DBC, pDestInfo->hdbc));
            }

            nBatchedRows = 0;
            writeAhead.ResetCount();
            bMultiRowInsert = true;
            BatchFacts facts;
            facts.nBatchRowsOption = pSettings ? pSettings->BatchRows : 0;
            facts.nBatchKBOption = pSettings ? pSettings->BatchKB : 0;
            facts.bDryRun = IsDryRun();
            facts.bRowsIndependent = CanBatch();
            facts.bFindsDestRows = bFindDestRow != 0;
            // The catalog is asked only where batches are possible at all.
            if (facts.nBatchRowsOption > 1 && !facts.bDryRun && facts.bRowsIndependent) {
                facts.bTableMayHaveTriggers = bFindDestRow && TableMayHaveTriggers(*pDestInfo, strDestTable);
                facts.bTableRollsBack = TableRollsBack(*pDestInfo, strDestTable);
            }
            facts.bDestWritesElsewhere = pDestInfo->traits.bWriteAhead;
            facts.bBulkSession = pDestInfo->pBulk && pDestInfo->pBulk->IsOpen();
            facts.nMessageLimit = StatementSizeLimit(*pDestInfo);
            batchPolicy = ChooseBatchPolicy(facts);
            nBatchUsedBytes = nBatchesBySize = nRowsAloneBySize = nLargestBatchBytes = 0;
            bSnapshotAllowed = pSettings && pSettings->Snapshot != 0;
            bSnapshotUsed = false;
            SQLUSMALLINT nCommitBehavior = SQL_CB_DELETE;
            bKeepPrepared = batchPolicy.nBatchRows > 1 &&
                            SQL_SUCCEEDED(SQLGetInfo(pDestInfo->hdbc, SQL_CURSOR_COMMIT_BEHAVIOR, &nCommitBehavior,
                                                     sizeof nCommitBehavior, nullptr)) &&
                            nCommitBehavior != SQL_CB_DELETE;

            bool bGoOn = true;
            if (!BuildStatements(strError)) {
                bResult = strError.empty() && RunAborted();  // an abort while building is a stop, not a failure
                bGoOn = false;
            }
            bBulk = batchPolicy.bBulk && !strBulk.empty();
            strBulkRefusal.clear();
            if (bGoOn && !RunAborted()) bGoOn = IsDryRun() || RunStartCommand();
            else bGoOn = false;
            if (bGoOn && pJob->nProcess == PROCESS_FULL && !bDestMissing) {
                bDeletingRows = true;
                bGoOn = DeletionPhase(strError);
                bDeletingRows = false;
                if (!bGoOn && strError.empty()) strError = strLostDetailFetch;
                if (!bGoOn && !strError.empty()) bResult = false;
            }
            if (bGoOn) {
                bool bExhausted = false;
                bDeletingRows = false;
                bGoOn = MainPhase(strError, bExhausted);
                if (!bGoOn && strError.empty()) strError = strLostDetailFetch;
                if (!bGoOn && !strError.empty()) bResult = false;
                if (bGoOn && bExhausted && !IsDryRun()) RunEndCommand();
            }
        }
    } catch (const std::bad_alloc&) {
        strError = ExceptionText(true);
        bResult = false;
    } catch (const std::exception& e) {
        strError = ExceptionText(false, e.what());
        bResult = false;
    }

    // A batch still in flight when the job broke off is waited for before
    // its handles go.
    AbandonBatchAhead();
    if (!bResult && RunAborted() && StopSeen()) {
        // A statement the stop cancelled failed the job: that is the stop.
        bResult = true;
        strError.clear();
    }
    CloseScan();
    CloseSource();
    for (CStmtHandle* h : {&hSourceSelect, &hDestSelect, &hInsert, &hUpdate, &hDelete, &hSubSourceSelect,
                           &hSubDestSelect, &hSubInsert, &hSubUpdate, &hSubDelete, &hBatchLookup, &hBatchDelete})
        h->Free();
    insertBlock.FreeHandles();
    spareBlock.FreeHandles();
    // A job that ended in the middle of a row (a stop, Cancel) leaves that
    // row's statements uncommitted: they go, and no transaction stays open.
    if (bManualCommit) CommitOrRollback(pDestInfo->hdbc, false);
    ReleaseWorkArrays();
    if (bProgressShown && pUi) pUi->DestroyProgress();
    bProgressShown = false;
    pWarnings = &nDummyWarnings;
    pErrors = &nDummyErrors;
    return bResult;
}

}  // namespace koldar
