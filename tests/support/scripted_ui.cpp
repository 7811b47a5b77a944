/*
 * Scripts the run user interface for tests: each call is logged as a "Name argument" string in
 * arrCalls, message boxes take their answers from a queue, and an abort is raised by a chosen
 * second-line text or by a pump count. RunStartDialog drives the start dialog through the shared
 * start-value helpers, following startScript in place of a user. Count and Texts then let tests
 * query the log by call name.
 */
#include "tests/support/scripted_ui.h"

namespace koldar {

// Records the whole box in arrBoxes and its caption in arrCalls, then answers from the front of
// arrAnswers; when the queue is empty it uses answerFallback if set, otherwise Ok for an Ok-only
// box and the caller's default for any other.
IRunUi::Answer ScriptedRunUi::MessageBox(Icon icon, const std::string& strCaption, const std::string& strText,
                                         Buttons buttons, Answer defaultAnswer) {
    arrBoxes.push_back({icon, strCaption, strText, buttons, defaultAnswer});
    arrCalls.push_back("MessageBox " + strCaption);
    if (arrAnswers.empty()) {
        if (answerFallback) return *answerFallback;
        return buttons == Buttons::Ok ? Answer::Ok : defaultAnswer;
    }
    Answer a = arrAnswers.front();
    arrAnswers.pop_front();
    return a;
}

void ScriptedRunUi::CreateStatus() { arrCalls.push_back("CreateStatus"); }
void ScriptedRunUi::SetStatusCaption(const std::string& s) {
    strStatusCaption = s;
    arrCalls.push_back("SetStatusCaption " + s);
}
void ScriptedRunUi::SetStatusText(const std::string& s) {
    strStatusText = s;
    arrCalls.push_back("SetStatusText " + s);
}
void ScriptedRunUi::DestroyStatus() { arrCalls.push_back("DestroyStatus"); }
void ScriptedRunUi::BeginWaitCursor() { arrCalls.push_back("BeginWaitCursor"); }
void ScriptedRunUi::EndWaitCursor() { arrCalls.push_back("EndWaitCursor"); }
bool ScriptedRunUi::IsMainMinimised() { return bMinimised; }
void ScriptedRunUi::SetMainTitle(const std::string& s) {
    strMainTitle = s;
    arrCalls.push_back("SetMainTitle " + s);
}
void ScriptedRunUi::RepaintMain() { arrCalls.push_back("RepaintMain"); }
void ScriptedRunUi::CreateProgress(const std::string& s) { arrCalls.push_back("CreateProgress " + s); }
void ScriptedRunUi::SetTopText(const std::string& s) { arrCalls.push_back("SetTopText " + s); }
void ScriptedRunUi::SetSecondText(const std::string& s) {
    arrCalls.push_back("SetSecondText " + s);
    // An empty strAbortAtSecondText never matches, which turns this trigger off; once it matches,
    // the stop stays set.
    if (!strAbortAtSecondText.empty() && s == strAbortAtSecondText) bSecondTextStop = true;
}
void ScriptedRunUi::SetBottomText(const std::string& s) { arrCalls.push_back("SetBottomText " + s); }
void ScriptedRunUi::SetRange(int lo, int hi) {
    arrCalls.push_back("SetRange " + std::to_string(lo) + " " + std::to_string(hi));
}
void ScriptedRunUi::SetPos(int n) { arrCalls.push_back("SetPos " + std::to_string(n)); }
void ScriptedRunUi::EnableAbort(bool b) { arrCalls.push_back(b ? "EnableAbort 1" : "EnableAbort 0"); }
// Pumps are counted but not logged, so Count never sees them; only IsAborted reads this counter.
void ScriptedRunUi::PumpMessage() { ++nPumps; }
// A negative nAbortAfterPumps turns the pump limit off; with 0 the run reads as aborted before any
// pump.
bool ScriptedRunUi::IsAborted() { return bSecondTextStop || (nAbortAfterPumps >= 0 && nPumps >= nAbortAfterPumps); }
void ScriptedRunUi::DestroyProgress() { arrCalls.push_back("DestroyProgress"); }

bool ScriptedRunUi::RunStartDialog(const std::string& strTitle, std::vector<_KOLDAR_INFO>& jobs,
                                   std::vector<_FLD_INFO>& params) {
    ++nStartDialogs;
    arrCalls.push_back("RunStartDialog " + strTitle);
    // The state starts from the real jobs and params, and edits only reach params through
    // ApplyStartDialog.
    StartDialogState state = OpenStartDialog(params, jobs);
    const std::string strCaption = strTitle.empty() ? StartDialogDefaultCaption() : strTitle;
    StartScript script = startScript.value_or(StartScript{});
    // Edits are replayed first; each rejected one raises a warning box that takes a queued answer
    // and leaves the opened value in place, while out-of-range rows are skipped silently.
    for (const auto& [nRow, strText] : script.arrEdits) {
        if (nRow < 0 || nRow >= static_cast<int>(params.size())) continue;
        if (IsValidStartValue(params[nRow].nType, strText)) state.arrValues[nRow] = strText;
        else MessageBox(Icon::Warning, strCaption, StartInvalidValueText(), Buttons::Ok, Answer::Ok);
    }
    // bCheckAll runs before the single checks so a listed line can override it; checks on disabled
    // or out-of-range lines are ignored.
    if (script.bCheckAll) SetAllJobLines(state, *script.bCheckAll);
    for (const auto& [nLine, bChecked] : script.arrChecks) {
        if (nLine >= 0 && nLine < static_cast<int>(jobs.size()) && state.arrEnabled[nLine])
            state.arrChecked[nLine] = bChecked ? 1 : 0;
    }
    // Saved before the OK decision so that tests can inspect marks and values even when the dialog
    // is cancelled or refused.
    lastStartState = state;
    if (!script.bOk) return false;
    // A missing value stops the apply step: params and jobs stay untouched and false is returned,
    // as on cancel.
    if (FindMissingStartValue(params, state) >= 0) {
        MessageBox(Icon::Warning, StartMissingValueCaption(), StartMissingValueText(), Buttons::Ok, Answer::Ok);
        return false;
    }
    ApplyStartDialog(state, params, jobs);
    return true;
}

void ScriptedRunUi::OpenDocument(const std::string& strPath) {
    arrOpened.push_back(strPath);
    arrCalls.push_back("OpenDocument " + strPath);
}

// A plain prefix test, so "SetStatus" counts both SetStatusCaption and SetStatusText entries.
int ScriptedRunUi::Count(const std::string& strPrefix) const {
    int n = 0;
    for (const std::string& s : arrCalls) n += s.rfind(strPrefix, 0) == 0 ? 1 : 0;
    return n;
}

// Returns the argument text of each entry for exactly this call name, in call order; the added
// space keeps "SetTop" from matching "SetTopText".
std::vector<std::string> ScriptedRunUi::Texts(const std::string& strCall) const {
    std::vector<std::string> out;
    const std::string strPrefix = strCall + " ";
    for (const std::string& s : arrCalls)
        if (s.rfind(strPrefix, 0) == 0) out.push_back(s.substr(strPrefix.size()));
    return out;
}

}  // namespace koldar
