// The detail rows of a COMPLEX job: bringing the subtable rows of one master
// row in line with the source (ProcessSubRows), running the subtable's row
// commands alone when a master row is posted or postponed (PostSubRows),
// and taking back what the list of saved rows records (UndoSubRows). The
// row loop's side of the subtable (what happens to the master row when a
// detail step fails) is here too, so that the loop itself only calls in.
#include <string>

#include "db/connect_info.h"
#include "engine/job_sql.h"
#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "errors/errors.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "runio/run_ui.h"
#include "values/codepage.h"

namespace koldar {

namespace {

// "Субтаблица: ... строки  <n>" (two blanks before the number).
std::string RowText(const char* szUtf8, int nRow) { return std::string(szUtf8) + std::to_string(nRow); }

}  // namespace

void CKoldar::SetSubText(const std::string& strText) {
    if (bProgressShown && Ui()) Ui()->SetSecondText(strText);
}

bool CKoldar::SubStopCheck() {
    if (!PumpAndCheckStop()) return false;
    bAbortRequested = 1;
    return true;
}

void CKoldar::RestoreSubRow(const _ROW_INFO& row) {
    // A copy shorter than the array it restores restores what it holds; the
    // rest of the array keeps its values. A postponed row saved the
    // subtable's columns as its first copy too: copied position by position
    // into the sub-query's columns they would change those columns' types,
    // and every later opening of the sub-query would fail. Its commands read
    // only the subtable's. The marks of changed columns stay: ReChange reads
    // them.
    if (row.nAction != kRowPostponed) RestoreColumns(arrSubSourceColumns, row.pFirstCopy, false);
    RestoreColumns(arrSubDestColumns, row.pSecondCopy, false);
}

// ---- the detail rows of one master row, step by step ----

CKoldar::SubExit CKoldar::SubFailure(int nCode, std::string& strError) {
    SetError(strError, nCode);
    return SubExit::Fail;
}

void CKoldar::SubWarning(int nCode, const std::string& strError) { ReportWarning(GetErrorText(nCode, strError)); }

// A failed fetch fails the detail step; one whose cursor or connection is
// gone ends the job as well.
CKoldar::SubExit CKoldar::SubFetchFailure(CStmtHandle& h, int nCode, std::string& strError) {
    const bool bLost = FetchCannotGoOn(h);
    SetError(strError, nCode);
    if (bLost) strLostDetailFetch = strError;
    return SubExit::Fail;
}

// A commit that failed was rolled back with the statements and commands it
// held: the detail step fails as for a failed statement.
bool CKoldar::CommitStep(int nCode, std::string& strError) {
    std::string strCommit;
    if (Commit(strCommit)) return true;
    strError = nCode ? GetErrorText(nCode, strCommit) : strCommit;
    return false;
}

// The start or end command of the detail rows of an inserted master row.
CKoldar::SubExit CKoldar::SubTableEvent(int nEvent, const char* szStageUtf8, std::string& strError) {
    SetSubText(std::string(szStageUtf8));
    if (!RunEvent(arrSubCommands, nEvent, strError) || !CommitStep(0, strError)) return SubExit::Fail;
    return SubExit::Next;
}

// Scans the subtable rows of the master row and keeps those to delete: all
// of them for a deleted master row, those the source no longer has (or that
// must be replaced) otherwise.
CKoldar::SubExit CKoldar::ChooseSubRowsToDelete(int nMode, std::string& strError) {
    SetSubText(std::string("Чтение данных из субтаблицы приемника"));
    if (OpenSelect(pDestInfo, hSubDestSelect, arrSubDestColumns, arrSubDestScanParams, strSubDestScanSelect, false,
                   strError) == SQL_ERROR)
        return SubFailure(kErrFetchSubDestRow, strError);
    if (RunAborted()) return SubExit::End;
    nFailedFetches = 0;
    for (int j = 1;; ++j) {
        if (SubStopCheck()) {
            ClearRowList(arrSubRows);  // nothing deleted yet: the entries just go
            return SubExit::Stop;
        }
        SetSubText(RowText("Субтаблица: Обработка строки  ", j));
        int rc = FetchRow(hSubDestSelect, arrSubDestColumns, strError);
        if (rc == SQL_NO_DATA) return SubExit::Next;
        if (rc == SQL_ERROR) {
            ClearRowList(arrSubRows);
            return SubFetchFailure(hSubDestSelect, kErrFetchSubDestRow, strError);
        }
        if (rc == SQL_SUCCESS_WITH_INFO) SubWarning(kErrFetchSubDestRow, strError);
        bool bSave = true;
        if (nMode != kMasterDeleted) {
            rc = OpenSelect(pSourceInfo, hSubSourceSelect, arrSubSourceColumns, arrSubSourceKeyParams,
                            strSubSourceKeySelect, true, strError);
            if (rc == SQL_ERROR) {
                ClearRowList(arrSubRows);
                return SubFailure(kErrFindSubSourceRow, strError);
            }
            if (rc != SQL_NO_DATA) {
                if (rc == SQL_SUCCESS_WITH_INFO) SubWarning(kErrFindSubSourceRow, strError);
                int nClass = kClassEqual;
                if (!CompareRow(arrSubDestColumns, kOpUpdate, nClass, strError))
                    SubWarning(kErrCompareSubDestRow, strError);
                bSave = nClass == kClassReplace;
            }
        }
        if (bSave) SaveRow(arrSubRows, arrSubSourceColumns, arrSubDestColumns, j, kRowChosen, 0, 0);
        if (RunAborted()) return SubExit::End;
    }
}

// Deletes the rows the scan chose, each with its OnDelete command.
CKoldar::SubExit CKoldar::DeleteChosenSubRows(bool bWithEvents, std::string& strError) {
    hSubSourceSelect.Free();
    hSubDestSelect.Free();
    for (_FLD_INFO& c : arrSubSourceColumns) c.value.SetDefault();
    for (_ROW_INFO& row : arrSubRows) {
        if (RunAborted()) return SubExit::End;
        if (SubStopCheck()) return SubExit::Stop;
        SetSubText(RowText("Субтаблица: Удаление строки  ", row.nRow));
        RestoreColumns(arrSubDestColumns, row.pSecondCopy, true);
        if (bWithEvents && bSubRowEvents) {
            if (!RunEvent(arrSubCommands, EVENT_ONDELETE, strError)) return SubExit::Fail;
            row.nMode = 1;
        }
        bool bReversed = false;
        if (!DeleteRow(true, bWithEvents, strError, &bReversed)) {
            if (bReversed) row.nMode = 0;
            return SubExit::Fail;
        }
        // Rolled back with its OnDelete: nothing to undo.
        if (!CommitStep(kErrDeleteSubRow, strError)) return SubExit::Fail;
        row.nAction = kRowDeleted;
    }
    return SubExit::Next;
}

// Carries the source detail rows of the master row into the subtable.
CKoldar::SubExit CKoldar::CarrySourceSubRows(SubRowsRun& run, std::string& strError) {
    SetSubText(std::string("Чтение данных из субталицы источника"));
    if (OpenSelect(pSourceInfo, hSubSourceSelect, arrSubSourceColumns, arrSubSourceParams, pJob->strSubSQL, false,
                   strError) == SQL_ERROR)
        return SubFailure(kErrFetchSubSourceRow, strError);
    if (RunAborted()) return SubExit::End;
    nFailedFetches = 0;
    for (int j = 1;; ++j) {
        if (SubStopCheck()) return SubExit::Stop;
        SetSubText(RowText("Субтаблица: Передача строки  ", j));
        const int rc = FetchRow(hSubSourceSelect, arrSubSourceColumns, strError);
        if (rc == SQL_NO_DATA) return SubExit::Next;
        if (rc == SQL_ERROR) return SubFetchFailure(hSubSourceSelect, kErrFetchSubSourceRow, strError);
        if (rc == SQL_SUCCESS_WITH_INFO) SubWarning(kErrFetchSubSourceRow, strError);
        const SubExit exit = CarrySubRow(run, j, strError);
        if (exit != SubExit::Next) return exit;
        if (RunAborted()) return SubExit::End;
    }
}

// One source detail row: looked up (for a kept master row), replaced,
// inserted or updated, its commands run, committed and recorded for undo.
CKoldar::SubExit CKoldar::CarrySubRow(SubRowsRun& run, int j, std::string& strError) {
    int nOperation = kOpInsert;
    int nClass = kClassEqual;
    if (bFindSubRow && run.nMode == kMasterKept) {
        const int rc = OpenSelect(pDestInfo, hSubDestSelect, arrSubDestColumns, arrSubDestKeyParams,
                                  strSubDestKeySelect, true, strError);
        if (rc == SQL_ERROR) return SubFailure(kErrFindSubDestRow, strError);
        if (rc != SQL_NO_DATA) {
            if (rc == SQL_SUCCESS_WITH_INFO) SubWarning(kErrFindSubDestRow, strError);
            if (!CompareRow(arrSubDestColumns, kOpUpdate, nClass, strError))
                SubWarning(kErrCompareSubDestRow, strError);
            if (nClass == kClassEqual) return SubExit::Next;  // equal rows: no statement, no command, no entry
            if (nClass != kClassReplace) nOperation = kOpUpdate;
        }
    }
    if (nClass == kClassReplace) {  // replace: the old detail row goes first
        if (run.bWithEvents && bSubRowEvents && !RunEvent(arrSubCommands, EVENT_ONDELETE, strError))
            return SubExit::Fail;
        if (!DeleteRow(true, run.bWithEvents, strError) || !CommitStep(kErrDeleteSubRow, strError))
            return SubExit::Fail;
        SaveRow(arrSubRows, arrSubSourceColumns, arrSubDestColumns, j, kRowDeleted, run.bWithEvents ? 1 : 0, 0);
    }
    const int nCode = nOperation == kOpInsert ? kErrInsertSubRow : kErrUpdateSubRow;
    const SubExit exit = WriteSubRow(run, nOperation, strError);
    if (exit != SubExit::Next) return exit;

    bool bCommandFailed = false;
    if (run.bWithEvents && bSubRowEvents) {
        const SubExit commands = SubRowCommand(run, j, nOperation, bCommandFailed, strError);
        if (commands != SubExit::Next) return commands;
    }
    if (bCommandFailed) return SubExit::Next;
    if (bSubHasOnChange && nOperation == kOpUpdate && nClass == kClassOnChange && !SubRowChangeCommands(run, strError))
        return SubExit::Fail;
    if (!CommitStep(nCode, strError)) {
        // An inserted row committed before its commands stays (without
        // them) and is taken back with the rest.
        if (nOperation == kOpInsert && run.nMode == kMasterInserted)
            SaveRow(arrSubRows, arrSubSourceColumns, arrSubDestColumns, j, kRowInserted, 0, 0);
        return SubExit::Fail;
    }
    if (nOperation == kOpInsert)
        SaveRow(arrSubRows, arrSubSourceColumns, arrSubDestColumns, j, kRowInserted, run.bWithEvents ? 1 : 0, 0);
    else
        SaveRow(arrSubRows, arrSubSourceColumns, arrSubDestColumns, j, kRowUpdated, run.bWithEvents ? 1 : 0,
                nClass == kClassOnChange ? 1 : 0);
    return SubExit::Next;
}

// The insert or update of a detail row. An inserted row of an inserted
// master row is committed at once.
CKoldar::SubExit CKoldar::WriteSubRow(SubRowsRun& run, int nOperation, std::string& strError) {
    const int nCode = nOperation == kOpInsert ? kErrInsertSubRow : kErrUpdateSubRow;
    int rc;
    if (nOperation == kOpInsert) {
        std::string strIgnored;
        EvaluateValues(arrSubDestColumns, kOpInsert, strIgnored);
        rc = ExecuteModify(pDestInfo, hSubInsert, kOpInsert, arrSubInsertParams, strSubInsert, true, strError);
    } else {
        rc = ExecuteModify(pDestInfo, hSubUpdate, kOpUpdate, arrSubUpdateParams, strSubUpdate, true, strError);
    }
    if (rc == SQL_ERROR) {
        strError = GetErrorText(nCode, strError) + FailedStatementText(nCode);
        return SubExit::Fail;
    }
    // The subtable's columns take the values written, so that an undo
    // deletes this row and not one its references would name when evaluated
    // again (a counter's next number).
    if (nOperation == kOpInsert) TakeWrittenValues(arrSubInsertParams, arrSubDestColumns);
    if (rc == SQL_SUCCESS_WITH_INFO) SubWarning(nCode, strError);
    if (nOperation == kOpInsert && run.nMode == kMasterInserted && !CommitStep(nCode, strError)) return SubExit::Fail;
    return SubExit::Next;
}

// The OnInsert or OnUpdate command of a written detail row. When the
// OnInsert of a row of an inserted master row fails, the detail rows stay:
// the reverse commands of those before run, and no further command of this
// master row (bCommandFailed). Otherwise a failed command takes its row back.
CKoldar::SubExit CKoldar::SubRowCommand(SubRowsRun& run, int j, int nOperation, bool& bCommandFailed,
                                        std::string& strError) {
    const int rc = RunCommand(pDestInfo, arrSubCommands, nOperation == kOpInsert ? EVENT_ONINSERT : EVENT_ONUPDATE,
                              std::string(), strError);
    if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strError);
    if (rc != SQL_ERROR) return SubExit::Next;
    if (nOperation == kOpInsert && run.nMode == kMasterInserted) {
        run.bResult = false;
        run.strKept = strError;
        UndoSubRows(false);
        SaveRow(arrSubRows, arrSubSourceColumns, arrSubDestColumns, j, kRowInserted, 0, 0);
        run.bWithEvents = false;
        bCommandFailed = true;
        return SubExit::Next;
    }
    if (bManualCommit) return SubExit::Fail;  // the command rolled the statement back
    std::string strSecond;
    if (!ReverseStatement(true, nOperation, strSecond)) ReportReverseFailure(kErrReverseCommand, strSecond);
    return SubExit::Fail;
}

// The OnChange commands of an updated detail row; a failure takes back its
// OnUpdate and its update.
bool CKoldar::SubRowChangeCommands(SubRowsRun& run, std::string& strError) {
    const int rc = RunOnChangeCommands(pDestInfo, arrSubDestColumns, arrSubCommands, EVENT_ONCHANGE, strError);
    if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strError);
    if (rc != SQL_ERROR) return true;
    if (bManualCommit) return false;
    std::string strSecond;
    if (run.bWithEvents && bSubRowEvents &&
        RunCommand(pDestInfo, arrSubCommands, EVENT_REUPDATE, std::string(), strSecond) == SQL_ERROR) {
        ReportReverseFailure(kErrReverseCommand, strSecond);
        return false;
    }
    strSecond.clear();
    if (ExecuteModify(pDestInfo, hSubUpdate, kOpUpdate, arrSubUpdateParams, strSubUpdate, false, strSecond) ==
        SQL_ERROR)
        ReportReverseFailure(kErrReverseCommand, strSecond);
    return false;
}

bool CKoldar::ProcessSubRows(int nMode, bool bWithEvents, std::string& strError) {
    strError.clear();
    ClearRowList(arrSubRows);
    SubRowsRun run;
    run.nMode = nMode;
    run.bWithEvents = bWithEvents;
    SubExit exit = SubExit::Next;
    if (bWithEvents && nMode == kMasterInserted)
        exit = SubTableEvent(EVENT_ONSTART, "Выполнение SQL-команды субтаблицы на старте", strError);
    if (exit == SubExit::Next && (nMode == kMasterDeleted || pJob->nSubProcess == PROCESS_FULL)) {
        exit = ChooseSubRowsToDelete(nMode, strError);
        if (exit == SubExit::Next) exit = DeleteChosenSubRows(bWithEvents, strError);
        if (exit == SubExit::Next && nMode == kMasterDeleted) exit = SubExit::End;
    }
    if (exit == SubExit::Next) exit = CarrySourceSubRows(run, strError);
    // The end command, while the master row's events are still on.
    if (exit == SubExit::Next && run.bWithEvents && nMode == kMasterInserted)
        exit = SubTableEvent(EVENT_ONEND, "Выполнение SQL-команды субтаблицы в конце", strError);
    hSubSourceSelect.Free();
    hSubDestSelect.Free();
    if (exit == SubExit::Next || exit == SubExit::End) {
        SetSubText(std::string());
        if (!run.bResult) strError = run.strKept;
        return run.bResult;  // the entries stay for the row loop
    }
    UndoSubRows(true);
    SetSubText(std::string());
    return exit == SubExit::Stop;
}

bool CKoldar::PostSubRows(int nKind, std::string& strError) {
    strError.clear();
    ClearRowList(arrSubRows);
    if (!bSubRowEvents) return true;  // no row commands to run

    enum class Exit { End, Fail, Stop };
    auto body = [&]() -> Exit {
        const bool bPostpone = nKind == kPostponeDetails;
        const int nCode = bPostpone ? kErrFetchSubDestRow : kErrFetchSubSourceRow;
        if (bPostpone) {
            SetSubText(std::string("Чтение данных из субтаблицы приемника"));
            if (OpenSelect(pDestInfo, hSubDestSelect, arrSubDestColumns, arrSubDestScanParams, strSubDestScanSelect,
                           false, strError) == SQL_ERROR) {
                SetError(strError, nCode);
                return Exit::Fail;
            }
        } else {
            SetSubText(std::string("Чтение данных из субталицы источника"));
            if (OpenSelect(pSourceInfo, hSubSourceSelect, arrSubSourceColumns, arrSubSourceParams, pJob->strSubSQL,
                           false, strError) == SQL_ERROR) {
                SetError(strError, nCode);
                return Exit::Fail;
            }
        }
        nFailedFetches = 0;
        for (int j = 1; !RunAborted(); ++j) {
            if (SubStopCheck()) return Exit::Stop;
            SetSubText(RowText(bPostpone ? "Субтаблица: Обработка строки  " : "Субтаблица: Передача строки  ", j));
            int rc = bPostpone ? FetchRow(hSubDestSelect, arrSubDestColumns, strError)
                               : FetchRow(hSubSourceSelect, arrSubSourceColumns, strError);
            if (rc == SQL_NO_DATA) break;
            if (rc == SQL_ERROR) {
                // A cursor or connection that is gone ends the job as well.
                const bool bLost = FetchCannotGoOn(bPostpone ? hSubDestSelect : hSubSourceSelect);
                SetError(strError, nCode);
                if (bLost) strLostDetailFetch = strError;
                return Exit::Fail;
            }
            if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(GetErrorText(nCode, strError));
            rc = RunCommand(pDestInfo, arrSubCommands, bPostpone ? EVENT_ONDELETE : EVENT_ONINSERT, std::string(),
                            strError);
            if (rc == SQL_ERROR) return Exit::Fail;
            if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strError);
            if (bPostpone) {
                // The row loop commits after the table's OnDelete.
                SaveRow(arrSubRows, arrSubDestColumns, arrSubDestColumns, j, kRowPostponed, 1, 0);
            } else {
                // A failed commit took the OnInsert back: the row is not posted.
                if (!Commit(strError)) return Exit::Fail;
                SaveRow(arrSubRows, arrSubSourceColumns, arrSubDestColumns, j, kRowPosted, 1, 0);
            }
        }
        return Exit::End;
    };

    Exit exit = body();
    hSubSourceSelect.Free();
    hSubDestSelect.Free();
    if (exit != Exit::End) UndoSubRows(true);
    SetSubText(std::string());
    return exit != Exit::Fail;
}

bool CKoldar::UndoSubRows(bool bWithStatements) {
    for (size_t k = arrSubRows.size(); k-- > 0;) {
        _ROW_INFO& row = arrSubRows[k];
        RestoreSubRow(row);
        if (row.nAction == kRowChosen) continue;  // chosen by a scan and never touched
        std::string strUndo;
        if (!UndoSubRow(row, bWithStatements, strUndo)) {
            ReportReverseFailure(kErrReverseCommand, strUndo);
            continue;
        }
        Commit();
    }
    if (bWithStatements) ClearRowList(arrSubRows);
    return true;
}

// Takes back what was done to one saved detail row (its values are back in
// the columns), last step first; each step done clears its mark, so that a
// row whose undo failed is not taken back twice. False with the message of
// the step that failed.
bool CKoldar::UndoSubRow(_ROW_INFO& row, bool bWithStatements, std::string& strUndo) {
    // A reverse command; row.nMode marks that the row's command ran.
    auto reverseCommand = [&](int nEvent) {
        if (!RunEvent(arrSubCommands, nEvent, strUndo)) return false;
        row.nMode = 0;
        return true;
    };
    switch (row.nAction) {
        case kRowDeleted:  // insert it again, then ReDelete
            SetSubText(RowText("Субтаблица: Восстановление строки  ", row.nRow));
            if (!UndoSubStatement(kOpInsert, bWithStatements, strUndo)) return false;
            return !(row.nMode && bSubRowEvents) || reverseCommand(EVENT_REDELETE);
        case kRowUpdated:  // ReChange, ReUpdate, then the old values back
            SetSubText(RowText("Субтаблица: Откат строки  ", row.nRow));
            if (row.nAux && bSubHasOnChange) {
                const int rc = RunOnChangeCommands(pDestInfo, arrSubDestColumns, arrSubCommands, EVENT_RECHANGE,
                                                   strUndo);
                if (rc == SQL_ERROR) return false;
                if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strUndo);
                row.nAux = 0;
            }
            if (row.nMode && bSubRowEvents && !reverseCommand(EVENT_REUPDATE)) return false;
            return UndoSubStatement(kOpUpdate, bWithStatements, strUndo);
        case kRowInserted:  // ReInsert, then delete it by the values saved when it was written
            SetSubText(RowText("Субтаблица: Откат строки  ", row.nRow));
            if (row.nMode && bSubRowEvents && !reverseCommand(EVENT_REINSERT)) return false;
            return UndoSubStatement(kOpDelete, bWithStatements, strUndo);
        case kRowPostponed:  // ReDelete
            SetSubText(RowText("Субтаблица: Восстановление строки  ", row.nRow));
            return !row.nMode || reverseCommand(EVENT_REDELETE);
        case kRowPosted:  // ReInsert
            SetSubText(RowText("Субтаблица: Откат строки  ", row.nRow));
            return !row.nMode || reverseCommand(EVENT_REINSERT);
        default: return true;
    }
}

// One statement of an undo on the subtable, by the values in its columns:
// an insert of a deleted row, an update back to the old values, a delete of
// an inserted row. An update or delete that finds no row has undone nothing.
bool CKoldar::UndoSubStatement(int nOperation, bool bWithStatements, std::string& strUndo) {
    if (!bWithStatements) return true;
    const int nCode = nOperation == kOpInsert   ? kErrInsertSubRow
                      : nOperation == kOpUpdate ? kErrUpdateSubRow
                                                : kErrDeleteSubRow;
    CStmtHandle& h = nOperation == kOpInsert ? hSubInsert : nOperation == kOpUpdate ? hSubUpdate : hSubDelete;
    std::vector<_FLD_INFO>& params = nOperation == kOpInsert   ? arrSubInsertParams
                                     : nOperation == kOpUpdate ? arrSubUpdateParams
                                                               : arrSubDeleteParams;
    const std::string& strStatement = nOperation == kOpInsert   ? strSubInsert
                                      : nOperation == kOpUpdate ? strSubUpdate
                                                                : strSubDelete;
    const int rc = ExecuteModify(pDestInfo, h, nOperation, params, strStatement, false, strUndo);
    if (nOperation != kOpInsert && rc != SQL_ERROR && ChangedNoRow(h.Get(), rc)) {
        strUndo = GetErrorText(nCode, FailedStatementText(nCode).substr(1));
        return false;
    }
    if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(GetErrorText(nCode, strUndo));
    if (rc != SQL_ERROR) return true;
    strUndo = GetErrorText(nCode, strUndo) + FailedStatementText(nCode);
    return false;
}

// ---- the row loop's side ----

bool CKoldar::SubtableRowStep(int nOperation, int nClass, bool bCommandFailed, RowStep& step) {
    std::string strSubError;
    bool bOk;
    if (nOperation == kOpInsert) {
        // The destination columns take the values the insert has just
        // written. Evaluating their references once more would give a
        // counter ("+") the next number, not the one the row got, and the
        // detail rows would name a master row that does not exist.
        for (const _FLD_INFO& p : arrInsertParams)
            if (p.nParamKind == REF_DEST && p.nParamIndex >= 0 &&
                static_cast<size_t>(p.nParamIndex) < arrDestColumns.size())
                arrDestColumns[static_cast<size_t>(p.nParamIndex)].value.Convert(p.value);
        bOk = ProcessSubRows(kMasterInserted, !bCommandFailed, strSubError);
    } else {
        bOk = ProcessSubRows(kMasterKept, nClass != kClassPost && nClass != kClassPostpone, strSubError);
    }
    if (bOk) return true;

    // The detail rows are taken back; now the master row's own step.
    std::string strSecond;
    auto report = [&](int nCode) {
        ReportReverseFailure(nCode, strSecond);
        step = RowError(0, strSubError);
        return false;
    };
    if (nOperation == kOpInsert) {
        if (bRowEvents && !bCommandFailed &&
            RunCommand(pDestInfo, arrCommands, EVENT_REINSERT, std::string(), strSecond) == SQL_ERROR)
            return report(kErrReverseCommand);
        if (!arrSubRows.empty()) {
            // Detail rows stayed in the subtable (a detail OnInsert failed):
            // the master row stays too, and CallBack tells the destination.
            strSecond.clear();
            if (RunCommand(pDestInfo, arrCommands, EVENT_CALLBACK, std::string(), strSecond) == SQL_ERROR)
                return report(kErrReverseOperation);
        } else {
            // The master row by the values it was written with (above).
            strSecond.clear();
            if (!ReverseOperation(kOpInsert)) {
                step = RowError(0, strSubError);
                return false;
            }
            // A replaced master row: the old row and its detail rows return.
            if (nClass == kClassReplace) RestoreReplacedRow(true);
        }
    } else if (nClass != kClassEqual) {
        if (bRowEvents && (nClass == kClassChanged || nClass == kClassOnChange) &&
            RunCommand(pDestInfo, arrCommands, EVENT_REUPDATE, std::string(), strSecond) == SQL_ERROR)
            return report(kErrReverseCommand);
        if (bHasOnChange && nClass == kClassOnChange) {
            strSecond.clear();
            int rc = RunOnChangeCommands(pDestInfo, arrDestColumns, arrCommands, EVENT_RECHANGE, strSecond);
            if (rc == SQL_ERROR) return report(kErrReverseCommand);
            if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strSecond);
        }
        strSecond.clear();
        if (ExecuteModify(pDestInfo, hUpdate, kOpUpdate, arrUpdateParams, strUpdate, false, strSecond) == SQL_ERROR)
            return report(kErrReverseOperation);
    }
    Commit();
    step = RowError(0, strSubError);
    return false;
}

bool CKoldar::PostSubtableRows(RowStep& step) {
    std::string strSubError;
    if (PostSubRows(kPostDetails, strSubError)) {
        ClearRowList(arrSubRows);
        return true;
    }
    std::string strSecond;
    int rc = RunCommand(pDestInfo, arrCommands, EVENT_REINSERT, std::string(), strSecond);
    if (rc == SQL_ERROR) ReportReverseFailure(kErrReverseOperation, strSecond);
    else if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strSecond);
    strSecond.clear();
    rc = RunCommand(pDestInfo, arrCommands, EVENT_CALLBACK, std::string(), strSecond);
    if (rc == SQL_ERROR) {
        ReportReverseFailure(kErrReverseOperation, strSecond);
    } else {
        if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(strSecond);
        Commit();
    }
    step = RowError(0, strSubError);
    return false;
}

}  // namespace koldar
