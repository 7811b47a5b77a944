// The one boundary between a run (driver and engine) and the person who
// watches it. The console runner, the tests (a scripted implementation) and
// the Qt interface each implement it; nothing below ui/ knows about windows.
// Every text passed through it is the program's UTF-8; an implementation converts
// at its own edge.
#pragma once

#include <string>
#include <vector>

namespace koldar {

struct _KOLDAR_INFO;
struct _FLD_INFO;

class IRunUi {
public:
    enum class Icon { Warning, Information, Question };
    enum class Buttons { Ok, YesNo, YesNoCancel };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~IRunUi() = default;

    // A modal message box. The beep goes with the icon (warning beep for a
    // warning, information beep for information); `defaultAnswer` is the
    // button that has the focus. A non-interactive implementation answers
    // without waiting.
    virtual Answer MessageBox(Icon icon, const std::string& strCaption, const std::string& strText, Buttons buttons,
                              Answer defaultAnswer) = 0;

    // Status window of the run driver (reading, connecting, preparing).
    virtual void CreateStatus() = 0;
    virtual void SetStatusCaption(const std::string& strCaption) = 0;
    virtual void SetStatusText(const std::string& strText) = 0;
    virtual void DestroyStatus() = 0;
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}

    // Main window: whether it is minimised (then progress goes to its title),
    // its title, and a repaint after a modal box.
    virtual bool IsMainMinimised() = 0;
    virtual void SetMainTitle(const std::string& strTitle) = 0;
    virtual void RepaintMain() {}

    // Progress dialog of one job's execution.
    virtual void CreateProgress(const std::string& strCaption) = 0;
    virtual void SetTopText(const std::string& strText) = 0;
    virtual void SetSecondText(const std::string& strText) = 0;
    virtual void SetBottomText(const std::string& strText) = 0;
    virtual void SetRange(int nLow, int nHigh) = 0;
    virtual void SetPos(int nPos) = 0;
    // The rows of the job read so far and in all (0: not known), for the
    // pace under the bar: called at the job's first rows and then every so
    // many rows.
    virtual void SetRowsDone(int nRows, int nTotal) {
        (void)nRows;
        (void)nTotal;
    }
    virtual void EnableAbort(bool bEnable) = 0;
    // Handles at most one pending input event; must cost next to nothing
    // when none is pending (it is called once per row).
    virtual void PumpMessage() = 0;
    // True once the user confirmed "Прервать" or closed the dialog.
    virtual bool IsAborted() = 0;
    // True once a stop was asked for, read from another thread while the
    // run's thread waits in the database (the statement is then cancelled).
    // Must be safe to call from any thread; an implementation that cannot
    // say keeps the default.
    virtual bool StopAsked() { return false; }
    virtual void DestroyProgress() = 0;

    // The start dialog: the parameters have already been normalised by
    // NormaliseStartValues. Returns true for OK (values and check marks
    // written back into `params` and the jobs' bRun), false for Cancel.
    virtual bool RunStartDialog(const std::string& strTitle, std::vector<_KOLDAR_INFO>& jobs,
                                std::vector<_FLD_INFO>& params) = 0;

    // The file for the rows that fail, as the start dialog chose it; empty
    // for none. Asked once the start dialog was accepted.
    virtual std::string StartRejectsFile() { return {}; }
    // The file of a dry run, as the start dialog chose it ("Пробный
    // запуск"); empty for a real run. Asked once the start dialog was
    // accepted.
    virtual std::string StartDryRunFile() { return {}; }

    // Opens a file (the protocol file) in the program's text editor.
    virtual void OpenDocument(const std::string& strPath) = 0;
};

}  // namespace koldar
