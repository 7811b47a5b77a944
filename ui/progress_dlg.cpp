/*
 * Provides the two windows of a run and the bar they use. CProgressBar paints its own percentage
 * text in two clipped passes, so the text takes the filled colours over the bar and the empty
 * colours past its end. Closing either dialog counts as a stop: bAbort is set and fnAborted
 * called; CProgressDlg also stops on a confirmed "Прервать". A CProgressDlg is tied to its owner:
 * minimising it minimises the owner and writes the percentage into the owner's title, restoring or
 * showing it puts the saved title back, and the static Active marks it as the dialog the main
 * window shows again.
 */
#include "ui/progress_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "runio/progress_text.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace koldar {

// A QPointer becomes null when its dialog is destroyed, so Active never points at a deleted
// dialog.
QPointer<CProgressDlg> CProgressDlg::Active;

CProgressBar::CProgressBar(QWidget* pParent) : QProgressBar(pParent) {
    // The colours are read once, from the Active palette group, when the bar is built, and
    // paintEvent uses these copies.
    const QPalette pal = palette();
    m_clrFilled = pal.color(QPalette::Active, QPalette::Highlight);
    m_clrEmpty = pal.color(QPalette::Active, QPalette::Base);
    m_clrTextEmpty = pal.color(QPalette::Active, QPalette::Text);
    m_clrTextFilled = pal.color(QPalette::Active, QPalette::HighlightedText);
    // Qt's own text is turned off because paintEvent draws the percentage itself.
    setTextVisible(false);
}

int CProgressBar::FilledWidth() const {
    // An empty or inverted range gives zero width and avoids a division by zero.
    if (maximum() <= minimum()) return 0;
    // The 64-bit products keep width times value from overflowing; e.g. width 400, range 0 to
    // 1000, value 250 gives 400 * 250 / 1000 = 100 pixels.
    return static_cast<int>(static_cast<long long>(width()) * (static_cast<long long>(value()) - minimum()) /
                            (static_cast<long long>(maximum()) - minimum()));
}

void CProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect rc = rect();
    const QString strText = QString::fromLatin1(PercentText(ProgressPercent(minimum(), maximum(), value())).c_str());
    const QRect rcFilled(rc.left(), rc.top(), FilledWidth(), rc.height());
    const QRect rcEmpty(rc.left() + FilledWidth(), rc.top(), rc.width() - FilledWidth(), rc.height());

    painter.fillRect(rcFilled, m_clrFilled);
    // The text is drawn over the whole bar twice, each time clipped to one part; this pass shows
    // only the letters over the filled part, in the highlighted text colour.
    painter.setClipRect(rcFilled);
    painter.setPen(m_clrTextFilled);
    painter.drawText(rc, Qt::AlignCenter, strText);

    // Second pass over the rest, in the ordinary text colour, so a letter cut by the bar's end
    // shows both colours.
    painter.setClipRect(rcEmpty);
    painter.fillRect(rcEmpty, m_clrEmpty);
    painter.setPen(m_clrTextEmpty);
    painter.drawText(rc, Qt::AlignCenter, strText);
}

bool ConfirmAbort(QWidget* pParent, const QString& strCaption) {
    // No is the default answer, so Enter alone keeps the run going.
    return ShowMessageBox(pParent, IRunUi::Icon::Question, strCaption, TrQ(AbortQuestionText()), IRunUi::Buttons::YesNo,
                          IRunUi::Answer::No) == IRunUi::Answer::Yes;
}

CMessageDlg::CMessageDlg(QWidget* pOwner) : QDialog(pOwner) {
    setWindowTitle(Tr("Колдар"));
    setModal(false);
    auto* pLayout = new QVBoxLayout(this);
    m_pText = new QLabel(this);
    m_pText->setAlignment(Qt::AlignCenter);
    m_pText->setMinimumSize(360, 40);
    m_pText->setWordWrap(true);
    m_pAbort = new QPushButton(Tr("Прервать"), this);
    m_pAbort->setEnabled(false);
    pLayout->addWidget(m_pText);
    pLayout->addWidget(m_pAbort, 0, Qt::AlignHCenter);
}

void CMessageDlg::SetText(const std::string& strText) {
    m_pText->setText(TrQ(strText));
    // repaint paints the label at once instead of waiting for the event loop, so the text appears
    // even while the caller keeps the loop busy.
    m_pText->repaint();
}

QString CMessageDlg::Text() const { return m_pText->text(); }

void CMessageDlg::closeEvent(QCloseEvent* pEvent) {
    // bAbort is set before fnAborted runs, so the callback already sees the stop.
    bAbort = 1;
    if (fnAborted) fnAborted();
    QDialog::closeEvent(pEvent);
}

CProgressDlg::CProgressDlg(QWidget* pOwner) : QDialog(pOwner), m_pOwner(pOwner) {
    setWindowTitle(Tr("Колдар"));
    setModal(false);
    if (pOwner) {
        // The owner's title is saved, cut to 255 characters, so it can be put back after it has
        // carried the percentage.
        m_strOwnerTitle = pOwner->windowTitle().left(255);
        setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    }
    auto* pLayout = new QVBoxLayout(this);
    m_pTop = new QLabel(this);
    m_pSecond = new QLabel(this);
    m_pSecond->setAlignment(Qt::AlignCenter);
    m_pBar = new CProgressBar(this);
    m_pBar->setMinimumSize(400, 22);
    m_pBottom = new QLabel(this);
    m_pBottom->setAlignment(Qt::AlignCenter);
    m_pPace = new QLabel(this);
    m_pPace->setAlignment(Qt::AlignCenter);
    m_pAbort = new QPushButton(Tr("Прервать"), this);
    m_pAbort->setEnabled(false);
    pLayout->addWidget(m_pTop);
    pLayout->addWidget(m_pSecond);
    pLayout->addWidget(m_pBar);
    pLayout->addWidget(m_pBottom);
    pLayout->addWidget(m_pPace);
    pLayout->addWidget(m_pAbort, 0, Qt::AlignHCenter);
    connect(m_pAbort, &QPushButton::clicked, this, [this] { OnAbort(); });

    // With the owner minimised the dialog is not shown; it becomes Active, and bHiddenForOwner
    // tells showEvent and the destructor to put the owner's title back.
    if (pOwner && pOwner->isMinimized()) {
        bHiddenForOwner = 1;
        Active = this;
    } else {
        show();
    }
}

CProgressDlg::~CProgressDlg() {
    // The title is put back only when it may have been changed; the QPointer makes the owner test
    // false once the owner is gone.
    if ((bHiddenForOwner || bOwnerMinimised) && m_pOwner) m_pOwner->setWindowTitle(m_strOwnerTitle);
}

void CProgressDlg::SetTopText(const std::string& strText) { m_pTop->setText(TrQ(strText)); }
void CProgressDlg::SetSecondText(const std::string& strText) { m_pSecond->setText(TrQ(strText)); }
void CProgressDlg::SetBottomText(const std::string& strText) { m_pBottom->setText(TrQ(strText)); }

void CProgressDlg::SetRowsDone(int nRows, int nTotal) {
    // The timer starts on the first call and restarts whenever the row count falls below the last
    // call's, which is taken as a new job; the old pace text is cleared.
    if (!m_pace.isValid() || nRows < m_nPaceRows) {
        m_pace.start();
        m_nPaceShown = -1;
        m_pPace->clear();
    }
    // The count is stored before the throttle below, so the fall-back test sees every call.
    m_nPaceRows = nRows;
    const qint64 nElapsed = m_pace.elapsed();
    // After a shown pace, calls within 500 ms return early: shown at 1200 ms, a call at 1600 ms
    // does nothing and one at 1700 ms updates.
    if (m_nPaceShown >= 0 && nElapsed - m_nPaceShown < 500) return;
    const std::string strPace = ProgressPaceText(nRows, nTotal, nElapsed);
    // An empty pace text keeps the last one shown and does not restart the 500 ms wait.
    if (strPace.empty()) return;
    m_nPaceShown = nElapsed;
    m_pPace->setText(TrQ(strPace));
}

void CProgressDlg::EnableAbort(bool bEnable) {
    m_pAbort->setEnabled(bEnable);
    if (bEnable) m_pAbort->setFocus();
    repaint();
}

void CProgressDlg::SetRange(int nLow, int nHigh) { m_pBar->setRange(nLow, nHigh); }

void CProgressDlg::SetPos(int nPos) {
    m_pBar->setValue(nPos);
    // The owner's title follows the bar only while the owner is minimised with this dialog.
    if (bOwnerMinimised) WriteOwnerTitle();
}

void CProgressDlg::WriteOwnerTitle() {
    if (!m_pOwner) return;
    const int nPercent = ProgressPercent(m_pBar->minimum(), m_pBar->maximum(), m_pBar->value());
    m_pOwner->setWindowTitle(ToQ(ProgressOwnerTitle(nPercent, FromQ(windowTitle()))));
}

void CProgressDlg::OnAbort() {
    // A second click while the question is open is ignored.
    if (m_bAsking) return;
    m_bAsking = true;
    // fnAsking brackets the question: true before it, false after it, whatever the answer.
    if (fnAsking) fnAsking(true);
    const bool bStop = ConfirmAbort(this, windowTitle());
    m_bAsking = false;
    if (bStop) {
        bAbort = 1;
        if (fnAborted) fnAborted();
    }
    if (fnAsking) fnAsking(false);
    // The job ended while the question was open: the dialog is no longer
    // the run's, and goes.
    if (m_bDeleteWhenAnswered) {
        // deleteLater, not delete, because this code still runs inside the dialog's own slot.
        deleteLater();
        return;
    }
    if (bStop) {
        // After a stop the button is disabled so the question cannot be asked again; after No only
        // the owner is repainted.
        m_pAbort->setEnabled(false);
        repaint();
    } else if (m_pOwner) {
        m_pOwner->update();
    }
}

void CProgressDlg::OwnerMinimised() {
    if (!m_pOwner) return;
    Active = this;
    bOwnerMinimised = 1;
    m_pOwner->showMinimized();
    WriteOwnerTitle();
}

void CProgressDlg::OwnerRestored() {
    // changeEvent calls this for every state that is not minimised, so it acts only after
    // OwnerMinimised set the flag.
    if (!bOwnerMinimised) return;
    bOwnerMinimised = 0;
    if (m_pOwner) {
        m_pOwner->setWindowTitle(m_strOwnerTitle);
        m_pOwner->update();
    }
    // When the owner was restored first, the dialog is still minimised and is brought back here.
    if (isMinimized()) showNormal();
    activateWindow();
}

void CProgressDlg::closeEvent(QCloseEvent* pEvent) {
    // The close box stops the run like a confirmed "Прервать"; the window
    // goes, the object stays until the engine ends the job.
    bAbort = 1;
    if (fnAborted) fnAborted();
    QDialog::closeEvent(pEvent);
}

void CProgressDlg::changeEvent(QEvent* pEvent) {
    // Every window state change is sorted by isMinimized: minimised goes to OwnerMinimised, any
    // other state to OwnerRestored.
    if (pEvent->type() == QEvent::WindowStateChange) {
        if (isMinimized()) OwnerMinimised();
        else OwnerRestored();
    }
    QDialog::changeEvent(pEvent);
}

void CProgressDlg::showEvent(QShowEvent* pEvent) {
    // First show after being hidden for a minimised owner: the saved title goes back and the flag
    // is cleared.
    if (bHiddenForOwner) {
        bHiddenForOwner = 0;
        if (m_pOwner) m_pOwner->setWindowTitle(m_strOwnerTitle);
    }
    // Being shown while marked as minimised counts as a restore.
    if (bOwnerMinimised) OwnerRestored();
    QDialog::showEvent(pEvent);
}

}  // namespace koldar
