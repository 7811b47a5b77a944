// The command tables: finding the command of an event, running its
// statements with their parameters, and the OnChange commands of the changed
// columns with the undoing of those that ran before a failure.
#include <string>

#include "db/diagnostics.h"
#include "engine/job_sql.h"
#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "errors/errors.h"
#include "values/data_value.h"

namespace koldar {

// Returns the index of the first command of the event; for OnChange and ReChange the command's
// field must also name the column, so with OnChange commands for A (index 0) and B (index 1),
// asking for B gives 1. -1 when none matches.
int FindCommand(const std::vector<_CMD_INFO>& commands, int nEvent, const std::string& strColumn) {
    for (size_t i = 0; i < commands.size(); ++i) {
        const _CMD_INFO& c = commands[i];
        if (c.nEvent != nEvent) continue;
        if ((nEvent == EVENT_ONCHANGE || nEvent == EVENT_RECHANGE) && !SameName(c.strField, strColumn)) continue;
        return static_cast<int>(i);
    }
    return -1;
}

// Unlike FindCommand, it matches the event alone: for OnChange it tells whether any column has a
// command.
int HasCommand(const std::vector<_CMD_INFO>& commands, int nEvent) {
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i].nEvent == nEvent) return static_cast<int>(i);
    return -1;
}

// Pairs each event with the one that undoes it, both ways; any other event (such as OnStart) gives
// 0.
int ReverseEvent(int nEvent) {
    switch (nEvent) {
        case EVENT_CALLEXEC: return EVENT_CALLBACK;
        case EVENT_CALLBACK: return EVENT_CALLEXEC;
        case EVENT_ONINSERT: return EVENT_REINSERT;
        case EVENT_ONUPDATE: return EVENT_REUPDATE;
        case EVENT_ONDELETE: return EVENT_REDELETE;
        case EVENT_REINSERT: return EVENT_ONINSERT;
        case EVENT_REUPDATE: return EVENT_ONUPDATE;
        case EVENT_REDELETE: return EVENT_ONDELETE;
        case EVENT_ONCHANGE: return EVENT_RECHANGE;
        case EVENT_RECHANGE: return EVENT_ONCHANGE;
        default: return 0;
    }
}

// A missing command counts as success. Statements run in order until one fails or warns: a warning
// also stops the rest. Any result but success gets the event label (and the field for OnChange)
// and the last statement tried prepended to strError.
int CKoldar::RunCommand(_CONNECT_INFO* pConn, std::vector<_CMD_INFO>& commands, int nEvent,
                        const std::string& strColumn, std::string& strError) {
    int nIndex = FindCommand(commands, nEvent, strColumn);
    if (nIndex < 0) return SQL_SUCCESS;
    _CMD_INFO& cmd = commands[static_cast<size_t>(nIndex)];
    // The statement named in a failure message: its text, and once its
    // values are bound, the text with the values in place (rendered only
    // when it is shown, not for every row).
    const std::string* pShownText = nullptr;
    const std::vector<_FLD_INFO>* pShownParams = nullptr;
    int nResult = SQL_SUCCESS;
    for (size_t k = 0; k < cmd.arrStatements.size() && k < cmd.arrStatementParams.size(); ++k) {
        const std::string& strStatement = cmd.arrStatements[k];
        std::vector<_FLD_INFO>& params = cmd.arrStatementParams[k];
        // Each command has a statement handle of its own, kept for the job.
        CStmtHandle& hCommand = mapCommandHandles[&cmd];
        if (hCommand) {
            SQLFreeStmt(hCommand.Get(), SQL_CLOSE);
            SQLFreeStmt(hCommand.Get(), SQL_RESET_PARAMS);
        } else if (!hCommand.Allocate(pConn->hdbc)) {
            strError = GetErrorText(kErrStatementHandle);
            return SQL_ERROR;
        }
        const SQLHSTMT h = hCommand.Get();
        pShownText = &strStatement;
        // Cleared so that a failure before binding shows this statement's bare text, not the
        // previous statement's values.
        pShownParams = nullptr;
        if (!EvaluateValues(params, kOpOther, strError)) {
            SetError(strError, kErrSetParameters);
            nResult = SQL_ERROR;
            break;
        }
        if (pJob->nConvertText != 0) ConvertFieldText(params, kOpOther, pJob->nConvertText);
        if (!BindParameters(*pConn, h, params, strError)) {
            SetError(strError, kErrBindParameters);
            nResult = SQL_ERROR;
            break;
        }
        pShownParams = &params;
        if (!TraceStatement(kTraceCmd, "SQL COMMAND:\n", strStatement, params)) {
            nResult = SQL_ERROR;
            break;
        }
        SQLRETURN rc = ExecuteBound(h, params, &strStatement, strError);
        // Returned at once, without the label or statement text.
        if (rc == SQL_NO_DATA) return SQL_NO_DATA;
        if (rc == SQL_ERROR) {
            // Under manual commit a failing statement rolls back the whole open transaction, not
            // only this command's work.
            if (bManualCommit) CommitOrRollback(pConn->hdbc, false);
            nResult = SQL_ERROR;
            break;
        }
        if (rc == SQL_SUCCESS_WITH_INFO) {
            GetDiagnosticText(h, strError);
            nResult = SQL_SUCCESS_WITH_INFO;
            break;
        }
    }
    if (nResult == SQL_SUCCESS) return SQL_SUCCESS;
    std::string strLabel = cmd.strEvent;
    if (cmd.nEvent == EVENT_ONCHANGE) strLabel += "." + cmd.strField;
    std::string strShown;
    if (pShownText) strShown = pShownParams ? RenderStatement(*pShownText, *pShownParams) : *pShownText;
    strError = strLabel + ":\n" + strShown + "\n" + strError;
    return nResult;
}

// Runs the command of each OnChange column whose value changed, in column order, and returns the
// last result, so a warning from an earlier column is overwritten by a later success. nLastDone is
// the last column whose command did not fail (a warning or no data counts as done).
int CKoldar::RunOnChangeCommands(_CONNECT_INFO* pConn, std::vector<_FLD_INFO>& columns,
                                 std::vector<_CMD_INFO>& commands, int nEvent, std::string& strError) {
    int nResult = SQL_SUCCESS;
    int nLastDone = -1;
    for (size_t i = 0; i < columns.size(); ++i) {
        const _FLD_INFO& col = columns[i];
        if (col.nFlag != FLAG_ONCHANGE || !col.bChanged) continue;
        nResult = RunCommand(pConn, commands, nEvent, col.strColumn, strError);
        if (nResult != SQL_ERROR) {
            nLastDone = static_cast<int>(i);
            continue;
        }
        // The failing statement already rolled the transaction back, so nothing is undone by hand.
        if (bManualCommit) return SQL_ERROR;
        int nReverse = ReverseEvent(nEvent);
        // Walks back from the last done column: with changed columns 0, 2 and 5 and column 5
        // failing, the reverse commands run for 2, then 0.
        for (int j = nLastDone; j >= 0; --j) {
            const _FLD_INFO& done = columns[static_cast<size_t>(j)];
            if (done.nFlag != FLAG_ONCHANGE || !done.bChanged) continue;
            std::string strReverseError;
            // A failed undo is only shown; strError keeps the original failure.
            if (RunCommand(pConn, commands, nReverse, done.strColumn, strReverseError) == SQL_ERROR && bShowMessages)
                AskShowMessages(strReverseError);
        }
        return SQL_ERROR;
    }
    return nResult;
}

}  // namespace koldar
