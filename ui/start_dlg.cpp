/*
 * Shows the start dialog: a grid with one row per parameter, a checkable list of jobs, a field for
 * the rejects file and a dry-run checkbox with its own file field. The constructor fills the
 * widgets from the state that OpenStartDialog returns. CStartValueDelegate gives the value column
 * editors chosen by parameter type and keeps track of the editor that is open. On OK, accept first
 * commits that editor through FinishEdit, then checks for missing values and for a dry-run file.
 * Only after those checks does ApplyStartDialog write the state back into the params and jobs.
 * RejectsFile and DryRunFile are read after exec returns.
 */
#include "ui/start_dlg.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>

#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace koldar {

namespace {

// Only kColValue gets the custom delegate, so only that column uses typed editors.
enum : int { kColNumber = 0, kColTitle = 1, kColValue = 2 };

// The SQL type codes of the editors (ODBC 2 and 3 codes of dates and times).
bool IsDateType(int nType) { return nType == 9 || nType == 91; }
bool IsTimeType(int nType) { return nType == 10 || nType == 92; }
bool IsTimestampType(int nType) { return nType == 11 || nType == 93; }

// The same format shows the value and turns it back into text in setModelData, so the stored text
// always has this shape; for example, type 10 or 92 stores "HH:mm".
const char* DateTimeFormat(int nType) {
    if (IsDateType(nType)) return "dd.MM.yyyy";
    if (IsTimeType(nType)) return "HH:mm";
    return "dd.MM.yyyy HH:mm";
}

}  // namespace

CStartValueDelegate::CStartValueDelegate(const std::vector<_FLD_INFO>& params, QWidget* pDialog)
    : QStyledItemDelegate(pDialog), m_params(params), m_pDialog(pDialog) {}

// Row i of the grid is params[i]; a row outside that range gives type 0, which falls through to
// the default editor.
int CStartValueDelegate::TypeOf(const QModelIndex& index) const {
    const int nRow = index.row();
    return nRow >= 0 && static_cast<size_t>(nRow) < m_params.size() ? m_params[static_cast<size_t>(nRow)].nType : 0;
}

QWidget* CStartValueDelegate::createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    const int nType = TypeOf(index);
    QWidget* pEditor = nullptr;
    // Types 1, 2 and 4 all get a line edit, but only 2 and 4 get a validator; type 1 accepts any
    // text. Under the type 2 pattern, "-12.5" passes and a fifth decimal is refused while typing.
    if (nType == 1 || nType == 2 || nType == 4) {
        auto* pEdit = new QLineEdit(pParent);
        // Numbers: at most 15 digits and 4 decimals, or 10 digits and none.
        if (nType == 2)
            pEdit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(R"(-?\d{0,15}(\.\d{0,4})?)"), pEdit));
        else if (nType == 4)
            pEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(R"(-?\d{0,10})"), pEdit));
        pEditor = pEdit;
    } else if (IsDateType(nType) || IsTimeType(nType) || IsTimestampType(nType)) {
        auto* pEdit = new QDateTimeEdit(pParent);
        pEdit->setDisplayFormat(DateTimeFormat(nType));
        pEdit->setCalendarPopup(!IsTimeType(nType));
        pEditor = pEdit;
    } else {
        pEditor = QStyledItemDelegate::createEditor(pParent, option, index);
    }
    // Remembering the open editor lets FinishEdit commit a value still being typed when OK is
    // pressed. Clearing m_bRefused keeps a refusal from an earlier editor from blocking this one.
    m_pOpenEditor = pEditor;
    m_openIndex = index;
    m_bRefused = false;
    return pEditor;
}

void CStartValueDelegate::setEditorData(QWidget* pEditor, const QModelIndex& index) const {
    const QString strText = index.data(Qt::EditRole).toString();
    if (auto* pDate = qobject_cast<QDateTimeEdit*>(pEditor)) {
        const int nType = TypeOf(index);
        // A date type reads only the first 10 characters and sets the time to midnight. A time
        // type reads the first 5 characters on today's date. Text that does not parse shows the
        // current date and time, so an empty cell opens prefilled with now.
        QDateTime dt = QDateTime::fromString(strText, DateTimeFormat(nType));
        if (IsDateType(nType)) dt = QDateTime(QDate::fromString(strText.left(10), "dd.MM.yyyy"), QTime(0, 0));
        if (IsTimeType(nType)) dt = QDateTime(QDate::currentDate(), QTime::fromString(strText.left(5), "HH:mm"));
        pDate->setDateTime(dt.isValid() ? dt : QDateTime::currentDateTime());
        return;
    }
    QStyledItemDelegate::setEditorData(pEditor, index);
}

void CStartValueDelegate::setModelData(QWidget* pEditor, QAbstractItemModel* pModel, const QModelIndex& index) const {
    QString strText;
    // The text comes from the editor's display format, the same one that DateTimeFormat set in
    // createEditor.
    if (auto* pDate = qobject_cast<QDateTimeEdit*>(pEditor))
        strText = pDate->dateTime().toString(pDate->displayFormat());
    else if (auto* pLine = qobject_cast<QLineEdit*>(pEditor)) strText = pLine->text();
    else {
        QStyledItemDelegate::setModelData(pEditor, pModel, index);
        return;
    }
    // A refused value leaves the model as it was, warns the user and sets m_bRefused so that
    // FinishEdit reports the failure.
    if (!IsValidStartValue(TypeOf(index), FromQ(strText))) {
        m_bRefused = true;
        ShowWarning(m_pDialog, m_pDialog->windowTitle(), TrQ(StartInvalidValueText()));
        return;
    }
    m_bRefused = false;
    pModel->setData(index, strText, Qt::EditRole);
}

void CStartValueDelegate::destroyEditor(QWidget* pEditor, const QModelIndex& index) const {
    // Forgetting the editor once Qt destroys it keeps FinishEdit from committing a deleted widget.
    if (pEditor == m_pOpenEditor) m_pOpenEditor = nullptr;
    QStyledItemDelegate::destroyEditor(pEditor, index);
}

bool CStartValueDelegate::FinishEdit() {
    // With no editor open, there is nothing to commit and OK may go on.
    if (!m_pOpenEditor) return true;
    QWidget* pEditor = m_pOpenEditor;
    // The view's handler for commitData calls setModelData before the emit returns, so m_bRefused
    // already holds the outcome on the next line.
    emit const_cast<CStartValueDelegate*>(this)->commitData(pEditor);
    // A refused value leaves the editor open so the user can correct it.
    if (m_bRefused) return false;
    emit closeEditor(pEditor, QAbstractItemDelegate::NoHint);
    return true;
}

CKoldarStartDlg::CKoldarStartDlg(QWidget* pOwner, const std::string& strTitle, std::vector<_KOLDAR_INFO>& jobs,
                                 std::vector<_FLD_INFO>& params)
    : QDialog(pOwner), m_jobs(jobs), m_params(params) {
    // An empty title falls back to the default caption from the resource set.
    setWindowTitle(strTitle.empty() ? TrQ(StartDialogDefaultCaption()) : ToQ(strTitle));
    // The state arrays are read by index: arrValues per parameter, and arrChecked and arrEnabled
    // per job, so their sizes must match params and jobs.
    const StartDialogState state = OpenStartDialog(params, jobs);

    auto* pLayout = new QGridLayout(this);
    auto* pParamsLabel = new QLabel(Tr("&Параметры:"), this);
    pLayout->addWidget(pParamsLabel, 0, 0);
    m_pGrid = new QTableWidget(static_cast<int>(params.size()), 3, this);
    m_pGrid->setHorizontalHeaderLabels({Tr("№"), Tr("Наименование"), Tr("Значение")});
    m_pGrid->verticalHeader()->hide();
    m_pGrid->setColumnWidth(kColNumber, 30);
    m_pGrid->setColumnWidth(kColTitle, 220);
    m_pGrid->horizontalHeader()->setStretchLastSection(true);
    m_pGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // AnyKeyPressed makes typing on a selected row start editing at once.
    m_pGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    m_pDelegate = new CStartValueDelegate(m_params, this);
    m_pGrid->setItemDelegateForColumn(kColValue, m_pDelegate);
    for (size_t i = 0; i < params.size(); ++i) {
        const int nRow = static_cast<int>(i);
        auto* pNumber = new QTableWidgetItem(QString::number(nRow + 1));
        pNumber->setTextAlignment(Qt::AlignCenter);
        // The number and title items lack ItemIsEditable, so only the value column can be edited.
        pNumber->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* pTitle = new QTableWidgetItem(ToQ(params[i].strColumn));
        pTitle->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* pValue = new QTableWidgetItem(ToQ(state.arrValues[i]));
        m_pGrid->setItem(nRow, kColNumber, pNumber);
        m_pGrid->setItem(nRow, kColTitle, pTitle);
        m_pGrid->setItem(nRow, kColValue, pValue);
    }
    pLayout->addWidget(m_pGrid, 1, 0);
    pParamsLabel->setBuddy(m_pGrid);
    // With tab navigation off, Tab moves focus out of the grid to the next widget instead of from
    // cell to cell.
    m_pGrid->setTabKeyNavigation(false);
    auto* pJobsLabel = new QLabel(Tr("Список &колдаров:"), this);
    pLayout->addWidget(pJobsLabel, 2, 0);
    m_pJobs = new QListWidget(this);
    for (size_t i = 0; i < jobs.size(); ++i) {
        auto* pItem = new QListWidgetItem(" " + ToQ(jobs[i].strJobName), m_pJobs);
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
        // A job without the enabled flag is shown greyed out and its check cannot be changed by
        // the user; State reads the flag back.
        if (state.arrEnabled[i]) flags |= Qt::ItemIsEnabled;
        pItem->setFlags(flags);
        pItem->setCheckState(state.arrChecked[i] ? Qt::Checked : Qt::Unchecked);
    }
    pLayout->addWidget(m_pJobs, 3, 0);
    pJobsLabel->setBuddy(m_pJobs);

    // Where the rows that fail go, one CSV line each; empty: nowhere.
    auto* pRejectsLine = new QHBoxLayout;
    auto* pRejectsLabel = new QLabel(Tr("&Отклоненные строки в файл:"), this);
    m_pRejects = new QLineEdit(this);
    pRejectsLabel->setBuddy(m_pRejects);
    auto* pBrowse = new QPushButton(Tr("Обзор..."), this);
    pRejectsLine->addWidget(pRejectsLabel);
    pRejectsLine->addWidget(m_pRejects, 1);
    pRejectsLine->addWidget(pBrowse);
    pLayout->addLayout(pRejectsLine, 4, 0, 1, 2);
    connect(pBrowse, &QPushButton::clicked, this, [this] {
        const QString strFile = QFileDialog::getSaveFileName(this, Tr("Файл отклоненных строк"), m_pRejects->text(),
                                                             Tr("Файлы CSV (*.csv);;Все файлы (*)"));
        if (!strFile.isEmpty()) m_pRejects->setText(strFile);
    });

    // A dry run instead of the run: what it would change goes to a CSV file,
    // the destination stays as it is.
    auto* pDryRunLine = new QHBoxLayout;
    m_pDryRun = new QCheckBox(Tr("&Пробный запуск"), this);
    m_pDryRunFile = new QLineEdit(this);
    // The dry-run file field and its browse button stay disabled until the checkbox turns them on
    // in the toggled handler.
    m_pDryRunFile->setEnabled(false);
    auto* pDryRunBrowse = new QPushButton(Tr("Обзор..."), this);
    pDryRunBrowse->setEnabled(false);
    pDryRunLine->addWidget(m_pDryRun);
    pDryRunLine->addWidget(m_pDryRunFile, 1);
    pDryRunLine->addWidget(pDryRunBrowse);
    pLayout->addLayout(pDryRunLine, 5, 0, 1, 2);
    connect(m_pDryRun, &QCheckBox::toggled, this, [this, pDryRunBrowse](bool bOn) {
        m_pDryRunFile->setEnabled(bOn);
        pDryRunBrowse->setEnabled(bOn);
        if (bOn) m_pDryRunFile->setFocus();
    });
    connect(pDryRunBrowse, &QPushButton::clicked, this, [this] {
        const QString strFile = QFileDialog::getSaveFileName(this, Tr("Файл проверки"), m_pDryRunFile->text(),
                                                             Tr("Файлы CSV (*.csv);;Все файлы (*)"));
        if (!strFile.isEmpty()) m_pDryRunFile->setText(strFile);
    });

    auto* pButtons = new QVBoxLayout;
    auto* pOk = new QPushButton(Tr("OK"), this);
    pOk->setDefault(true);
    auto* pCancel = new QPushButton(Tr("Отмена"), this);
    m_pCheckAll = new QPushButton(Tr("&Отметить все"), this);
    m_pUncheckAll = new QPushButton(Tr("&Снять отмет."), this);
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);
    pButtons->addSpacing(20);
    pButtons->addWidget(m_pCheckAll);
    pButtons->addWidget(m_pUncheckAll);
    pButtons->addStretch();
    // The button column sits in column 1 and spans grid rows 1 to 3, beside the parameter grid and
    // the job list.
    pLayout->addLayout(pButtons, 1, 1, 3, 1);
    connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pCheckAll, &QPushButton::clicked, this, [this] { SetAll(true); });
    connect(m_pUncheckAll, &QPushButton::clicked, this, [this] { SetAll(false); });
    resize(560, 440);

    if (!params.empty()) {
        // When there are parameters, the cursor starts on the first value, so typing edits it at
        // once.
        m_pGrid->setCurrentCell(0, kColValue);
        m_pGrid->selectRow(0);
        m_pGrid->setFocus();
    }
}

std::string CKoldarStartDlg::RejectsFile() const {
    // The name is trimmed and converted with QFile::encodeName; a blank field gives an empty
    // string.
    return QFile::encodeName(m_pRejects->text().trimmed()).toStdString();
}

std::string CKoldarStartDlg::DryRunFile() const {
    // An unchecked dry run gives an empty name, whatever the field holds.
    if (!m_pDryRun->isChecked()) return {};
    return QFile::encodeName(m_pDryRunFile->text().trimmed()).toStdString();
}

StartDialogState CKoldarStartDlg::State() const {
    StartDialogState state;
    // The values are read back from the grid in row order, so they line up with m_params.
    for (int nRow = 0; nRow < m_pGrid->rowCount(); ++nRow)
        state.arrValues.push_back(FromQ(m_pGrid->item(nRow, kColValue)->text()));
    for (int i = 0; i < m_pJobs->count(); ++i) {
        const QListWidgetItem* pItem = m_pJobs->item(i);
        state.arrChecked.push_back(pItem->checkState() == Qt::Checked ? 1 : 0);
        state.arrEnabled.push_back(pItem->flags().testFlag(Qt::ItemIsEnabled) ? 1 : 0);
    }
    return state;
}

void CKoldarStartDlg::SetAll(bool bCheck) {
    // SetAllJobLines decides the check of each job; only the checks are copied back, and the
    // enabled flags stay as they are.
    StartDialogState state = State();
    SetAllJobLines(state, bCheck);
    for (int i = 0; i < m_pJobs->count(); ++i)
        m_pJobs->item(i)->setCheckState(state.arrChecked[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
}

void CKoldarStartDlg::accept() {
    // A pending edit is committed first; if its value is refused, the dialog stays open with focus
    // on the grid.
    if (!m_pDelegate->FinishEdit()) {
        m_pGrid->setFocus();
        return;
    }
    const StartDialogState state = State();
    // A non-negative result is the row of the first missing value; the cursor moves to that row
    // before the warning.
    const int nMissing = FindMissingStartValue(m_params, state);
    if (nMissing >= 0) {
        m_pGrid->setCurrentCell(nMissing, kColValue);
        ShowWarning(this, TrQ(StartMissingValueCaption()), TrQ(StartMissingValueText()));
        return;
    }
    // A dry run needs a file; a blank one keeps the dialog open and puts focus on the field.
    if (m_pDryRun->isChecked() && m_pDryRunFile->text().trimmed().isEmpty()) {
        m_pDryRunFile->setFocus();
        ShowWarning(this, Tr("Пробный запуск"), Tr("Укажите файл пробного запуска"));
        return;
    }
    // Only here do params and jobs change, so a dialog that is cancelled or refused leaves them as
    // they were.
    ApplyStartDialog(state, m_params, m_jobs);
    QDialog::accept();
}

}  // namespace koldar
