// The profile selection dialog: the profile list, optionally one type only,
// from which the person picks the profile to run.
#pragma once

#include <QDialog>

#include "config/profile_list.h"

class QListWidget;

namespace koldar {

class CGetPPLDlg : public QDialog {
public:
    // `nFilter`: kFilterAll, kPplImport or kPplExport.
    CGetPPLDlg(QWidget* pParent, const std::vector<_PPL>& list, int nFilter, const std::string& strPplImp,
               const std::string& strPplExp);
    // Index in the profile list of the chosen entry, or -1.
    int Result() const { return m_nResult; }
    QListWidget* List() const { return m_pList; }
    void accept() override;

private:
    QListWidget* m_pList;
    int m_nResult = -1;
};

}  // namespace koldar
