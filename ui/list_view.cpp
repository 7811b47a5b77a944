/*
 * Shows the stored profile list as a two-column table with one row per entry in list order, so a
 * row number is the entry's index in ProfileList. Commands arrive by id through OnCommand and work
 * on the current row. Editing goes through at most one card window, opened through fnOpenCard and
 * held in a QPointer that becomes null when the card is destroyed. The list and its card point at
 * each other, so DestroyCard and the destructor also clear the card's link back. Closing asks the
 * card first unless Discard was called.
 */
#include "ui/list_view.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QStyle>

#include "ui/card_view.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace koldar {

namespace {

// The type icon of a row: plain run, import, export.
QIcon TypeIcon(int nType, QStyle* pStyle) {
    switch (nType) {
        case kPplImport: return pStyle->standardIcon(QStyle::SP_ArrowDown);
        case kPplExport: return pStyle->standardIcon(QStyle::SP_ArrowUp);
        default: break;
    }
    return pStyle->standardIcon(QStyle::SP_MediaPlay);
}

// The MDI frame is the view's parent widget; a view that is not inside an MDI sub-window gives
// null, and callers then close the view itself.
QMdiSubWindow* FrameOf(QWidget* pView) { return pView ? qobject_cast<QMdiSubWindow*>(pView->parentWidget()) : nullptr; }

}  // namespace

CListPPLView::CListPPLView(QWidget* pParent) : QTableWidget(pParent) {
    setWindowTitle(Tr("Профили данных"));
    setColumnCount(2);
    setHorizontalHeaderLabels({Tr("Файл"), Tr("Наименование")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setIconSize(QSize(16, 16));
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) {
        // Without a menu set through SetActionsMenu, a right click shows nothing.
        if (m_pActionsMenu) m_pActionsMenu->exec(viewport()->mapToGlobal(pt));
    });
    // A double click edits the row, as F4 and Return do.
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Edit(); });
    // The list loads at construction, so a new window shows the store's current entries.
    Refresh();
}

CListPPLView::~CListPPLView() {
    // A card that outlives the list (the main window going) must not call it.
    if (m_pCard) m_pCard->SetListView(nullptr);
}

void CListPPLView::showEvent(QShowEvent* pEvent) {
    QTableWidget::showEvent(pEvent);
    // Widths are set on the first show only, when the viewport has its real width; later shows
    // leave the widths alone. Example: a 600-pixel viewport gives 200 and 400, and 601 gives 200
    // and 401, so the two columns always add up to the width.
    if (m_bSized) return;
    m_bSized = true;
    // A third of the width for the file, the rest for the name.
    const int nWidth = viewport()->width();
    setColumnWidth(0, nWidth / 3);
    setColumnWidth(1, nWidth - nWidth / 3);
}

void CListPPLView::Refresh() {
    // The row is read before the table is emptied, since setRowCount(0) drops the current cell; it
    // is restored only if the reloaded list still has that row.
    const int nFocused = currentRow();
    setRowCount(0);
    ProfileList.Load();
    setRowCount(static_cast<int>(ProfileList.size()));
    int nRow = 0;
    for (const _PPL& ppl : ProfileList) {
        auto* pFile = new QTableWidgetItem(TypeIcon(ppl.nPplType, style()), ToQ(ppl.strPplFile));
        // The entry type rides on the file cell, so Edit can pass it to the card without reading
        // ProfileList again.
        pFile->setData(Qt::UserRole, ppl.nPplType);
        setItem(nRow, 0, pFile);
        setItem(nRow, 1, new QTableWidgetItem(ToQ(ppl.strPplName)));
        ++nRow;
    }
    if (nFocused >= 0 && nFocused < rowCount()) SelectRow(nFocused);
}

void CListPPLView::SelectRow(int nRow) {
    if (nRow < 0 || nRow >= rowCount()) return;
    setCurrentCell(nRow, 0);
    selectRow(nRow);
    scrollToItem(item(nRow, 0));
}

void CListPPLView::EntrySaved(const _PPL& entry) {
    Refresh();
    // Refresh would restore the old row; the saved entry's index is selected instead, so a newly
    // added entry gets the focus.
    SelectRow(entry.nPplIndex);
}

bool CListPPLView::OpenCard() {
    if (!fnOpenCard) return false;
    // A null result leaves m_pCard null, and the caller does nothing more.
    m_pCard = fnOpenCard();
    if (!m_pCard) return false;
    m_pCard->SetListView(this);
    return true;
}

void CListPPLView::ActivateCard() {
    if (QMdiSubWindow* pFrame = FrameOf(m_pCard); pFrame && pFrame->mdiArea())
        pFrame->mdiArea()->setActiveSubWindow(pFrame);
}

void CListPPLView::DestroyCard() {
    if (!m_pCard) return;
    // m_pCard is cleared before the card is unlinked, discarded and closed, so any call the
    // closing card makes back into the list finds no card.
    CCardPPLView* pCard = m_pCard;
    m_pCard = nullptr;
    pCard->SetListView(nullptr);
    pCard->Discard();
    if (QMdiSubWindow* pFrame = FrameOf(pCard)) pFrame->close();
    else pCard->close();
}

void CListPPLView::CardClosed(CCardPPLView* pCard) {
    if (m_pCard == pCard) m_pCard = nullptr;
}

void CListPPLView::Add() {
    if (m_pCard) {
        ActivateCard();
        // The card saves what it holds without asking and starts anew.
        if (!m_pCard->IsNew()) m_pCard->NewProfile();
        return;
    }
    // A fresh card starts with Start(1), the same call Delete uses to give a card a profile
    // without a list entry.
    if (OpenCard()) m_pCard->Start(1);
}

void CListPPLView::Edit() {
    if (rowCount() == 0) return;
    if (m_pCard) {
        ActivateCard();
        // An unsaved new profile is not replaced.
        if (m_pCard->IsNew()) return;
    } else if (!OpenCard()) {
        return;
    }
    // A nonzero answer keeps the card's present profile, and no row is opened.
    if (m_pCard->QueryClose() != 0) return;
    const int nRow = currentRow();
    if (nRow < 0 || !item(nRow, 0)) return;
    // The row number is passed as the entry's list index, which Delete later renumbers; the type
    // comes from the file cell's stored data.
    m_pCard->OpenEntry(nRow, item(nRow, 0)->data(Qt::UserRole).toInt(), FromQ(item(nRow, 0)->text()),
                       FromQ(item(nRow, 1) ? item(nRow, 1)->text() : QString()));
}

void CListPPLView::Delete() {
    const QList<QTableWidgetItem*> arrSelected = selectedItems();
    if (arrSelected.isEmpty()) return;
    // Selection is single-row, so the first selected item gives the row.
    const int nRow = arrSelected.first()->row();
    if (ShowMessageBox(this, IRunUi::Icon::Question, Caption(), Tr("Вы действительно хотите удалить?"),
                       IRunUi::Buttons::YesNo, IRunUi::Answer::Yes) != IRunUi::Answer::Yes)
        return;
    removeRow(nRow);
    // The stored list is rewritten without the entry; the rows left are
    // exactly the entries left.
    ProfileList.DeleteEntry(nRow);
    // The card's entry keeps its place in the renumbered list; a card whose
    // entry is gone holds a profile without one, as a new profile does (a
    // save adds an entry instead of writing over another one).
    if (m_pCard && !m_pCard->IsNew()) {
        // Example: deleting row 2 turns a card on entry 5 into entry 4 and restarts a card on
        // entry 2 as a new profile; a card on entry 1 is untouched.
        int& nIndex = m_pCard->Model().nListIndex;
        if (nIndex > nRow) --nIndex;
        else if (nIndex == nRow) m_pCard->Start(1);
    }
    // After the last row is deleted, focus moves to the new last row; an emptied list selects
    // nothing.
    if (rowCount() > 0) SelectRow(std::min(nRow, rowCount() - 1));
}

int CListPPLView::QueryClose() {
    // After Discard the card is dropped without asking.
    if (m_pCard && !m_bDiscard) {
        if (m_pCard->QueryClose() != 0) {
            ActivateCard();
            // 1 refuses the close and brings forward the card that refused it.
            return 1;
        }
    }
    DestroyCard();
    return 0;
}

void CListPPLView::OnCommand(int nId) {
    switch (nId) {
        case 32790: Add(); break;
        case 32791: Refresh(); break;
        case 32792: break;  // nothing to save in the list itself
        case 32793: Edit(); break;
        case 32794: Delete(); break;
        case 32795: SelectRow(0); break;
        case 32796:
            // Previous and next stop at the ends: row 0 has no previous row, and SelectRow ignores
            // a row past the end.
            if (currentRow() > 0) SelectRow(currentRow() - 1);
            break;
        case 32797:
            if (currentRow() >= 0) SelectRow(currentRow() + 1);
            break;
        // On an empty list rowCount() - 1 is -1, which SelectRow ignores.
        case 32798: SelectRow(rowCount() - 1); break;
        case ID_PPL_CLOSE:
            if (m_pCard) {
                // This is the same question as in QueryClose, but without the Discard shortcut; a
                // card that refuses keeps both windows open.
                if (m_pCard->QueryClose() != 0) {
                    ActivateCard();
                    return;
                }
                DestroyCard();
            }
            if (QMdiSubWindow* pFrame = FrameOf(this)) pFrame->close();
            else close();
            break;
        default: break;
    }
}

// Each profile command from 32790 through ID_PPL_CLOSE is enabled whatever the row count; Edit and
// Delete check for rows or a selection themselves.
bool CListPPLView::IsCommandEnabled(int nId) const { return nId >= 32790 && nId <= ID_PPL_CLOSE; }

void CListPPLView::closeEvent(QCloseEvent* pEvent) {
    // A close that comes from the frame rather than from ID_PPL_CLOSE goes through the same card
    // question; Discard skips it.
    if (!m_bDiscard && QueryClose() != 0) {
        pEvent->ignore();
        return;
    }
    pEvent->accept();
}

void CListPPLView::keyPressEvent(QKeyEvent* pEvent) {
    // Return and Enter edit the current row rather than going to the table's default key handling.
    if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) {
        Edit();
        return;
    }
    QTableWidget::keyPressEvent(pEvent);
}

}  // namespace koldar
