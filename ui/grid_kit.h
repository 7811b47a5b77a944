// The editable grid of the profile editors: a table of texts
// with a fixed header row and a fixed number column, an editor per column
// kind (text, multi-line text, list of label and value pairs, digits up to
// a limit), read-only cells, row heights, rows appended, inserted and
// deleted, one focus cell with its row selected. The page that owns the
// grid hears of three moments and may refuse the first two: an edited text
// about to be accepted (refused: the editor stays open), the focus about to
// move to another row (refused: it stays), a value chosen from a list.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "editors/grid_checks.h"

namespace koldar {

class CGridKit;

enum class GridEditor { None, Text, MultiLine, List, Numeric };

// One column: header (UTF-8 program text, translated), width in pixels,
// alignment of header and cells, editor kind, the list's choices, the digit
// limit of a numeric editor.
struct GridColumn {
    const char* szHeader = "";
    int nWidth = 80;
    Qt::Alignment align = Qt::AlignLeft;
    GridEditor editor = GridEditor::Text;
    std::vector<_LIST_ITEM> arrItems;
    int nDigits = 0;
    const char* szTip = nullptr;  // the header's tip (UTF-8 program text), or none
};

class CGridModel : public QAbstractTableModel {
public:
    CGridModel(QObject* pParent, const std::vector<GridColumn>& columns)
        : QAbstractTableModel(pParent), m_columns(columns) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int nRole) override;

    struct Cell {
        std::string strText;
        bool bReadOnly = false;
    };
    std::vector<std::vector<Cell>> arrRows;  // column 0 is unused: it shows the row number
    void InsertRows(int nAt, std::vector<Cell> row);
    void RemoveRow(int nRow);
    void CellChanged(int nRow, int nColumn);

private:
    const std::vector<GridColumn>& m_columns;
};

class CGridDelegate : public QStyledItemDelegate {
public:
    explicit CGridDelegate(CGridKit* pKit);
    QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* pEditor, const QModelIndex& index) const override;
    void setModelData(QWidget* pEditor, QAbstractItemModel* pModel, const QModelIndex& index) const override;
    void destroyEditor(QWidget* pEditor, const QModelIndex& index) const override;
    // Enter in an editor hands its text in and closes it (a refused text
    // keeps it open); the key never reaches the dialog's default button.
    // A multi-line text takes Enter as a line break.
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

    QWidget* OpenEditor() const { return m_pOpenEditor; }
    // Whether the last text handed in was refused; reading clears it.
    bool TakeRefused() {
        const bool b = m_bRefused;
        m_bRefused = false;
        return b;
    }
    // Hands the open editor's text in; false when it was refused.
    bool Commit();

private:
    CGridKit* m_pKit;
    mutable QWidget* m_pOpenEditor = nullptr;
    mutable bool m_bRefused = false;
    mutable bool m_bChecking = false;
};

class CGridView : public QTableView {
public:
    CGridView(QWidget* pParent, CGridKit* pKit) : QTableView(pParent), m_pKit(pKit) {}
    // Closes an editor whatever the page thinks of its text.
    void CloseEditorNow(QWidget* pEditor, QAbstractItemDelegate::EndEditHint hint) {
        QTableView::closeEditor(pEditor, hint);
    }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // Tab and Shift+Tab (from an editor, or with none open) go from cell to
    // cell along the rows, past the number column; only after the last cell
    // (before the first) do they leave the grid.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    CGridKit* m_pKit;
};

class CGridKit : public QWidget {
public:
    // Column 0 is the number column (its editor kind is ignored).
    CGridKit(QWidget* pParent, std::vector<GridColumn> columns);

    int RowCount() const { return static_cast<int>(m_pModel->arrRows.size()); }
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    const GridColumn& Column(int nColumn) const { return m_columns[static_cast<size_t>(nColumn)]; }

    // Adds a row (texts of columns 1.., a shorter list leaves the rest
    // empty) at the end or before nBefore (at the end when nBefore is not
    // a row); nHeight > 0 sets its height. Returns the row.
    int AppendRow(const std::vector<std::string>& arrTexts, int nHeight = 0);
    int InsertRow(int nBefore, const std::vector<std::string>& arrTexts, int nHeight = 0);
    // Removes a row without asking the page; the focus goes to the row now
    // at that place, or to the last row, or nowhere when none is left.
    void DeleteRow(int nRow);
    void Clear();

    std::string Text(int nRow, int nColumn) const;
    void SetText(int nRow, int nColumn, const std::string& strText);
    bool IsReadOnly(int nRow, int nColumn) const;
    void SetReadOnly(int nRow, int nColumn, bool bReadOnly);
    void SetRowHeight(int nRow, int nHeight);

    // The focus cell (-1 when none) and moving it there with its row
    // selected, without asking the page.
    int FocusRow() const;
    int FocusColumn() const;
    void SetFocusCell(int nRow, int nColumn);

    // First row in [nFrom, nTo] whose cell in nColumn holds strText exactly;
    // -1 when none.
    int FindText(int nColumn, const std::string& strText, int nFrom, int nTo) const;

    // Ends an edit in progress; false (the editor stays open) when the page
    // refused its text.
    bool FinishEdit();
    // Before a command of the page (add, insert, leaving, OK): the edit in
    // progress is finished and the focus row passes `checkRow`; otherwise
    // the focus goes back to the grid and the answer is false.
    bool FinishAndCheck(const std::function<bool(int)>& checkRow);
    bool IsEditing() const { return m_pDelegate->OpenEditor() != nullptr; }
    // Opens the editor of a cell (the focus moves there first).
    void EditCell(int nRow, int nColumn);

    QTableView* View() const { return m_pView; }
    CGridDelegate* Delegate() const { return m_pDelegate; }

    // The page's three moments (any may be empty).
    std::function<bool(int nRow, int nColumn, const std::string& strText)> OnCellEdit;
    std::function<bool(int nRow, int nNewRow)> OnRowLeave;
    std::function<void(int nRow, int nColumn, const std::string& strValue)> OnListChosen;
    // A typed text was taken into a cell and changed it.
    std::function<void(int nRow, int nColumn)> OnCellEdited;

private:
    friend class CGridView;
    std::vector<GridColumn> m_columns;
    CGridModel* m_pModel;
    CGridView* m_pView;
    CGridDelegate* m_pDelegate;
    bool m_bQuiet = false;  // focus moved by the program: the page is not asked
};

}  // namespace koldar
