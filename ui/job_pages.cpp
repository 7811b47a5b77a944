/*
 * Builds the job sheet's pages and wires the page rules into the grid kit. The source page is a
 * form with two query edits, and leaving it runs the source checks under a wait cursor. The table
 * and command pages each own a CGridKit. Open fills the grid once from the stored text, and the
 * grid's moments call the page's cell and row checks. LeaveCheck finishes the edit, checks the
 * focus row and composes the text again. Store copies only the last composed text, so a page that
 * was never opened hands back its text unchanged.
 */
#include "ui/job_pages.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "errors/errors.h"
#include "ui/grid_kit.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace koldar {

namespace {

// The wait cursor while a data source is asked.
class CWaitCursor {
public:
    // The constructor sets the override cursor and the destructor restores it, so the cursor comes
    // back even if the call in scope throws; copying is deleted so each cursor set is restored
    // once.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// Drops each CR that is directly followed by LF, so "a\r\nb" shows as "a\nb"; a lone CR, or a CR
// at the very end, is kept.
QString Shown(const std::string& strText) {
    std::string strOut;
    for (size_t i = 0; i < strText.size(); ++i)
        if (!(strText[i] == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n')) strOut += strText[i];
    return ToQ(strOut);
}

// A label whose letter puts the focus on `pBuddy`.
QLabel* Buddy(QWidget* pPage, const char* szText, QWidget* pBuddy) {
    auto* pLabel = new QLabel(Tr(szText), pPage);
    pLabel->setBuddy(pBuddy);
    return pLabel;
}

// An index outside the list, such as -1, or 3 with three items, falls back to the first item.
QComboBox* AddList(QWidget* pPage, std::initializer_list<const char*> items, int nIndex) {
    auto* pCombo = new QComboBox(pPage);
    for (const char* sz : items) pCombo->addItem(Tr(sz));
    pCombo->setCurrentIndex(nIndex >= 0 && nIndex < pCombo->count() ? nIndex : 0);
    return pCombo;
}

// The three buttons come back through the reference arguments. Turning off auto-default keeps a
// focused button from taking Enter as the dialog's default; the stretch holds the buttons at the
// left.
QHBoxLayout* RowButtons(QWidget* pPage, QPushButton*& pAdd, QPushButton*& pInsert, QPushButton*& pDelete) {
    auto* pRow = new QHBoxLayout;
    pAdd = new QPushButton(Tr("&Добавить"), pPage);
    pInsert = new QPushButton(Tr("&Вставить"), pPage);
    pDelete = new QPushButton(Tr("&Удалить"), pPage);
    for (QPushButton* p : {pAdd, pInsert, pDelete}) {
        p->setAutoDefault(false);
        pRow->addWidget(p);
    }
    pRow->addStretch();
    return pRow;
}

// Shows a failed check of a grid and puts the focus on its cell.
bool ReportGrid(QWidget* pPage, CGridKit* pGrid, const _CHECK_RESULT& result) {
    // A passed result returns true at once. A negative row means the failure names no cell, so the
    // focus stays where it is. SetFocusCell moves the focus without asking the page, so no
    // row-leave check runs again.
    if (result.bPassed) return true;
    if (result.nRow >= 0) pGrid->SetFocusCell(result.nRow, result.nColumn);
    ShowWarning(pPage, pPage->window()->windowTitle(), TrQ(result.strText));
    return false;
}

// Each kMap constant picks its slot among the eight columns. The number column has no editor, the
// numeric columns carry their digit limits, and the prefix column carries its legend as the header
// tip.
std::vector<GridColumn> MapColumns() {
    std::vector<GridColumn> columns(8);
    columns[kMapNumber] = {"№", 30, Qt::AlignCenter, GridEditor::None, {}, 0};
    columns[kMapName] = {"Поле", 80, Qt::AlignLeft, GridEditor::Text, {}, 0};
    columns[kMapFlag] = {"Флаг", 48, Qt::AlignCenter, GridEditor::List, MapFlagItems(), 0};
    columns[kMapType] = {"Тип", 80, Qt::AlignLeft, GridEditor::List, MapTypeItems(), 0};
    columns[kMapSize] = {"Длина", 50, Qt::AlignRight, GridEditor::Numeric, {}, kMapSizeDigits};
    columns[kMapDecimals] = {"Точн", 48, Qt::AlignRight, GridEditor::Numeric, {}, kMapDecimalsDigits};
    columns[kMapPrefix] = {"<-", 40, Qt::AlignCenter, GridEditor::List, MapPrefixItems(), 0, MapPrefixLegend()};
    columns[kMapValue] = {"Значение", 90, Qt::AlignLeft, GridEditor::Text, {}, 0};
    return columns;
}

// The command column takes a multi-line editor; the number column again has none.
std::vector<GridColumn> CommandColumns() {
    std::vector<GridColumn> columns(4);
    columns[kCmdNumber] = {"№", 30, Qt::AlignCenter, GridEditor::None, {}, 0};
    columns[kCmdCommand] = {"Команда", 240, Qt::AlignLeft, GridEditor::MultiLine, {}, 0};
    columns[kCmdEvent] = {"Событие", 80, Qt::AlignCenter, GridEditor::List, CommandEventItems(), 0};
    columns[kCmdField] = {"Поле", 100, Qt::AlignLeft, GridEditor::Text, {}, 0};
    return columns;
}

}  // namespace

// ---------------------------------------------------------------- text edit

CSqlTextEdit::CSqlTextEdit(QWidget* pParent, const std::string& strText)
    : QPlainTextEdit(pParent), m_strOriginal(strText), m_strShown(Shown(strText)) {
    // Tab moves to the next widget instead of typing a tab character.
    setPlainText(m_strShown);
    setTabChangesFocus(true);
}

// An untouched text returns the original bytes, lone CRs included. An edited one turns each LF
// into CR LF, so "a\nb" becomes "a\r\nb".
std::string CSqlTextEdit::Text() const {
    const QString strNow = toPlainText();
    if (strNow == m_strShown) return m_strOriginal;
    std::string strOut;
    for (char c : FromQ(strNow)) {
        if (c == '\n') strOut += '\r';
        strOut += c;
    }
    return strOut;
}

// ---------------------------------------------------------------- source page

CKoldarGenPage::CKoldarGenPage(QWidget* pParent, const _KOLDAR_INFO& job, const std::string& strSrcConnect)
    : QWidget(pParent), m_source(strSrcConnect) {
    // The stretch factors 3 and 2 share the spare height between the source query and the
    // sub-query.
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    pName = new QLineEdit(ToQ(job.strJobName), this);
    pSchema = AddList(this, {"Таблица", "Копия", "Комплекс"}, job.nSchema);
    pConvert = AddList(this, {"Без конвертации", "OEM в ANSI", "ANSI в OEM"}, job.nConvertText);
    pMessage = new QLineEdit(ToQ(job.strMessage), this);
    pForm->addRow(Tr("&Наименование:"), pName);
    pForm->addRow(Tr("С&хема:"), pSchema);
    pForm->addRow(Tr("&Передача текстовых данных:"), pConvert);
    pForm->addRow(Tr("Строка &сообщения:"), pMessage);
    pLayout->addLayout(pForm);
    pSource = new CSqlTextEdit(this, job.strSource);
    pSubSQL = new CSqlTextEdit(this, job.strSubSQL);
    pLayout->addWidget(Buddy(this, "SQL &запрос таблицы источника:", pSource));
    pLayout->addWidget(pSource, 3);
    pLayout->addWidget(Buddy(this, "SQL запрос су&бтаблицы:", pSubSQL));
    pLayout->addWidget(pSubSQL, 2);
}

// The combo indexes are stored directly as the job's numeric settings.
void CKoldarGenPage::Store(_KOLDAR_INFO& job) const {
    job.strJobName = FromQ(pName->text());
    job.nSchema = pSchema->currentIndex();
    job.nConvertText = pConvert->currentIndex();
    job.strMessage = FromQ(pMessage->text());
    job.strSource = pSource->Text();
    job.strSubSQL = pSubSQL->Text();
}

// The checks run on a temporary record filled from the controls, so they see what is on screen.
// The wait cursor is scoped to the check alone, so it is gone before any warning shows; each
// returned result is shown, and AllPassed decides the answer.
bool CKoldarGenPage::LeaveCheck() {
    _KOLDAR_INFO job;
    Store(job);
    std::vector<_CHECK_RESULT> arrShown;
    {
        CWaitCursor wait;
        arrShown = CheckSourcePage(job, m_source);
    }
    for (const _CHECK_RESULT& result : arrShown) ShowWarning(this, window()->windowTitle(), TrQ(result.strText));
    return AllPassed(arrShown);
}

// ---------------------------------------------------------------- table page

void CTableCombo::showPopup() {
    // The list is refilled just before it drops down, so it matches the owner typed at that
    // moment.
    if (OnBeforePopup) OnBeforePopup();
    QComboBox::showPopup();
}

// The table combo is editable with NoInsert, so typed names are not added to its list. bSub picks
// the subtable fields or the main ones throughout.
CKoldarTabPage::CKoldarTabPage(QWidget* pParent, const _KOLDAR_INFO& job, bool bSub, const std::string& strDstConnect)
    : QWidget(pParent), m_bSub(bSub), m_strColumns(bSub ? job.strSubColumns : job.strColumns),
      m_destination(strDstConnect) {
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    pOwner = new QLineEdit(ToQ(bSub ? job.strSubOwner : job.strOwner), this);
    pTable = new CTableCombo(this);
    pTable->setEditable(true);
    pTable->setInsertPolicy(QComboBox::NoInsert);
    pTable->setEditText(ToQ(bSub ? job.strSubTable : job.strTable));
    pTable->OnBeforePopup = [this] { FillTableList(); };
    pProcess = AddList(this, {"Создание таблицы", "Добавление данных", "Замещение данных", "Полное сравнение"},
                       bSub ? job.nSubProcess : job.nProcess);
    pForm->addRow(Tr("&Схема БД:"), pOwner);
    pForm->addRow(Tr("Таб&лица:"), pTable);
    pForm->addRow(Tr("П&роцесс:"), pProcess);
    pLayout->addLayout(pForm);
    pCondition = new CSqlTextEdit(this, bSub ? job.strSubCondition : job.strCondition);
    pCondition->setMaximumHeight(60);
    pLayout->addWidget(Buddy(this, "Усл&овие SQL запроса:", pCondition));
    pLayout->addWidget(pCondition);
    m_pGrid = new CGridKit(this, MapColumns());
    pLayout->addWidget(Buddy(this, "&Карта полей таблицы:", m_pGrid));
    pLayout->addWidget(m_pGrid, 1);
    pLegend = new QLabel(Tr(MapPrefixLegend()), this);
    pLegend->setWordWrap(true);
    pLayout->addWidget(pLegend);
    pLayout->addLayout(RowButtons(this, pAdd, pInsert, pDelete));
    connect(pAdd, &QPushButton::clicked, this, [this] { AddRow(false); });
    connect(pInsert, &QPushButton::clicked, this, [this] { AddRow(true); });
    connect(pDelete, &QPushButton::clicked, this, [this] { m_pGrid->DeleteRow(m_pGrid->FocusRow()); });

    // The row is ignored: a typed text is judged by its column alone, and a false answer keeps the
    // editor open.
    m_pGrid->OnCellEdit = [this](int, int nColumn, const std::string& strText) {
        return Report(CheckMapCell(nColumn, strText));
    };
    // "$id" typed under a blank kind is a reference to the column id, not
    // the text "$id".
    m_pGrid->OnCellEdited = [this](int nRow, int nColumn) {
        // Only the value column matters. Rows() copies the whole grid to build this row; when
        // TakeTypedPrefix reports a change, both the prefix cell and the value cell are rewritten.
        if (nColumn != kMapValue) return;
        _MAP_ROW row = Rows()[static_cast<size_t>(nRow)];
        if (!TakeTypedPrefix(row)) return;
        m_pGrid->SetText(nRow, kMapPrefix, row.strPrefix);
        m_pGrid->SetText(nRow, kMapValue, row.strValue);
    };
    m_pGrid->OnRowLeave = [this](int nRow, int) { return CheckRow(nRow); };
    // Picking a type re-applies the size and decimals rule for that row.
    m_pGrid->OnListChosen = [this](int nRow, int nColumn, const std::string&) {
        if (nColumn == kMapType) ApplyTypeRule(nRow);
    };
}

CKoldarTabPage::~CKoldarTabPage() = default;

// m_bOpened makes the fill happen once. Rows are appended in order, and the focus goes to the
// first name without asking the page. The syntax warning comes after the rows read before the
// error have been loaded.
void CKoldarTabPage::Open() {
    if (m_bOpened) return;
    m_bOpened = true;
    std::vector<_MAP_ROW> arrRows;
    const bool bOk = MapRowsFromText(m_strColumns, arrRows);
    for (const _MAP_ROW& row : arrRows) AddRowAt(m_pGrid->RowCount(), row);
    if (!arrRows.empty()) m_pGrid->SetFocusCell(0, kMapName);
    if (!bOk)
        ShowWarning(this, window()->windowTitle(),
                    TrQ(GetErrorText(m_bSub ? kErrSubFieldMapSyntax : kErrFieldMapSyntax)));
}

// InsertRow returns the row it really used, appending when nRow is not a row, so the type rule
// gets that index.
void CKoldarTabPage::AddRowAt(int nRow, const _MAP_ROW& row) {
    nRow = m_pGrid->InsertRow(
        nRow, {row.strColumn, row.strFlag, row.strType, row.strSize, row.strDecimals, row.strPrefix, row.strValue});
    ApplyTypeRule(nRow);
}

// A type that takes no size or decimals clears that cell and makes it read-only; a type that takes
// them makes the cell editable again.
void CKoldarTabPage::ApplyTypeRule(int nRow) {
    const _TYPE_RULE rule = MapTypeRule(m_pGrid->Text(nRow, kMapType));
    if (!rule.bSize) m_pGrid->SetText(nRow, kMapSize, "");
    if (!rule.bDecimals) m_pGrid->SetText(nRow, kMapDecimals, "");
    m_pGrid->SetReadOnly(nRow, kMapSize, !rule.bSize);
    m_pGrid->SetReadOnly(nRow, kMapDecimals, !rule.bDecimals);
}

// Reads every grid row into a map row, in grid order.
std::vector<_MAP_ROW> CKoldarTabPage::Rows() const {
    std::vector<_MAP_ROW> arrRows;
    for (int nRow = 0; nRow < m_pGrid->RowCount(); ++nRow) {
        _MAP_ROW row;
        row.strColumn = m_pGrid->Text(nRow, kMapName);
        row.strFlag = m_pGrid->Text(nRow, kMapFlag);
        row.strType = m_pGrid->Text(nRow, kMapType);
        row.strSize = m_pGrid->Text(nRow, kMapSize);
        row.strDecimals = m_pGrid->Text(nRow, kMapDecimals);
        row.strPrefix = m_pGrid->Text(nRow, kMapPrefix);
        row.strValue = m_pGrid->Text(nRow, kMapValue);
        arrRows.push_back(std::move(row));
    }
    return arrRows;
}

bool CKoldarTabPage::Report(const _CHECK_RESULT& result) { return ReportGrid(this, m_pGrid, result); }

// The whole map is checked so the row is judged among all rows. The decimals cell is written back
// before reporting, so a "0" put in by the check shows even when the row fails; the bounds test
// covers a row of -1.
bool CKoldarTabPage::CheckRow(int nRow) {
    std::vector<_MAP_ROW> arrRows = Rows();
    const _CHECK_RESULT result = CheckMapRow(arrRows, nRow);
    // The check may have put "0" into empty decimals.
    if (nRow >= 0 && nRow < m_pGrid->RowCount())
        m_pGrid->SetText(nRow, kMapDecimals, arrRows[static_cast<size_t>(nRow)].strDecimals);
    return Report(result);
}

// The edit in progress and the focus row must pass first. Insert goes before the focus row, and
// with no focus it appends; the new row's name gets the focus, and the keyboard focus goes to the
// view.
void CKoldarTabPage::AddRow(bool bInsert) {
    if (!m_pGrid->FinishAndCheck([this](int nRow) { return CheckRow(nRow); })) return;
    int nRow = bInsert ? m_pGrid->FocusRow() : m_pGrid->RowCount();
    if (nRow < 0) nRow = m_pGrid->RowCount();
    AddRowAt(nRow, NewMapRow());
    m_pGrid->SetFocusCell(nRow, kMapName);
    m_pGrid->View()->setFocus();
}

// An unopened page answers true and leaves m_strColumns as loaded, so Store hands the original
// text back.
bool CKoldarTabPage::LeaveCheck() {
    if (!m_bOpened) return true;
    if (!m_pGrid->FinishAndCheck([this](int nRow) { return CheckRow(nRow); })) return false;
    m_strColumns = ComposeFieldMap(Rows());
    return true;
}

// Each conditional expression picks the subtable field or the main one as the target. The map is
// m_strColumns from the last successful LeaveCheck, not the live grid.
void CKoldarTabPage::Store(_KOLDAR_INFO& job) const {
    (m_bSub ? job.strSubOwner : job.strOwner) = FromQ(pOwner->text());
    (m_bSub ? job.strSubTable : job.strTable) = FromQ(pTable->currentText());
    (m_bSub ? job.nSubProcess : job.nProcess) = pProcess->currentIndex();
    (m_bSub ? job.strSubCondition : job.strCondition) = pCondition->Text();
    (m_bSub ? job.strSubColumns : job.strColumns) = m_strColumns;
}

// The typed text is saved, and after the refill the current index is set to -1 before that text is
// restored, so the first listed table does not replace it. strError is captured by value because
// the delayed warning runs after this call returns.
void CKoldarTabPage::FillTableList() {
    const QString strTyped = pTable->currentText();
    pTable->clear();
    std::vector<std::string> arrTables;
    std::string strError;
    bool bOk = false;
    {
        CWaitCursor wait;
        bOk = ListDestinationTables(m_destination, FromQ(pOwner->text()), arrTables, strError);
    }
    for (const std::string& strTable : arrTables) pTable->addItem(ToQ(strTable));
    pTable->setCurrentIndex(-1);
    pTable->setEditText(strTyped);
    // The failure is shown once the drop-down has been handled.
    if (!bOk)
        QTimer::singleShot(0, this, [this, strError] { ShowWarning(this, window()->windowTitle(), TrQ(strError)); });
}

// ---------------------------------------------------------------- command page

CKoldarCmdPage::CKoldarCmdPage(QWidget* pParent, const _KOLDAR_INFO& job, bool bSub)
    : QWidget(pParent), m_bSub(bSub), m_strCommands(bSub ? job.strSubCommands : job.strTabCommands) {
    // The command page holds only the grid and its row buttons.
    auto* pLayout = new QVBoxLayout(this);
    m_pGrid = new CGridKit(this, CommandColumns());
    pLayout->addWidget(Buddy(this, "Таблица &команд:", m_pGrid));
    pLayout->addWidget(m_pGrid, 1);
    pLayout->addLayout(RowButtons(this, pAdd, pInsert, pDelete));
    connect(pAdd, &QPushButton::clicked, this, [this] { AddRow(false); });
    connect(pInsert, &QPushButton::clicked, this, [this] { AddRow(true); });
    connect(pDelete, &QPushButton::clicked, this, [this] { m_pGrid->DeleteRow(m_pGrid->FocusRow()); });

    // As on the table page, a cell text is judged by its column and text alone.
    m_pGrid->OnCellEdit = [this](int, int nColumn, const std::string& strText) {
        return Report(CheckCommandCell(nColumn, strText));
    };
    m_pGrid->OnRowLeave = [this](int nRow, int) { return CheckRow(nRow); };
    // An event that takes no field clears the field cell and locks it; any other event unlocks it.
    m_pGrid->OnListChosen = [this](int nRow, int nColumn, const std::string& strValue) {
        if (nColumn != kCmdEvent) return;
        const bool bEditable = CommandFieldEditable(strValue);
        if (!bEditable) m_pGrid->SetText(nRow, kCmdField, "");
        m_pGrid->SetReadOnly(nRow, kCmdField, !bEditable);
    };
}

// Filled once, like the table page, with the focus on the first row's command.
void CKoldarCmdPage::Open() {
    if (m_bOpened) return;
    m_bOpened = true;
    std::vector<_CMD_ROW> arrRows;
    const bool bOk = CommandRowsFromText(m_strCommands, arrRows);
    for (const _CMD_ROW& row : arrRows) AddRowAt(m_pGrid->RowCount(), row);
    if (!arrRows.empty()) m_pGrid->SetFocusCell(0, kCmdCommand);
    if (!bOk)
        ShowWarning(this, window()->windowTitle(),
                    TrQ(GetErrorText(m_bSub ? kErrSubCommandsSyntax : kErrCommandsSyntax)));
}

// Each row gets the fixed command height. The field lock follows the same rule as a chosen event,
// but a loaded field text is kept, not cleared.
void CKoldarCmdPage::AddRowAt(int nRow, const _CMD_ROW& row) {
    nRow = m_pGrid->InsertRow(nRow, {row.strCommand, row.strEvent, row.strField}, kCommandRowHeight);
    m_pGrid->SetReadOnly(nRow, kCmdField, !CommandFieldEditable(row.strEvent));
}

std::vector<_CMD_ROW> CKoldarCmdPage::Rows() const {
    std::vector<_CMD_ROW> arrRows;
    for (int nRow = 0; nRow < m_pGrid->RowCount(); ++nRow)
        arrRows.push_back(
            {m_pGrid->Text(nRow, kCmdCommand), m_pGrid->Text(nRow, kCmdEvent), m_pGrid->Text(nRow, kCmdField)});
    return arrRows;
}

bool CKoldarCmdPage::Report(const _CHECK_RESULT& result) { return ReportGrid(this, m_pGrid, result); }

// Unlike the table page, nothing is written back from the check.
bool CKoldarCmdPage::CheckRow(int nRow) { return Report(CheckCommandRow(Rows(), nRow)); }

// Same order as the table page's AddRow; the new row starts as an empty command row.
void CKoldarCmdPage::AddRow(bool bInsert) {
    if (!m_pGrid->FinishAndCheck([this](int nRow) { return CheckRow(nRow); })) return;
    int nRow = bInsert ? m_pGrid->FocusRow() : m_pGrid->RowCount();
    if (nRow < 0) nRow = m_pGrid->RowCount();
    AddRowAt(nRow, _CMD_ROW());
    m_pGrid->SetFocusCell(nRow, kCmdCommand);
    m_pGrid->View()->setFocus();
}

// An unopened page keeps m_strCommands exactly as loaded.
bool CKoldarCmdPage::LeaveCheck() {
    if (!m_bOpened) return true;
    if (!m_pGrid->FinishAndCheck([this](int nRow) { return CheckRow(nRow); })) return false;
    m_strCommands = ComposeCommandRows(Rows());
    return true;
}

// Only the command text composed by the last successful LeaveCheck is stored.
void CKoldarCmdPage::Store(_KOLDAR_INFO& job) const {
    (m_bSub ? job.strSubCommands : job.strTabCommands) = m_strCommands;
}

}  // namespace koldar
