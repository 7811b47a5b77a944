/*
 * Builds the parameters dialog around a CGridKit grid of five columns, filled from the rows that
 * ParamRowsFromText parses out of the given text and written back with ComposeParamRows when OK
 * passes. Cell edits and leaving a row run the checks from grid_checks through Report, which shows
 * the failure and moves the focus to the cell it names. Adding, inserting and accepting each first
 * check the focus row through CheckFocusRow, so a row that fails its check blocks them. A parse
 * failure is only remembered by the constructor and is shown by exec before the dialog opens.
 */
#include "ui/params_dlg.h"

#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "errors/errors.h"
#include "ui/grid_kit.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace koldar {

namespace {

// The vector is sized to five and filled by index, so the kParam constants decide the column
// order; the number column has no editor and the type column offers ParamTypeItems as a list.
std::vector<GridColumn> ParamColumns() {
    std::vector<GridColumn> columns(5);
    columns[kParamNumber] = {"№", 30, Qt::AlignCenter, GridEditor::None, {}, 0};
    columns[kParamCode] = {"Код", 70, Qt::AlignLeft, GridEditor::Text, {}, 0};
    columns[kParamName] = {"Наименование", 130, Qt::AlignLeft, GridEditor::Text, {}, 0};
    columns[kParamType] = {"Тип", 70, Qt::AlignLeft, GridEditor::List, ParamTypeItems(), 0};
    columns[kParamValue] = {"Значение", 70, Qt::AlignLeft, GridEditor::Text, {}, 0};
    return columns;
}

}  // namespace

CKoldarParmDlg::CKoldarParmDlg(QWidget* pParent, const std::string& strParamText) : QDialog(pParent) {
    setWindowTitle(Tr("Параметры"));
    setSizeGripEnabled(true);
    auto* pLayout = new QGridLayout(this);
    m_pGrid = new CGridKit(this, ParamColumns());
    pLayout->addWidget(m_pGrid, 0, 0);
    auto* pButtons = new QVBoxLayout;
    auto* pOk = new QPushButton(Tr("OK"), this);
    pOk->setDefault(true);
    auto* pCancel = new QPushButton(Tr("Отмена"), this);
    m_pAdd = new QPushButton(Tr("&Добавить"), this);
    m_pInsert = new QPushButton(Tr("&Вставить"), this);
    m_pDelete = new QPushButton(Tr("&Удалить"), this);
    for (QPushButton* p : {pOk, pCancel}) pButtons->addWidget(p);
    pButtons->addSpacing(16);
    // These buttons are not auto-default, so focusing one of them does not take Enter away from
    // OK, the default button.
    for (QPushButton* p : {m_pAdd, m_pInsert, m_pDelete}) {
        p->setAutoDefault(false);
        pButtons->addWidget(p);
    }
    pButtons->addStretch();
    pLayout->addLayout(pButtons, 0, 1);
    connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pAdd, &QPushButton::clicked, this, [this] { AddRow(false); });
    connect(m_pInsert, &QPushButton::clicked, this, [this] { AddRow(true); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { m_pGrid->DeleteRow(m_pGrid->FocusRow()); });

    // A value is checked against the row's type as it is typed.
    m_pGrid->OnCellEdit = [this](int nRow, int nColumn, const std::string& strText) {
        // The cell check runs first; only a value cell that passed it is then checked against the
        // type text of the same row, so one bad entry gives one warning.
        if (!Report(CheckParamCell(nColumn, strText))) return false;
        return nColumn != kParamValue || Report(CheckParamValue(m_pGrid->Text(nRow, kParamType), strText));
    };
    // Rows() is rebuilt from the grid on every call, so the row check always sees the grid as it
    // is now.
    m_pGrid->OnRowLeave = [this](int nRow, int) { return Report(CheckParamRow(Rows(), nRow)); };

    std::vector<_PARAM_ROW> arrRows;
    // Whatever rows the parse produced are still shown; the warning waits for exec, so building
    // the dialog shows no box.
    m_bParseFailed = !ParamRowsFromText(strParamText, arrRows);
    for (const _PARAM_ROW& row : arrRows) m_pGrid->AppendRow({row.strCode, row.strName, row.strType, row.strValue});
    if (!arrRows.empty()) m_pGrid->SetFocusCell(0, kParamCode);
    resize(520, 320);
}

int CKoldarParmDlg::exec() {
    if (m_bParseFailed) {
        ShowWarning(parentWidget(), Tr("Колдар"), TrQ(GetErrorText(kErrParametersSyntax)));
        // Cleared so that a second exec on the same dialog does not warn again.
        m_bParseFailed = false;
    }
    return QDialog::exec();
}

std::vector<_PARAM_ROW> CKoldarParmDlg::Rows() const {
    std::vector<_PARAM_ROW> arrRows;
    for (int nRow = 0; nRow < m_pGrid->RowCount(); ++nRow)
        arrRows.push_back({m_pGrid->Text(nRow, kParamCode), m_pGrid->Text(nRow, kParamName),
                           m_pGrid->Text(nRow, kParamType), m_pGrid->Text(nRow, kParamValue)});
    return arrRows;
}

bool CKoldarParmDlg::Report(const _CHECK_RESULT& result) {
    if (result.bPassed) return true;
    // A negative row means the failure names no cell, and the focus stays where it is.
    if (result.nRow >= 0) m_pGrid->SetFocusCell(result.nRow, result.nColumn);
    ShowWarning(this, windowTitle(), TrQ(result.strText));
    return false;
}

bool CKoldarParmDlg::CheckFocusRow() {
    // The row check is handed to the grid's FinishAndCheck; its result decides whether adding,
    // inserting or OK may go on.
    return m_pGrid->FinishAndCheck([this](int nRow) { return Report(CheckParamRow(Rows(), nRow)); });
}

void CKoldarParmDlg::AddRow(bool bInsert) {
    if (!CheckFocusRow()) return;
    // The four texts follow the order code, name, type, value, without the number column, as in
    // the constructor; a new row starts with the type "char".
    const std::vector<std::string> arrTexts = {"", "", "char", ""};
    // Insert puts the row at the focus row's index, Add puts it last; the returned index then gets
    // the focus on its code cell.
    const int nRow = bInsert ? m_pGrid->InsertRow(m_pGrid->FocusRow(), arrTexts) : m_pGrid->AppendRow(arrTexts);
    m_pGrid->SetFocusCell(nRow, kParamCode);
    m_pGrid->View()->setFocus();
}

void CKoldarParmDlg::accept() {
    if (!CheckFocusRow()) return;
    // The rows are read after the check, so the result text includes the edit that was just
    // finished.
    m_strResult = ComposeParamRows(Rows());
    QDialog::accept();
}

bool EditParameters(QWidget* pParent, std::string& strParamText) {
    CKoldarParmDlg dlg(pParent, strParamText);
    // The caller's text is replaced only on Accepted; Cancel or the close box leaves it as it was.
    if (dlg.exec() != QDialog::Accepted) return false;
    strParamText = dlg.ResultText();
    return true;
}

}  // namespace koldar
