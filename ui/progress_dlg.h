// The two small windows of a run: the status window of the run driver
// (reading, connecting, preparing) and the progress dialog of one job with
// its percentage bar and "Прервать".
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace koldar {

// The bar with the percentage on it: the filled part in the caption
// colours, the rest in the window colours, the one centred text changing
// colour where the bar ends.
class CProgressBar : public QProgressBar {
public:
    explicit CProgressBar(QWidget* pParent = nullptr);
    // Where the filled part ends, in pixels from the left edge.
    int FilledWidth() const;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QColor m_clrFilled, m_clrEmpty, m_clrTextEmpty, m_clrTextFilled;
};

// Asks "Прервать процесс?"; true for Yes.
bool ConfirmAbort(QWidget* pParent, const QString& strCaption);

// The status window: a caption, two lines of text and a disabled "Прервать".
class CMessageDlg : public QDialog {
public:
    explicit CMessageDlg(QWidget* pOwner);
    void SetText(const std::string& strText);
    QString Text() const;
    int bAbort = 0;
    // Called when the window is closed (a stop of the run).
    std::function<void()> fnAborted;

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    QLabel* m_pText;
    QPushButton* m_pAbort;
};

// The progress dialog of one job.
class CProgressDlg : public QDialog {
public:
    // Remembers the owner and its title; stays hidden while the owner is
    // minimised (the owner shows it again when restored).
    explicit CProgressDlg(QWidget* pOwner);
    ~CProgressDlg() override;

    void SetTopText(const std::string& strText);
    void SetSecondText(const std::string& strText);
    void SetBottomText(const std::string& strText);
    // The pace under the bar: time gone, time left, rows a second (shown at
    // most twice a second; a row count that falls back starts a new job).
    void SetRowsDone(int nRows, int nTotal);
    void EnableAbort(bool bEnable);
    void SetRange(int nLow, int nHigh);
    void SetPos(int nPos);
    bool IsAborted() const { return bAbort != 0; }
    // "Прервать процесс?" is open over the dialog.
    bool IsAsking() const { return m_bAsking; }
    // The dialog deletes itself once the open question is answered.
    void DeleteWhenAnswered() { m_bDeleteWhenAnswered = true; }
    // The dialog is minimised: the owner follows, its title shows the
    // percentage; restored: the owner's title comes back.
    void OwnerMinimised();
    void OwnerRestored();

    CProgressBar* Bar() const { return m_pBar; }
    QPushButton* AbortButton() const { return m_pAbort; }

    int bAbort = 0;
    int bOwnerMinimised = 0;
    int bHiddenForOwner = 0;
    // Called when a stop is confirmed or the dialog is closed.
    std::function<void()> fnAborted;
    // Called when "Прервать процесс?" opens (true) and is answered (false).
    std::function<void(bool)> fnAsking;

    // The window the main window shows again when it is restored.
    static QPointer<CProgressDlg> Active;

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void OnAbort();
    void WriteOwnerTitle();

    CProgressBar* m_pBar;
    QLabel *m_pTop, *m_pSecond, *m_pBottom;
    QLabel* m_pPace;
    QElapsedTimer m_pace;      // since the job's first row
    qint64 m_nPaceShown = -1;  // when the pace was last shown (ms of m_pace)
    int m_nPaceRows = 0;       // the rows of the last call
    QPushButton* m_pAbort;
    QPointer<QWidget> m_pOwner;
    QString m_strOwnerTitle;
    bool m_bAsking = false;
    bool m_bDeleteWhenAnswered = false;
};

}  // namespace koldar
