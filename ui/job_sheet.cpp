/*
 * Builds the modal job dialog as five tab pages over a copy of the job record, each page given
 * that record and the source or destination connection string. A tab change first asks the page
 * being left to pass its check; if the check fails, the tab bar is turned back and nothing is
 * opened, otherwise the new page's Open runs. OK checks the current page again, then has every
 * page store its values into the copy in page order. EditJob copies the result back to the caller
 * only when the dialog was accepted.
 */
#include "ui/job_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/job_pages.h"
#include "ui/qt_text.h"

namespace koldar {

CKoldarSheet::CKoldarSheet(QWidget* pParent, const _KOLDAR_INFO& job, bool bNewJob, const std::string& strSrcConnect,
                           const std::string& strDstConnect)
    : QDialog(pParent), m_job(job) {
    setWindowTitle(Tr(bNewJob ? "Колдар: Новый" : "Колдар"));
    setSizeGripEnabled(true);
    auto* pLayout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    m_pTabs->setUsesScrollButtons(false);
    m_pGen = new CKoldarGenPage(m_pTabs, job, strSrcConnect);
    m_pTab = new CKoldarTabPage(m_pTabs, job, false, strDstConnect);
    m_pSubTab = new CKoldarTabPage(m_pTabs, job, true, strDstConnect);
    m_pCmd = new CKoldarCmdPage(m_pTabs, job, false);
    m_pSubCmd = new CKoldarCmdPage(m_pTabs, job, true);
    m_pTabs->addTab(m_pGen, Tr("&Источник"));
    m_pTabs->addTab(m_pTab, Tr(" При&емник "));
    m_pTabs->addTab(m_pSubTab, Tr(" Суб&таблица "));
    m_pTabs->addTab(m_pCmd, Tr(" Ко&манды приемника "));
    m_pTabs->addTab(m_pSubCmd, Tr(" Команды су&бтаблицы "));
    // A page whose check fails cannot be left.
    connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int nPage) {
        // setCurrentIndex below fires this slot again; m_bTurning makes that nested call do
        // nothing, and nPage == m_nPage skips a change to the page already held.
        if (m_bTurning || nPage == m_nPage) return;
        if (!LeavePage(m_nPage)) {
            m_bTurning = true;
            m_pTabs->setCurrentIndex(m_nPage);
            m_bTurning = false;
            return;
        }
        // m_nPage records the last page accepted, because currentChanged reports only the new
        // index; it starts at 0, the Источник page, for which OpenPage does nothing.
        m_nPage = nPage;
        OpenPage(nPage);
    });
    pLayout->addWidget(m_pTabs);
    auto* pButtons = new QDialogButtonBox(this);
    // Return is OK wherever a field leaves it unhandled; Escape is "Отмена".
    QPushButton* pOk = pButtons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
    pButtons->addButton(Tr("Отмена"), QDialogButtonBox::RejectRole);
    pOk->setDefault(true);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
    // Every page's tab in sight.
    const int nWidth = std::max(600, m_pTabs->tabBar()->sizeHint().width() + 40);
    resize(nWidth, 520);
    setMinimumSize(nWidth, 420);
}

bool CKoldarSheet::LeavePage(int nPage) {
    switch (nPage) {
        case 0: return m_pGen->LeaveCheck();
        case 1: return m_pTab->LeaveCheck();
        case 2: return m_pSubTab->LeaveCheck();
        case 3: return m_pCmd->LeaveCheck();
        case 4: return m_pSubCmd->LeaveCheck();
        default: return true;
    }
}

void CKoldarSheet::OpenPage(int nPage) {
    switch (nPage) {
        case 1: m_pTab->Open(); break;
        case 2: m_pSubTab->Open(); break;
        case 3: m_pCmd->Open(); break;
        case 4: m_pSubCmd->Open(); break;
        default: break;
    }
}

void CKoldarSheet::accept() {
    // Only the page on screen is checked here, because the other pages were checked when they were
    // left; a failure keeps the dialog open on that page and stores nothing.
    if (!LeavePage(m_pTabs->currentIndex())) return;
    m_pGen->Store(m_job);
    m_pTab->Store(m_job);
    m_pSubTab->Store(m_job);
    m_pCmd->Store(m_job);
    m_pSubCmd->Store(m_job);
    QDialog::accept();
}

bool EditJob(QWidget* pParent, _KOLDAR_INFO& job, bool bNewJob, const std::string& strSrcConnect,
             const std::string& strDstConnect) {
    CKoldarSheet sheet(pParent, job, bNewJob, strSrcConnect, strDstConnect);
    if (sheet.exec() != QDialog::Accepted) return false;
    // job is overwritten only on OK; on Отмена or a closed window the caller's record stays as it
    // was.
    job = sheet.Result();
    return true;
}

}  // namespace koldar
