// The about box, with the switch that shows it at start-up.
#pragma once

#include <QDialog>

class QCheckBox;

namespace koldar {

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* pParent);
    // When the check box differs from SplashW, SplashW takes its value and is
    // written to the options key at once.
    void done(int nResult) override;
    QCheckBox* SplashCheck() const { return m_pSplash; }

private:
    QCheckBox* m_pSplash;
};

}  // namespace koldar
