// The run interface of the desktop program. The run (driver and engine)
// works on a thread of its own, so that the windows answer while the
// database works; every call of the run is carried to the window thread.
// Calls that show or ask something wait there for their answer; the
// progress of the rows (texts, range, position) is only left behind for the
// window thread, which shows the latest of it a few times a second, so that
// a fast row loop neither waits for the windows nor floods their queue.
// Called on the window thread itself, every call acts at once.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runio/run_ui.h"

class QWidget;

namespace koldar {

class CMessageDlg;
class CProgressDlg;

class CQtRunUi : public IRunUi {
public:
    // Made on the window thread. `pMain` owns the windows of the run;
    // `openDocument` opens the protocol file in the text editor.
    CQtRunUi(QWidget* pMain, std::function<void(const std::string&)> openDocument);
    ~CQtRunUi() override;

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
    void SetRowsDone(int nRows, int nTotal) override;
    void EnableAbort(bool bEnable) override;
    void PumpMessage() override;
    bool IsAborted() override;
    bool StopAsked() override;
    void DestroyProgress() override;
    bool RunStartDialog(const std::string& strTitle, std::vector<_KOLDAR_INFO>& jobs,
                        std::vector<_FLD_INFO>& params) override;
    std::string StartRejectsFile() override { return m_strRejects; }
    std::string StartDryRunFile() override { return m_strDryRun; }
    void OpenDocument(const std::string& strPath) override;

    // The run is to stop (the person closed the main window and said Yes):
    // the statement in hand is cancelled, no further row or job starts.
    // Window thread.
    void RequestStop();
    // "Прервать процесс?" is open (true) or answered (false). Window thread.
    // While it is open the run waits before its next row, as it would if it
    // asked itself; a statement in the database goes on.
    void SetAsking(bool bAsking);

    // Window thread.
    CProgressDlg* Progress() const { return m_pProgress.get(); }
    CMessageDlg* Status() const { return m_pStatus.get(); }

    // Time between two turns of the event loop during a job run on the
    // window thread, milliseconds.
    static constexpr int kPumpInterval = 20;
    // Time between two showings of the progress the run's thread left.
    static constexpr int kProgressInterval = 50;

private:
    // What the run's thread left of the progress, shown by ShowProgress.
    struct PendingProgress {
        bool bTop = false, bSecond = false, bBottom = false, bRange = false, bPos = false, bRows = false;
        std::string strTop, strSecond, strBottom;
        int nLow = 0, nHigh = 0, nPos = 0, nRows = 0, nTotal = 0;
    };

    bool OnWindowThread() const;
    // Runs `f` on the window thread and waits for it there (at once when
    // called there).
    void Call(const std::function<void()>& f);
    // Window thread: shows the progress left behind.
    void ShowProgress();

    QPointer<QWidget> m_pMain;
    std::function<void(const std::string&)> m_openDocument;
    std::unique_ptr<CMessageDlg> m_pStatus;
    std::unique_ptr<CProgressDlg> m_pProgress;
    QElapsedTimer m_lastPump;
    int m_nWaitCursors = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bAsking{false};
    std::mutex m_askMutex;
    std::condition_variable m_asked;
    std::mutex m_mutex;
    PendingProgress m_pending;  // under m_mutex
    std::atomic<bool> m_bPending{false};
    QObject m_window;  // lives on the window thread: the calls are carried to it
    QTimer m_progressTimer;
    std::string m_strRejects;  // the start dialog's file of the failed rows
    std::string m_strDryRun;   // the start dialog's file of a dry run
};

}  // namespace koldar
