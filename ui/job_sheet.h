// The job property sheet: the five pages of one job (source, destination
// table, subtable, their two command tables) in a modal, resizable sheet.
// A page is checked when it is left and when OK is pressed on it; OK gives
// every page's values back into the job record.
#pragma once

#include <QDialog>
#include <string>

#include "profile/model.h"

class QTabWidget;

namespace koldar {

class CKoldarGenPage;
class CKoldarTabPage;
class CKoldarCmdPage;

class CKoldarSheet : public QDialog {
public:
    CKoldarSheet(QWidget* pParent, const _KOLDAR_INFO& job, bool bNewJob, const std::string& strSrcConnect,
                 const std::string& strDstConnect);
    void accept() override;

    // The job as the pages give it back (after OK).
    const _KOLDAR_INFO& Result() const { return m_job; }

    QTabWidget* Tabs() const { return m_pTabs; }
    CKoldarGenPage* GenPage() const { return m_pGen; }
    CKoldarTabPage* TabPage() const { return m_pTab; }
    CKoldarTabPage* SubTabPage() const { return m_pSubTab; }
    CKoldarCmdPage* CmdPage() const { return m_pCmd; }
    CKoldarCmdPage* SubCmdPage() const { return m_pSubCmd; }

private:
    bool LeavePage(int nPage);
    void OpenPage(int nPage);

    _KOLDAR_INFO m_job;
    QTabWidget* m_pTabs;
    CKoldarGenPage* m_pGen;
    CKoldarTabPage *m_pTab, *m_pSubTab;
    CKoldarCmdPage *m_pCmd, *m_pSubCmd;
    int m_nPage = 0;
    bool m_bTurning = false;
};

// Edits one job of a profile with the sheet (caption "Колдар", for a new
// job "Колдар: Новый"); true on OK with `job` replaced by the edited record.
// The connection strings are the profile's source and destination.
bool EditJob(QWidget* pParent, _KOLDAR_INFO& job, bool bNewJob, const std::string& strSrcConnect,
             const std::string& strDstConnect);

}  // namespace koldar
