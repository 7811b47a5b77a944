// The profile list window "Профили данных": one row per entry of the
// profile list (file name, name, type icon), where profiles are added,
// edited in the one profile card this window opens, deleted and navigated.
#pragma once

#include <QPointer>
#include <QTableWidget>
#include <functional>
#include <string>

#include "config/profile_list.h"
#include "ui/child_frame.h"

class QMenu;

namespace koldar {

class CCardPPLView;

class CListPPLView : public QTableWidget, public IProfileView {
public:
    explicit CListPPLView(QWidget* pParent = nullptr);
    ~CListPPLView() override;

    // Opens a card window for this list (set by the main window).
    std::function<CCardPPLView*()> fnOpenCard;
    // The popup of a right click ("&Действия" of the main menu).
    void SetActionsMenu(QMenu* pMenu) { m_pActionsMenu = pMenu; }

    // Reloads the list from the store and focuses the row focused before.
    void Refresh();
    void Add();
    void Edit();
    void Delete();
    // Selects and focuses a row (nothing outside the list).
    void SelectRow(int nRow);

    // A card has saved its entry: refresh and focus that entry.
    void EntrySaved(const _PPL& entry);
    // The card of this window, or null.
    CCardPPLView* Card() const { return m_pCard; }
    // The card window goes: the list forgets it.
    void CardClosed(CCardPPLView* pCard);

    void OnCommand(int nId) override;
    bool IsCommandEnabled(int nId) const override;
    int QueryClose() override;
    void Discard() override { m_bDiscard = true; }

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    bool OpenCard();
    void ActivateCard();
    void DestroyCard();
    QString Caption() const { return windowTitle(); }

    QPointer<CCardPPLView> m_pCard;
    QMenu* m_pActionsMenu = nullptr;
    bool m_bDiscard = false;
    bool m_bSized = false;
};

}  // namespace koldar
