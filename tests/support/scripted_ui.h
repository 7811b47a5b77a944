// The run interface of the tests: no windows, every call recorded as one
// line of text, boxes answered from a script, the stop button pressed at a
// given point. The engine, run driver and acceptance tests all use it.
// Texts stay as the run passes them (UTF-8).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/start_values.h"
#include "runio/run_ui.h"

namespace koldar {

class ScriptedRunUi : public IRunUi {
public:
    // One message box as the run asked for it.
    struct Box {
        Icon icon;
        std::string strCaption;
        std::string strText;
        Buttons buttons;
        Answer defaultAnswer;
    };

    // What the person does in the start dialog: edits (parameter row, text;
    // an invalid text is refused with the dialog's box), "Отметить все" /
    // "Снять отмет.", single check marks, then OK or Cancel. An OK that the
    // dialog refuses ends as Cancel.
    struct StartScript {
        std::vector<std::pair<int, std::string>> arrEdits;
        std::optional<bool> bCheckAll;                // true: check all, false: uncheck all
        std::vector<std::pair<int, bool>> arrChecks;  // job line, checked
        bool bOk = true;
    };

    // ---- the script ----
    std::deque<Answer> arrAnswers;  // next answers of MessageBox, first in first out
    // The answer once arrAnswers is used up; none: OK for a box with only
    // OK, else the box's default button.
    std::optional<Answer> answerFallback;
    std::optional<StartScript> startScript;  // none: OK without changes
    bool bMinimised = false;
    int nAbortAfterPumps = -1;  // IsAborted turns true after that many pumps (-1: never)
    // IsAborted turns true once SetSecondText has shown this text (empty: never).
    std::string strAbortAtSecondText;

    // ---- what happened ----
    std::vector<std::string> arrCalls;  // one line per call, e.g. "CreateStatus", "SetPos 40"
    std::vector<Box> arrBoxes;
    std::string strMainTitle;
    std::string strStatusCaption, strStatusText;
    std::vector<std::string> arrOpened;  // documents opened
    int nStartDialogs = 0;
    int nPumps = 0;
    bool bSecondTextStop = false;     // strAbortAtSecondText has been shown
    StartDialogState lastStartState;  // the controls when the dialog closed

    Answer MessageBox(Icon icon, const std::string& strCaption, const std::string& strText, Buttons buttons,
                      Answer defaultAnswer) override;
    void CreateStatus() override;
    void SetStatusCaption(const std::string& strCaption) override;
    void SetStatusText(const std::string& strText) override;
    void DestroyStatus() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    bool IsMainMinimised() override;
    void SetMainTitle(const std::string& strTitle) override;
    void RepaintMain() override;
    void CreateProgress(const std::string& strCaption) override;
    void SetTopText(const std::string& strText) override;
    void SetSecondText(const std::string& strText) override;
    void SetBottomText(const std::string& strText) override;
    void SetRange(int nLow, int nHigh) override;
    void SetPos(int nPos) override;
    void EnableAbort(bool bEnable) override;
    void PumpMessage() override;
    bool IsAborted() override;
    void DestroyProgress() override;
    bool RunStartDialog(const std::string& strTitle, std::vector<_KOLDAR_INFO>& jobs,
                        std::vector<_FLD_INFO>& params) override;
    void OpenDocument(const std::string& strPath) override;

    // Number of recorded calls that start with `strPrefix`.
    int Count(const std::string& strPrefix) const;
    // The texts of the recorded calls of one kind ("SetSecondText"), in order.
    std::vector<std::string> Texts(const std::string& strCall) const;
};

}  // namespace koldar
