/*
 * Lists the profiles that ProfilesForFilter returns for the filter and starts with the
 * PreselectProfile entry as current. Each item keeps its index into the full profile list, and
 * accept copies that index into the result.
 */
#include "ui/select_dlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qt_text.h"
#include "ui/ui_rules.h"

namespace koldar {

CGetPPLDlg::CGetPPLDlg(QWidget* pParent, const std::vector<_PPL>& list, int nFilter, const std::string& strPplImp,
                       const std::string& strPplExp)
    : QDialog(pParent) {
    setWindowTitle(Tr("Выбор профиля"));
    auto* pLayout = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    const int nPreselect = PreselectProfile(list, nFilter, strPplImp, strPplExp);
    for (int nIndex : ProfilesForFilter(list, nFilter)) {
        auto* pItem = new QListWidgetItem(ToQ(list[static_cast<size_t>(nIndex)].strPplName), m_pList);
        pItem->setData(Qt::UserRole, nIndex);
        if (nIndex == nPreselect) m_pList->setCurrentItem(pItem);
    }
    // The result is the preselected index until accept reads the current item, so OK on an empty
    // list still returns it, and a rejected dialog leaves it unchanged.
    m_nResult = nPreselect;
    pLayout->addWidget(m_pList);
    auto* pButtons = new QDialogButtonBox(this);
    pButtons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
    pButtons->addButton(Tr("Отмена"), QDialogButtonBox::RejectRole);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    resize(460, 320);
}

void CGetPPLDlg::accept() {
    // Without a current item the result stays as set in the constructor, rather than reading data
    // from a null item.
    if (m_pList->count() > 0 && m_pList->currentItem()) m_nResult = m_pList->currentItem()->data(Qt::UserRole).toInt();
    QDialog::accept();
}

}  // namespace koldar
