// How a running job reports: warnings are counted and written, row errors
// counted, written and asked about, reverse failures reported, statements
// traced with a prompt to stop, and the progress dialog kept up to date.
#include <ctime>
#include <string>

#include "config/settings.h"
#include "db/stop_watch.h"
#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "errors/errors.h"
#include "runio/progress_text.h"
#include "runio/protocol.h"
#include "runio/rejects.h"
#include "runio/run_context.h"
#include "runio/run_ui.h"
#include "values/codepage.h"

namespace koldar {

namespace {

std::string TimeStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    char sz[32];
    std::strftime(sz, sizeof sz, "%d.%m.%Y %H:%M:%S: ", &tmLocal);
    return sz;
}

}  // namespace

IRunUi* CKoldar::Ui() const { return pContext ? pContext->pUi : nullptr; }

bool CKoldar::RunAborted() const {
    if (!pContext) return false;
    // A stop seen while a statement ran (and cancelled it) is a stop here too.
    if (!pContext->bRunAbort && StopSeen()) pContext->bRunAbort = true;
    return pContext->bRunAbort;
}

void CKoldar::WriteProtocol(const std::string& strText) {
    if (pContext && pContext->pFiles) pContext->pFiles->WriteProtocol(strText);
}

// A posted or deferred row was counted as updated already.
void CKoldar::CountRow(RowEvent nEvent) {
    if (nEvent == RowEvent::Inserted) ++rowCounts.nInserts;
    else if (nEvent == RowEvent::Updated) ++rowCounts.nUpdates;
    else if (nEvent == RowEvent::Deleted) ++rowCounts.nDeletes;
}

void CKoldar::WriteMessageLine(RowEvent nEvent) {
    // Every row the job changed comes by here once, as it is committed.
    CountRow(nEvent);
    if (nEvent != RowEvent::Deleted)
        for (const ValueChange& change : arrRowChanges)
            ++mapValueChanges[{static_cast<int>(change.rule), change.strColumn}];
    arrRowChanges.clear();
    if (!bHasMessageLine || !pContext || !pContext->pFiles || !pContext->pFiles->IsMessageFileOpen()) return;
    pContext->pFiles->WriteRowMessage(nEvent, strMessageLine);
}

std::string CKoldar::ValueChangesText() const {
    std::string strText;
    int nRule = -1;
    for (const auto& [key, nCount] : mapValueChanges) {
        if (key.first != nRule) {
            if (!strText.empty()) strText += "; ";
            strText += ChangeLabel(static_cast<ConversionRule>(key.first));
            strText += ": ";
            nRule = key.first;
        } else {
            strText += ", ";
        }
        strText += key.second + " " + std::to_string(nCount);
    }
    return strText;
}

void CKoldar::ReportWarning(const std::string& strText) {
    // A batch reports its rows' warnings once it is committed, in row order;
    // a batch taken back leaves them to the rows run again.
    if (pDeferredWarnings) {
        pDeferredWarnings->push_back(strText);
        return;
    }
    ++*pWarnings;
    WriteProtocol(strText + "\n");
}

std::string CKoldar::PrefixMessageLine(const std::string& strText) const {
    if (!bHasMessageLine || !bProgressShown) return strText;
    return strStage + ":\n" + strText;
}

void CKoldar::AskShowMessages(const std::string& strText) {
    IRunUi* pUi = Ui();
    if (!pUi) return;
    IRunUi::Answer a = pUi->MessageBox(IRunUi::Icon::Warning, pJob->strJobName,
                                       strText + std::string("\n\nВыдавать сообщение?"), IRunUi::Buttons::YesNo,
                                       IRunUi::Answer::Yes);
    pUi->RepaintMain();
    if (a == IRunUi::Answer::No) bShowMessages = 0;
}

int CKoldar::AskContinue(const std::string& strText) {
    IRunUi* pUi = Ui();
    if (!pUi) return static_cast<int>(IRunUi::Answer::Yes);
    IRunUi::Answer a = pUi->MessageBox(
        IRunUi::Icon::Warning, pJob->strJobName,
        strText + std::string("\n\nВыдавать сообщение: <Да>,<Нет>,\nили прервать выполнение: <Отмена> ?"),
        IRunUi::Buttons::YesNoCancel, IRunUi::Answer::Cancel);
    pUi->RepaintMain();
    return static_cast<int>(a);
}

bool CKoldar::ReportRowError(int nCode, std::string& strError) {
    if (RunAborted() && StopSeen()) {
        // The statement failed because the stop cancelled it: the job ends
        // as a stop, the row is no error of its own.
        bJobEnd = true;
        return true;
    }
    strError = GetErrorText(nCode, strError);
    ++*pErrors;
    strError = PrefixMessageLine(strError);
    WriteProtocol(strError + "\n");
    RejectRow(nCode, strError);
    if (bAbortRequested) {
        if (pContext) pContext->bRunAbort = true;
        bJobEnd = true;
        return true;
    }
    if (bShowMessages) {
        auto a = static_cast<IRunUi::Answer>(AskContinue(strError));
        if (a == IRunUi::Answer::Cancel) {
            bJobEnd = true;
            return true;
        }
        if (a == IRunUi::Answer::No) bShowMessages = 0;
    }
    return false;
}

void CKoldar::ReportReverseFailure(int nCode, std::string& strError) {
    ++*pErrors;
    strError = PrefixMessageLine(GetErrorText(nCode, strError));
    WriteProtocol(strError + "\n");
    if (bShowMessages) AskShowMessages(strError);
}

void CKoldar::RejectRow(int nCode, const std::string& strMessage) {
    if (!pContext || !pContext->pRejects) return;
    CRejectsFile::Pairs keys, values;
    CsvColumns columns;
    // A row that could not be read has no values of its own: the columns
    // still hold the row before it.
    if (nCode != kErrFetchSourceRow && nCode != kErrFetchDestRow) {
        for (const _FLD_INFO& col : arrDestColumns) {
            if (col.nFlag != FLAG_KEY) continue;
            if (bDeletingRows) {
                keys.emplace_back(col.strColumn, LiteralText(col.value));
                continue;
            }
            // The key the row has or would get: the value its reference
            // reads (a computed key is known only once written).
            const _FLD_INFO* pSource = ReferencedColumn(col);
            keys.emplace_back(col.strColumn, pSource                       ? LiteralText(pSource->value)
                                             : col.nRefKind == REF_LITERAL ? col.strValue
                                                                           : std::string("?"));
        }
        if (bDeletingRows) {
            for (size_t k : arrDeleteColumns)
                if (k < arrDestColumns.size()) {
                    values.emplace_back(arrDestColumns[k].strColumn, LiteralText(arrDestColumns[k].value));
                    columns.Add(arrDestColumns[k].strColumn, CsvValueText(arrDestColumns[k].value));
                }
        } else {
            for (const _FLD_INFO& col : arrSourceColumns) {
                values.emplace_back(col.strColumn, LiteralText(col.value));
                columns.Add(col.strColumn, CsvValueText(col.value));
            }
        }
    }
    pContext->pRejects->WriteRow(pJob->strJobName, keys, values, strMessage, columns);
}

bool CKoldar::TraceSwitchOn(int nSwitch) const {
    const _APP_SETTINGS* pSettings = pContext ? pContext->pSettings : nullptr;
    if (!pSettings) return false;
    return (nSwitch == kTraceSel   ? pSettings->TraceSel
            : nSwitch == kTraceOpr ? pSettings->TraceOpr
                                   : pSettings->TraceCmd) != 0;
}

bool CKoldar::TraceStatement(int nSwitch, const std::string& strHeader, const std::string& strStatement,
                             const std::vector<_FLD_INFO>& params) {
    if (!TraceSwitchOn(nSwitch)) return true;
    return TraceStatement(nSwitch, strHeader, RenderStatement(strStatement, params));
}

bool CKoldar::TraceStatement(int nSwitch, const std::string& strHeader, const std::string& strText) {
    if (!TraceSwitchOn(nSwitch)) return true;
    const _APP_SETTINGS* pSettings = pContext->pSettings;
    // The run's own clock stamps the line, as every other protocol line.
    if (pSettings->WriteOpr)
        WriteProtocol((pContext->pFiles ? pContext->pFiles->TimeStamp() : TimeStamp()) + strHeader + strText + "\n\n");
    if (!pSettings->ShowErr || !Ui()) return true;
    IRunUi::Answer a = Ui()->MessageBox(IRunUi::Icon::Question, pJob->strJobName,
                                        strText + "\n\n" + AbortQuestionText(), IRunUi::Buttons::YesNo,
                                        IRunUi::Answer::No);
    Ui()->RepaintMain();
    if (a == IRunUi::Answer::Yes) {
        bAbortRequested = 1;
        return false;
    }
    return true;
}

void CKoldar::SetStage(const std::string& strText) {
    strStage = strText;
    if (bProgressShown && Ui()) Ui()->SetTopText(strText);
}

bool CKoldar::PumpAndCheckStop() {
    if (RunAborted() && StopSeen()) return true;
    IRunUi* pUi = Ui();
    if (!pUi || !bProgressShown) return false;
    pUi->PumpMessage();
    if (pUi->IsAborted()) {
        if (pContext) pContext->bRunAbort = true;
        return true;
    }
    return false;
}

}  // namespace koldar
