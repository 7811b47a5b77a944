/*
 * Builds the about dialog: the application icon, or a standard computer icon when none is set,
 * beside the product line, a start-up check box seeded from AppSettings.SplashW, and an OK button.
 * Every way of closing goes through done, which stores the check box's state.
 */
#include "ui/about_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "config/reg_store.h"
#include "config/settings.h"
#include "ui/qt_text.h"

namespace koldar {

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(Tr("О программе Колдар"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pTop = new QHBoxLayout;
    auto* pIcon = new QLabel(this);
    pIcon->setPixmap(QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32)
                                                         : QApplication::windowIcon().pixmap(32, 32));
    pTop->addWidget(pIcon);
    pTop->addWidget(new QLabel(Tr("КОЛДАР 3.3.1              Программа обмена данными."), this), 1);
    pLayout->addLayout(pTop);
    m_pSplash = new QCheckBox(Tr("Показывать диалог при запуске"), this);
    m_pSplash->setChecked(AppSettings.SplashW != 0);
    pLayout->addWidget(m_pSplash);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    pLayout->addWidget(pButtons);
}

void CAboutDlg::done(int nResult) {
    const uint32_t nSplash = m_pSplash->isChecked() ? 1 : 0;
    // Both sides are reduced to true or false, so a stored non-zero value other than 1 with the
    // box checked writes nothing; the registry is touched only when the on/off state changes.
    if ((AppSettings.SplashW != 0) != (nSplash != 0)) {
        AppSettings.SplashW = nSplash;
        WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "SplashW", nSplash);
    }
    QDialog::done(nResult);
}

}  // namespace koldar
