/*
 * Implements an editable grid whose column 0 shows computed row numbers. CGridModel holds rows of
 * cells, each a text plus a read-only flag. CGridDelegate opens an editor chosen by the column's
 * kind and passes each edited text through the kit's callbacks before storing it through the kit.
 * CGridView walks Tab cell by cell, and it puts the current index back on the old row when an edit
 * is refused or OnRowLeave declines the move. CGridKit builds all three and offers row and cell
 * operations, setting m_bQuiet around its own inserts, removals and focus moves so that
 * currentChanged skips the leave checks for them.
 */
#include "ui/grid_kit.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/qt_text.h"

namespace koldar {

// ---------------------------------------------------------------- model

int CGridModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has children, so any valid parent reports zero
    // rows, and likewise zero columns below.
    return parent.isValid() ? 0 : static_cast<int>(arrRows.size());
}

int CGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CGridModel::data(const QModelIndex& index, int nRole) const {
    if (!index.isValid()) return {};
    // The column is looked up before any role check, so the index's column must be within
    // m_columns.
    const GridColumn& column = m_columns[static_cast<size_t>(index.column())];
    if (nRole == Qt::TextAlignmentRole) return QVariant::fromValue(column.align | Qt::AlignVCenter);
    // Column 0 is the row-number column; painting it with the button brush makes it look like a
    // header.
    if (nRole == Qt::BackgroundRole && index.column() == 0) return QApplication::palette().button();
    if (nRole != Qt::DisplayRole && nRole != Qt::EditRole) return {};
    // Row numbers are computed, not stored: row 0 shows "1". This is why inserts and removals only
    // need to repaint column 0 below the change.
    if (index.column() == 0) return QString::number(index.row() + 1);
    // The blank-label check applies to DisplayRole only; the editor still receives the raw value,
    // so the combo box can find it by data.
    const std::string& strText = arrRows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())].strText;
    // The blank choice of a list shows as blank.
    if (nRole == Qt::DisplayRole)
        for (const _LIST_ITEM& item : column.arrItems)
            if (item.strValue == strText && item.strLabel.empty()) return QString();
    // Texts hold CR LF; the cell and its editor show plain line breaks.
    QString str = ToQ(strText);
    str.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return str;
}

QVariant CGridModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const {
    // Only horizontal headers answer; the kit hides the vertical header.
    if (orientation != Qt::Horizontal || nSection < 0 || static_cast<size_t>(nSection) >= m_columns.size()) return {};
    const GridColumn& column = m_columns[static_cast<size_t>(nSection)];
    if (nRole == Qt::DisplayRole) return Tr(column.szHeader);
    // szTip may be null, and then no tooltip is given.
    if (nRole == Qt::ToolTipRole && column.szTip) return Tr(column.szTip);
    if (nRole == Qt::TextAlignmentRole) return QVariant::fromValue(column.align | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags CGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn& column = m_columns[static_cast<size_t>(index.column())];
    // A cell is editable only outside column 0, in a column that has an editor, and when its own
    // read-only flag is clear. IsReadOnly applies the same rule.
    if (index.column() > 0 && column.editor != GridEditor::None &&
        !arrRows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())].bReadOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool CGridModel::setData(const QModelIndex& index, const QVariant& value, int nRole) {
    // Writes straight into the cell text with no callbacks. The delegate's setModelData does not
    // come this way; it stores through the kit's SetText.
    if (!index.isValid() || nRole != Qt::EditRole || index.column() == 0) return false;
    arrRows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())].strText = FromQ(value.toString());
    emit dataChanged(index, index);
    return true;
}

void CGridModel::InsertRows(int nAt, std::vector<Cell> row) {
    // One row per call; the begin/end pair lets attached views adjust their selection and current
    // index.
    beginInsertRows(QModelIndex(), nAt, nAt);
    arrRows.insert(arrRows.begin() + nAt, std::move(row));
    endInsertRows();
    // The numbers below the new row change.
    if (nAt + 1 < rowCount()) emit dataChanged(index(nAt + 1, 0), index(rowCount() - 1, 0));
}

void CGridModel::RemoveRow(int nRow) {
    beginRemoveRows(QModelIndex(), nRow, nRow);
    arrRows.erase(arrRows.begin() + nRow);
    endRemoveRows();
    // Rows that moved up now show new numbers. Nothing is emitted when the removed row was the
    // last one.
    if (nRow < rowCount()) emit dataChanged(index(nRow, 0), index(rowCount() - 1, 0));
}

void CGridModel::CellChanged(int nRow, int nColumn) { emit dataChanged(index(nRow, nColumn), index(nRow, nColumn)); }

// ---------------------------------------------------------------- delegate

CGridDelegate::CGridDelegate(CGridKit* pKit) : QStyledItemDelegate(pKit), m_pKit(pKit) {}

// The editor is chosen by column kind: multi-line, list, numeric, or a plain line by default. It
// is remembered as the open editor and the refused flag is cleared, so Commit, closeEditor and
// currentChanged can find it and check it later.
QWidget* CGridDelegate::createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const GridColumn& column = m_pKit->Column(index.column());
    QWidget* pEditor = nullptr;
    switch (column.editor) {
        case GridEditor::MultiLine: {
            auto* pEdit = new QPlainTextEdit(pParent);
            // Tab leaves the text box instead of inserting a tab character, so it can move on to
            // the next cell.
            pEdit->setTabChangesFocus(true);
            pEditor = pEdit;
            break;
        }
        case GridEditor::List: {
            auto* pCombo = new QComboBox(pParent);
            // Each item shows its label and carries its value as data; setEditorData looks items
            // up by that value, and setModelData stores it.
            for (const _LIST_ITEM& item : column.arrItems) pCombo->addItem(ToQ(item.strLabel), ToQ(item.strValue));
            // createEditor is const, but the connection needs a non-const receiver in order to
            // emit closeEditor.
            auto* pSelf = const_cast<CGridDelegate*>(this);
            // A choice is taken at once, like a text confirmed with Enter.
            connect(pCombo, &QComboBox::activated, pSelf, [pSelf, pCombo](int) {
                if (pSelf->Commit()) emit pSelf->closeEditor(pCombo, QAbstractItemDelegate::NoHint);
            });
            pEditor = pCombo;
            break;
        }
        case GridEditor::Numeric: {
            auto* pEdit = new QLineEdit(pParent);
            pEdit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QString("\\d{0,%1}").arg(column.nDigits > 0 ? column.nDigits : 10)), pEdit));
            pEditor = pEdit;
            break;
        }
        default: pEditor = new QLineEdit(pParent); break;
    }
    (void)option;
    // Only one editor is tracked at a time; destroyEditor clears it when that editor goes.
    m_pOpenEditor = pEditor;
    m_bRefused = false;
    return pEditor;
}

void CGridDelegate::setEditorData(QWidget* pEditor, const QModelIndex& index) const {
    // The EditRole text is the stored value with CR LF turned into LF. Unlike the display text, it
    // never blanks the empty-label list choice.
    const QString strText = index.data(Qt::EditRole).toString();
    if (auto* pCombo = qobject_cast<QComboBox*>(pEditor)) {
        const int n = pCombo->findData(strText);
        if (n >= 0) pCombo->setCurrentIndex(n);
        else {
            // A value the list does not know (an unknown type word) stays.
            pCombo->addItem(strText, strText);
            pCombo->setCurrentIndex(pCombo->count() - 1);
        }
    } else if (auto* pPlain = qobject_cast<QPlainTextEdit*>(pEditor)) {
        pPlain->setPlainText(strText);
    } else if (auto* pLine = qobject_cast<QLineEdit*>(pEditor)) {
        pLine->setText(strText);
    }
}

// Reads the editor's text and turns LF into CR LF for multi-line editors. It lets OnCellEdit
// refuse the text, then stores it through the kit. OnListChosen or OnCellEdited is called only
// when the stored text really changed.
void CGridDelegate::setModelData(QWidget* pEditor, QAbstractItemModel* pModel, const QModelIndex& index) const {
    QString strText;
    const bool bList = qobject_cast<QComboBox*>(pEditor) != nullptr;
    if (auto* pCombo = qobject_cast<QComboBox*>(pEditor)) strText = pCombo->currentData().toString();
    else if (auto* pPlain = qobject_cast<QPlainTextEdit*>(pEditor)) strText = pPlain->toPlainText();
    else if (auto* pLine = qobject_cast<QLineEdit*>(pEditor)) strText = pLine->text();
    const std::string strValue = FromQ(strText);
    const int nRow = index.row(), nColumn = index.column();
    // The editor of a multi-line text gives LF; the program's texts hold CR LF.
    std::string strStored = strValue;
    if (qobject_cast<QPlainTextEdit*>(pEditor)) {
        strStored.clear();
        // Inserts a CR before each LF; for example, "a\nb" becomes "a\r\nb".
        for (char c : strValue) {
            if (c == '\n') strStored += '\r';
            strStored += c;
        }
    }
    // The page's box takes the focus from the editor, which hands its text
    // in again: while the page looks at a text, another one is not taken.
    if (m_bChecking) {
        // The re-entrant hand-in is dropped and flagged as refused. If the outer check then
        // accepts, the flag is cleared again further down.
        m_bRefused = true;
        return;
    }
    if (m_pKit->OnCellEdit) {
        // The flag is held around the callback because the page may show a box that takes the
        // focus, which makes Qt commit this same editor again.
        m_bChecking = true;
        const bool bAccepted = m_pKit->OnCellEdit(nRow, nColumn, strStored);
        m_bChecking = false;
        if (!bAccepted) {
            m_bRefused = true;
            return;
        }
    }
    m_bRefused = false;
    // The comparison is made before SetText, so choosing the value already held fires no callback.
    const bool bChanged = m_pKit->Text(nRow, nColumn) != strStored;
    // The model's setData is bypassed: SetText writes the text and ignores column 0 and
    // out-of-range cells.
    m_pKit->SetText(nRow, nColumn, strStored);
    (void)pModel;
    // List choices and typed texts go to different callbacks.
    if (bList && bChanged && m_pKit->OnListChosen) m_pKit->OnListChosen(nRow, nColumn, strStored);
    if (!bList && bChanged && m_pKit->OnCellEdited) m_pKit->OnCellEdited(nRow, nColumn);
}

void CGridDelegate::destroyEditor(QWidget* pEditor, const QModelIndex& index) const {
    // Forgets the tracked editor only if it is the one being destroyed, so a newer editor stays
    // tracked.
    if (pEditor == m_pOpenEditor) m_pOpenEditor = nullptr;
    QStyledItemDelegate::destroyEditor(pEditor, index);
}

bool CGridDelegate::eventFilter(QObject* pObject, QEvent* pEvent) {
    auto* pEditor = qobject_cast<QWidget*>(pObject);
    // Multi-line editors are left out, so Return still breaks lines in them.
    if (pEditor && pEvent->type() == QEvent::KeyPress && !qobject_cast<QPlainTextEdit*>(pEditor)) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        // Qt's own handling would let the key go on to the dialog, which
        // presses OK before the text is taken.
        if ((pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) &&
            !(pKey->modifiers() & ~Qt::KeypadModifier)) {
            if (Commit()) emit closeEditor(pEditor, QAbstractItemDelegate::NoHint);
            // The key is consumed even when the commit is refused, so the dialog's default button
            // is not pressed and the editor stays open.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(pObject, pEvent);
}

// commitData reaches setModelData through the view before TakeRefused reads the result. With no
// open editor there is nothing to refuse, so the answer is true.
bool CGridDelegate::Commit() {
    if (!m_pOpenEditor) return true;
    emit commitData(m_pOpenEditor);
    return !TakeRefused();
}

// ---------------------------------------------------------------- view

void CGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Guards row changes made by the user. An open editor must commit first, then OnRowLeave may
    // refuse the move. Either refusal puts the current index back on the previous row. Moves
    // within one row, and moves made while m_bQuiet is set, skip these checks.
    CGridDelegate* pDelegate = m_pKit->m_pDelegate;
    if (!m_pKit->m_bQuiet && previous.isValid() && current.row() != previous.row()) {
        bool bStay = false;
        if (QWidget* pEditor = pDelegate->OpenEditor()) {
            if (pDelegate->Commit()) QTableView::closeEditor(pEditor, QAbstractItemDelegate::NoHint);
            else bStay = true;
        }
        if (!bStay && m_pKit->OnRowLeave) bStay = !m_pKit->OnRowLeave(previous.row(), current.row());
        if (bStay) {
            // The page may have put the focus on a cell of that row itself.
            const QModelIndex now = currentIndex();
            if (!now.isValid() || now.row() != previous.row()) {
                // m_bQuiet keeps this restoring move from running the checks again.
                m_pKit->m_bQuiet = true;
                selectionModel()->setCurrentIndex(previous,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                m_pKit->m_bQuiet = false;
            }
            // The focus goes back to the editor still open on the kept row.
            if (QWidget* pEditor = pDelegate->OpenEditor()) pEditor->setFocus();
            return;
        }
    }
    QTableView::currentChanged(current, previous);
}

// Tab and Shift+Tab walk the data columns row by row, skipping column 0; all other moves are Qt's.
// With 3 columns, Next from (2,2) gives (3,1), and Previous from (2,1) gives (1,2).
QModelIndex CGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action != MoveNext && action != MovePrevious) return QTableView::moveCursor(action, modifiers);
    const int nRows = model()->rowCount(), nColumns = model()->columnCount();
    // An empty grid, or one with only the number column, has nowhere to move.
    if (nRows == 0 || nColumns < 2) return {};
    const bool bNext = action == MoveNext;
    const QModelIndex current = currentIndex();
    // With no current cell, Next starts at the first data cell and Previous at the last.
    if (!current.isValid()) return model()->index(bNext ? 0 : nRows - 1, bNext ? 1 : nColumns - 1);
    int nRow = current.row(), nColumn = std::max(current.column(), 1) + (bNext ? 1 : -1);
    // From the number column, Next lands on column 1 of the same row. Previous from column 0 was
    // already raised to column 1 by std::max, so it goes to the previous row's last column.
    if (current.column() == 0 && bNext) nColumn = 1;
    if (nColumn >= nColumns) {
        ++nRow;
        nColumn = 1;
    } else if (nColumn < 1) {
        --nRow;
        nColumn = nColumns - 1;
    }
    // No wrapping round: past the end the grid gives the focus away.
    if (nRow < 0 || nRow >= nRows) return {};
    return model()->index(nRow, nColumn);
}

void CGridView::closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint hint) {
    // A refused text keeps its editor open.
    if (m_pKit->m_pDelegate->TakeRefused()) {
        pEditor->setFocus();
        return;
    }
    if (hint != QAbstractItemDelegate::EditNextItem && hint != QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(pEditor, hint);
        return;
    }
    // Tab in an editor: the next cell opens its editor only when the focus
    // really got there (the page may keep it in its row).
    const bool bNext = hint == QAbstractItemDelegate::EditNextItem;
    // The editor is closed without a hint so Qt does not move on by itself. The move is made below
    // through setCurrentIndex, which runs currentChanged and its leave checks.
    QTableView::closeEditor(pEditor, QAbstractItemDelegate::NoHint);
    const QModelIndex next = moveCursor(bNext ? MoveNext : MovePrevious, Qt::NoModifier);
    if (!next.isValid()) {
        // Past the first or last cell, the focus leaves the grid for the neighbouring widget.
        QAbstractScrollArea::focusNextPrevChild(bNext);
        return;
    }
    selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // If OnRowLeave kept the old row, currentIndex differs from next and no editor opens.
    if (currentIndex() == next && (next.flags() & Qt::ItemIsEditable)) edit(next);
}

// ---------------------------------------------------------------- kit

CGridKit::CGridKit(QWidget* pParent, std::vector<GridColumn> columns)
    : QWidget(pParent), m_columns(std::move(columns)) {
    // The model, view and delegate are created with the kit as parent, so they live as long as the
    // kit does.
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pModel = new CGridModel(this, m_columns);
    m_pView = new CGridView(this, this);
    m_pDelegate = new CGridDelegate(this);
    m_pView->setModel(m_pModel);
    m_pView->setItemDelegate(m_pDelegate);
    m_pView->verticalHeader()->hide();
    // Every row is 22 pixels high by default and cannot be dragged; rows given a height in
    // InsertRow are resized one by one.
    m_pView->verticalHeader()->setDefaultSectionSize(22);
    m_pView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_pView->setWordWrap(true);
    // Tab moves from cell to cell and leaves the grid after its last cell
    // (moveCursor); a label's letter and the page's focus reach the table itself.
    m_pView->setTabKeyNavigation(true);
    // Focus given to the kit goes to the table.
    setFocusProxy(m_pView);
    // Each column takes its width from nWidth, and the last column stretches to fill the remaining
    // width.
    for (int i = 0; i < ColumnCount(); ++i) m_pView->setColumnWidth(i, Column(i).nWidth);
    m_pView->horizontalHeader()->setStretchLastSection(true);
    pLayout->addWidget(m_pView);
}

int CGridKit::AppendRow(const std::vector<std::string>& arrTexts, int nHeight) {
    return InsertRow(RowCount(), arrTexts, nHeight);
}

int CGridKit::InsertRow(int nBefore, const std::vector<std::string>& arrTexts, int nHeight) {
    // An out-of-range position appends; for example, -1 or RowCount()+5 both insert at the end.
    if (nBefore < 0 || nBefore > RowCount()) nBefore = RowCount();
    std::vector<CGridModel::Cell> row(m_columns.size());
    // arrTexts[0] fills column 1, because column 0 holds no text. Texts beyond the last column are
    // dropped, and missing ones stay empty.
    for (size_t i = 0; i < arrTexts.size() && i + 1 < row.size(); ++i) row[i + 1].strText = arrTexts[i];
    // The insert may shift the current index; m_bQuiet keeps currentChanged from running the leave
    // checks for it.
    m_bQuiet = true;
    m_pModel->InsertRows(nBefore, std::move(row));
    m_bQuiet = false;
    if (nHeight > 0) SetRowHeight(nBefore, nHeight);
    return nBefore;
}

void CGridKit::DeleteRow(int nRow) {
    if (nRow < 0 || nRow >= RowCount()) return;
    // The column is read before the row goes, so the focus can return to the same column; column 0
    // or no current cell becomes column 1.
    const int nColumn = std::max(FocusColumn(), 1);
    if (QWidget* pEditor = m_pDelegate->OpenEditor()) {
        // The row goes whatever its edit holds.
        m_pView->CloseEditorNow(pEditor, QAbstractItemDelegate::RevertModelCache);
    }
    m_bQuiet = true;
    m_pModel->RemoveRow(nRow);
    m_bQuiet = false;
    // With no rows left, the selection and current index are cleared instead of being left
    // pointing at nothing.
    if (RowCount() == 0) {
        m_pView->selectionModel()->clear();
        m_pView->setCurrentIndex(QModelIndex());
        return;
    }
    // Focus goes to the row that moved into place, or to the new last row; for example, deleting
    // index 4 of 5 rows focuses index 3.
    SetFocusCell(std::min(nRow, RowCount() - 1), nColumn);
}

// Deleting from the end means each DeleteRow closes any open editor and moves the focus to a row
// that still exists.
void CGridKit::Clear() {
    while (RowCount() > 0) DeleteRow(RowCount() - 1);
}

std::string CGridKit::Text(int nRow, int nColumn) const {
    if (nRow < 0 || nRow >= RowCount() || nColumn < 0 || nColumn >= ColumnCount()) return {};
    // Column 0 answers the row number as text, matching what the model shows.
    if (nColumn == 0) return std::to_string(nRow + 1);
    return m_pModel->arrRows[static_cast<size_t>(nRow)][static_cast<size_t>(nColumn)].strText;
}

void CGridKit::SetText(int nRow, int nColumn, const std::string& strText) {
    // Column 0 and out-of-range cells are ignored without notice.
    if (nRow < 0 || nRow >= RowCount() || nColumn <= 0 || nColumn >= ColumnCount()) return;
    m_pModel->arrRows[static_cast<size_t>(nRow)][static_cast<size_t>(nColumn)].strText = strText;
    m_pModel->CellChanged(nRow, nColumn);
}

bool CGridKit::IsReadOnly(int nRow, int nColumn) const {
    // Out-of-range cells and column 0 count as read-only.
    if (nRow < 0 || nRow >= RowCount() || nColumn <= 0 || nColumn >= ColumnCount()) return true;
    return m_pModel->arrRows[static_cast<size_t>(nRow)][static_cast<size_t>(nColumn)].bReadOnly ||
           Column(nColumn).editor == GridEditor::None;
}

void CGridKit::SetReadOnly(int nRow, int nColumn, bool bReadOnly) {
    if (nRow < 0 || nRow >= RowCount() || nColumn <= 0 || nColumn >= ColumnCount()) return;
    m_pModel->arrRows[static_cast<size_t>(nRow)][static_cast<size_t>(nColumn)].bReadOnly = bReadOnly;
    m_pModel->CellChanged(nRow, nColumn);
}

void CGridKit::SetRowHeight(int nRow, int nHeight) {
    if (nRow >= 0 && nRow < RowCount()) m_pView->verticalHeader()->resizeSection(nRow, nHeight);
}

int CGridKit::FocusRow() const {
    const QModelIndex index = m_pView->currentIndex();
    return index.isValid() ? index.row() : -1;
}

int CGridKit::FocusColumn() const {
    const QModelIndex index = m_pView->currentIndex();
    return index.isValid() ? index.column() : -1;
}

void CGridKit::SetFocusCell(int nRow, int nColumn) {
    if (nRow < 0 || nRow >= RowCount()) return;
    m_bQuiet = true;
    // The column is clamped into range, and m_bQuiet makes this a move that skips the leave
    // checks.
    m_pView->selectionModel()->setCurrentIndex(m_pModel->index(nRow, std::clamp(nColumn, 0, ColumnCount() - 1)),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_bQuiet = false;
    m_pView->scrollTo(m_pView->currentIndex());
}

// Searches rows nFrom to nTo inclusive, clipped to the grid, and returns -1 when no row matches. A
// search of column 0 compares the row-number texts.
int CGridKit::FindText(int nColumn, const std::string& strText, int nFrom, int nTo) const {
    for (int nRow = std::max(nFrom, 0); nRow <= nTo && nRow < RowCount(); ++nRow)
        if (Text(nRow, nColumn) == strText) return nRow;
    return -1;
}

// Commits and closes an open editor. It returns false when the text was refused, leaving the focus
// in the editor that is still open.
bool CGridKit::FinishEdit() {
    QWidget* pEditor = m_pDelegate->OpenEditor();
    if (!pEditor) return true;
    if (!m_pDelegate->Commit()) {
        pEditor->setFocus();
        return false;
    }
    m_pView->CloseEditorNow(pEditor, QAbstractItemDelegate::NoHint);
    return true;
}

bool CGridKit::FinishAndCheck(const std::function<bool(int)>& checkRow) {
    // checkRow is not called when the edit is refused. It receives -1 when no row is current.
    if (FinishEdit() && checkRow(FocusRow())) return true;
    m_pView->setFocus();
    return false;
}

// A move to another row goes through setCurrentIndex without m_bQuiet, so OnRowLeave can keep the
// old row and then no editor opens. A move within the same row is quiet.
void CGridKit::EditCell(int nRow, int nColumn) {
    if (nRow < 0 || nRow >= RowCount() || nColumn <= 0 || nColumn >= ColumnCount()) return;
    const QModelIndex index = m_pModel->index(nRow, nColumn);
    if (FocusRow() != nRow) {
        m_pView->setCurrentIndex(index);
        if (FocusRow() != nRow) return;  // the page kept the focus in its row
    } else {
        SetFocusCell(nRow, nColumn);
    }
    m_pView->edit(index);
}

}  // namespace koldar
