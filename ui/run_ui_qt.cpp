#include "ui/run_ui_qt.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "ui/message_box.h"
#include "ui/progress_dlg.h"
#include "ui/qt_text.h"
#include "ui/start_dlg.h"

namespace koldar {

CQtRunUi::CQtRunUi(QWidget* pMain, std::function<void(const std::string&)> openDocument)
    : m_pMain(pMain), m_openDocument(std::move(openDocument)) {
    m_lastPump.start();
    m_progressTimer.setInterval(kProgressInterval);
    QObject::connect(&m_progressTimer, &QTimer::timeout, &m_window, [this] { ShowProgress(); });
    m_progressTimer.start();
}

CQtRunUi::~CQtRunUi() {
    m_progressTimer.stop();
    while (m_nWaitCursors > 0) EndWaitCursor();
}

bool CQtRunUi::OnWindowThread() const { return QThread::currentThread() == m_window.thread(); }

void CQtRunUi::Call(const std::function<void()>& f) {
    if (OnWindowThread()) {
        f();
        return;
    }
    // The window thread always turns an event loop while a run works (the
    // one of the run's start, or of a box open meanwhile), so the call is
    // answered; what the run left of the progress is shown first, so that
    // a box of the run stands over the row it speaks of.
    QMetaObject::invokeMethod(
        &m_window,
        [this, &f] {
            ShowProgress();
            f();
        },
        Qt::BlockingQueuedConnection);
}

void CQtRunUi::ShowProgress() {
    if (!m_bPending.load(std::memory_order_acquire)) return;
    PendingProgress pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::swap(pending, m_pending);
        m_bPending = false;
    }
    CProgressDlg* p = m_pProgress.get();
    if (!p) return;
    if (pending.bTop) p->SetTopText(pending.strTop);
    if (pending.bSecond) p->SetSecondText(pending.strSecond);
    if (pending.bBottom) p->SetBottomText(pending.strBottom);
    if (pending.bRange) p->SetRange(pending.nLow, pending.nHigh);
    if (pending.bPos) p->SetPos(pending.nPos);
    if (pending.bRows) p->SetRowsDone(pending.nRows, pending.nTotal);
}

IRunUi::Answer CQtRunUi::MessageBox(Icon icon, const std::string& strCaption, const std::string& strText,
                                    Buttons buttons, Answer defaultAnswer) {
    Answer a = defaultAnswer;
    Call([&] {
        QWidget* pParent = m_pMain;
        if (m_pProgress && m_pProgress->isVisible()) pParent = m_pProgress.get();
        // A box waits for the person: no wait cursor over it.
        const bool bWait = QApplication::overrideCursor() != nullptr;
        if (bWait) QApplication::setOverrideCursor(Qt::ArrowCursor);
        a = ShowMessageBox(pParent, icon, TrQ(strCaption), TrQ(strText), buttons, defaultAnswer);
        if (bWait) QApplication::restoreOverrideCursor();
    });
    return a;
}

void CQtRunUi::CreateStatus() {
    const bool bHere = OnWindowThread();
    Call([&] {
        m_pStatus = std::make_unique<CMessageDlg>(m_pMain);
        m_pStatus->fnAborted = [this] { RequestStop(); };
        m_pStatus->show();
        // A run on this thread lets the window show itself; a run on its
        // own thread leaves that to the event loop.
        if (bHere) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void CQtRunUi::SetStatusCaption(const std::string& strCaption) {
    Call([&] {
        if (m_pStatus) m_pStatus->setWindowTitle(TrQ(strCaption));
    });
}

void CQtRunUi::SetStatusText(const std::string& strText) {
    const bool bHere = OnWindowThread();
    Call([&] {
        if (!m_pStatus) return;
        m_pStatus->SetText(strText);
        // Connecting and preparing take their time: the window shows what
        // is going on, but takes no input.
        if (bHere) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void CQtRunUi::DestroyStatus() {
    Call([&] { m_pStatus.reset(); });
}

void CQtRunUi::BeginWaitCursor() {
    Call([&] {
        ++m_nWaitCursors;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    });
}

void CQtRunUi::EndWaitCursor() {
    Call([&] {
        if (m_nWaitCursors <= 0) return;
        --m_nWaitCursors;
        QApplication::restoreOverrideCursor();
    });
}

bool CQtRunUi::IsMainMinimised() {
    bool b = false;
    Call([&] { b = m_pMain && (m_pMain->isMinimized() || !m_pMain->isVisible()); });
    return b;
}

void CQtRunUi::SetMainTitle(const std::string& strTitle) {
    Call([&] {
        if (m_pMain) m_pMain->setWindowTitle(TrQ(strTitle));
    });
}

void CQtRunUi::RepaintMain() {
    Call([&] {
        if (m_pMain) m_pMain->update();
    });
}

void CQtRunUi::CreateProgress(const std::string& strCaption) {
    const bool bHere = OnWindowThread();
    Call([&] {
        // What was left for the dialog of an earlier job is not this one's.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending = PendingProgress();
            m_bPending = false;
        }
        m_pProgress = std::make_unique<CProgressDlg>(m_pMain);
        m_pProgress->setWindowTitle(TrQ(strCaption));
        m_pProgress->fnAborted = [this] { RequestStop(); };
        m_pProgress->fnAsking = [this](bool bAsking) { SetAsking(bAsking); };
        if (bHere) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    m_lastPump.restart();
}

void CQtRunUi::SetTopText(const std::string& strText) {
    if (OnWindowThread()) {
        if (m_pProgress) m_pProgress->SetTopText(strText);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.bTop = true;
    m_pending.strTop = strText;
    m_bPending.store(true, std::memory_order_release);
}

void CQtRunUi::SetSecondText(const std::string& strText) {
    if (OnWindowThread()) {
        if (m_pProgress) m_pProgress->SetSecondText(strText);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.bSecond = true;
    m_pending.strSecond = strText;
    m_bPending.store(true, std::memory_order_release);
}

void CQtRunUi::SetBottomText(const std::string& strText) {
    if (OnWindowThread()) {
        if (m_pProgress) m_pProgress->SetBottomText(strText);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.bBottom = true;
    m_pending.strBottom = strText;
    m_bPending.store(true, std::memory_order_release);
}

void CQtRunUi::SetRange(int nLow, int nHigh) {
    if (OnWindowThread()) {
        if (m_pProgress) m_pProgress->SetRange(nLow, nHigh);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.bRange = true;
    m_pending.nLow = nLow;
    m_pending.nHigh = nHigh;
    m_bPending.store(true, std::memory_order_release);
}

void CQtRunUi::SetRowsDone(int nRows, int nTotal) {
    if (OnWindowThread()) {
        if (m_pProgress) m_pProgress->SetRowsDone(nRows, nTotal);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.bRows = true;
    m_pending.nRows = nRows;
    m_pending.nTotal = nTotal;
    m_bPending.store(true, std::memory_order_release);
}

void CQtRunUi::SetPos(int nPos) {
    if (OnWindowThread()) {
        if (m_pProgress) m_pProgress->SetPos(nPos);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.bPos = true;
    m_pending.nPos = nPos;
    m_bPending.store(true, std::memory_order_release);
}

void CQtRunUi::EnableAbort(bool bEnable) {
    Call([&] {
        if (m_pProgress) m_pProgress->EnableAbort(bEnable);
    });
}

void CQtRunUi::PumpMessage() {
    // On its own thread the run needs no pumping: the window thread turns
    // its event loop all along. It only waits while "Прервать процесс?" is
    // open, so that the answer finds the run where the question found it.
    if (!OnWindowThread()) {
        if (!m_bAsking.load(std::memory_order_acquire)) return;
        std::unique_lock<std::mutex> lock(m_askMutex);
        m_asked.wait(lock, [this] { return !m_bAsking || m_bStop; });
        return;
    }
    // Once per row: the event loop turns at most every kPumpInterval ms, so
    // a fast row loop pays next to nothing and a click still answers at once.
    if (m_lastPump.elapsed() < kPumpInterval) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpInterval);
    m_lastPump.restart();
}

// A stop, once confirmed, holds for the rest of the run: the jobs after
// this one do not start either.
bool CQtRunUi::IsAborted() { return m_bStop.load(); }

bool CQtRunUi::StopAsked() { return m_bStop.load(); }

void CQtRunUi::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(m_askMutex);
        m_bStop = true;
    }
    m_asked.notify_all();
    if (m_pProgress) m_pProgress->bAbort = 1;
}

void CQtRunUi::SetAsking(bool bAsking) {
    {
        std::lock_guard<std::mutex> lock(m_askMutex);
        m_bAsking = bAsking;
    }
    m_asked.notify_all();
}

void CQtRunUi::DestroyProgress() {
    Call([&] {
        if (!m_pProgress) return;
        // "Прервать процесс?" may still be open over the dialog (the job
        // ended meanwhile): the dialog goes once it is answered.
        if (m_pProgress->IsAsking()) {
            CProgressDlg* p = m_pProgress.release();
            p->hide();
            p->DeleteWhenAnswered();
            return;
        }
        m_pProgress.reset();
    });
}

bool CQtRunUi::RunStartDialog(const std::string& strTitle, std::vector<_KOLDAR_INFO>& jobs,
                              std::vector<_FLD_INFO>& params) {
    bool bOk = false;
    Call([&] {
        const bool bWait = QApplication::overrideCursor() != nullptr;
        if (bWait) QApplication::setOverrideCursor(Qt::ArrowCursor);
        CKoldarStartDlg dlg(m_pMain, strTitle, jobs, params);
        bOk = dlg.exec() == QDialog::Accepted;
        m_strRejects = bOk ? dlg.RejectsFile() : std::string();
        m_strDryRun = bOk ? dlg.DryRunFile() : std::string();
        if (bWait) QApplication::restoreOverrideCursor();
    });
    return bOk;
}

void CQtRunUi::OpenDocument(const std::string& strPath) {
    Call([&] {
        if (m_openDocument) m_openDocument(strPath);
    });
}

}  // namespace koldar
