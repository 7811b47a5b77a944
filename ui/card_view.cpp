/*
 * Implements the profile card: a form over a CCardModel holding the profile's file, type, name,
 * parameters, two connections and ordered job list. User edits flow into the model through the
 * textEdited and activated handlers. The model's state comes back through ShowFields, ShowJobs and
 * UpdateTitle, which almost every handler calls after touching the model. Commands arrive from
 * buttons, keys or OnCommand ids, and m_bJobListActive decides whether a shared command acts on
 * jobs or on the profile. The model is given the card at construction, and the card answers its
 * ICardUi questions and reports saves and closes to the list view m_pList.
 */
#include "ui/card_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config/settings.h"
#include "db/data_sources.h"
#include "ui/list_view.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace koldar {

namespace {

// The schema word of a job row.
QString SchemaWord(int nSchema) {
    switch (nSchema) {
        case SCHEMA_COLUMNS: return Tr("Таблица");
        case SCHEMA_COPY: return Tr("Копия");
        case SCHEMA_COMPLEX: return Tr("Комплекс");
        default: break;
    }
    // An unknown schema value leaves the cell empty.
    return {};
}

// The parameter text on one line of the read-only field.
QString OneLine(const std::string& str) {
    QString s = ToQ(str);
    // CRLF is replaced before bare LF, so each pair becomes one space, not two.
    s.replace("\r\n", " ");
    s.replace('\n', ' ');
    return s;
}

// Data-source names as a sorted combo box lists them.
QStringList SortedSources() {
    QStringList arrNames;
    for (const std::string& strName : ListDataSources()) arrNames << ToQ(strName);
    // Sorting comes before de-duplication; removeDuplicates is case-sensitive, so names differing
    // only in case both remain.
    arrNames.sort(Qt::CaseInsensitive);
    arrNames.removeDuplicates();
    return arrNames;
}

}  // namespace

// Widgets must exist before ShowFields; ShowJobs(-1) fills the list without selecting any row.
CCardPPLView::CCardPPLView(QWidget* pParent) : QWidget(pParent), m_model(*this) {
    m_strTitle = Tr("Профиль");
    BuildForm();
    ShowFields();
    ShowJobs(-1);
    UpdateTitle();
    // The job list is active while it has the focus, or after a job button.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* pNow) {
        // Focus moving outside the card leaves the flag as it was, so switching windows does not
        // change what shared commands act on. Inside the card, any other control clears it.
        if (!pNow || !isAncestorOf(pNow)) return;
        const bool bJobButton = std::any_of(m_mapButtons.begin(), m_mapButtons.end(), [&](const auto& b) {
            return b.second == pNow && (b.first == IDC_PPL_JOB_ADD || b.first == IDC_PPL_JOB_INSERT ||
                                        b.first == IDC_PPL_JOB_EDIT || b.first == IDC_PPL_JOB_DELETE);
        });
        m_bJobListActive = pNow == m_pJobs || pNow == m_pJobs->viewport() || bJobButton;
    });
}

CCardPPLView::~CCardPPLView() {
    // Reported here as well as in closeEvent, so a card destroyed without a close event still
    // reaches the list view.
    if (m_pList) m_pList->CardClosed(this);
}

void CCardPPLView::BuildForm() {
    auto* pGrid = new QGridLayout(this);
    auto label = [this](const char* szText, QWidget* pBuddy) {
        auto* p = new QLabel(Tr(szText), this);
        // The buddy lets the label's & mnemonic move focus to its field.
        if (pBuddy) p->setBuddy(pBuddy);
        return p;
    };
    // Return on a button with the focus presses it.
    auto button = [this](int nId, const char* szText) {
        auto* p = new QPushButton(Tr(szText), this);
        p->setAutoDefault(true);
        m_mapButtons[nId] = p;
        return p;
    };
    auto small = [](QWidget* p) {
        p->setFixedWidth(100);
        return p;
    };

    // Created in the order Tab walks them: every field, the job list and
    // every button of the form.
    m_pFile = new QLineEdit(this);
    button(IDC_PPL_FILE_BROWSE, "...");
    m_pType = new QComboBox(this);
    m_pType->addItems({Tr("Передача"), Tr("Импорт"), Tr("Экспорт")});
    m_pName = new QLineEdit(this);
    m_pParams = new QLineEdit(this);
    m_pParams->setReadOnly(true);
    button(IDC_PPL_PARAMS_EDIT, "...");
    const QStringList arrSources = SortedSources();
    m_pSrcDsn = new QComboBox(this);
    m_pSrcUid = new QLineEdit(this);
    m_pSrcPwd = new QLineEdit(this);
    m_pDstDsn = new QComboBox(this);
    m_pDstUid = new QLineEdit(this);
    m_pDstPwd = new QLineEdit(this);
    // The line edit exists only once the combo box is editable, and the edited hookups below rely
    // on it. NoInsert keeps typed names out of the drop-down, and index -1 starts the box blank.
    for (QComboBox* p : {m_pSrcDsn, m_pDstDsn}) {
        p->setEditable(true);
        p->setInsertPolicy(QComboBox::NoInsert);
        p->addItems(arrSources);
        p->setCurrentIndex(-1);
    }
    for (QLineEdit* p : {m_pSrcPwd, m_pDstPwd}) p->setEchoMode(QLineEdit::Password);
    m_pJobs = new QTreeWidget(this);
    m_pJobs->setColumnCount(2);
    m_pJobs->setHeaderLabels({Tr("Наименование колдара"), Tr("Схема")});
    m_pJobs->setRootIsDecorated(false);
    m_pJobs->setUniformRowHeights(true);
    m_pJobs->setAllColumnsShowFocus(true);
    m_pJobs->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pJobs->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Stretch is off because eventFilter sets both column widths itself on every resize of the
    // list, which the installed filter delivers.
    m_pJobs->header()->setStretchLastSection(false);
    m_pJobs->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pJobs->installEventFilter(this);
    button(IDC_PPL_OK, "OK");
    button(IDC_PPL_SAVE, "&Запись");
    button(IDC_PPL_CANCEL, "Отмена");
    button(IDC_PPL_JOB_ADD, "Доб&авить");
    button(IDC_PPL_JOB_INSERT, "В&ставить");
    button(IDC_PPL_JOB_EDIT, "Изм&енить");
    button(IDC_PPL_JOB_DELETE, "&Удалить");
    // What each field is for, in context-help mode (Shift+F1).
    m_pFile->setWhatsThis(Tr("Файл профиля (.ppl) в папке профилей. Кнопка «...» рядом выбирает файл."));
    m_pType->setWhatsThis(Tr(
        "Тип профиля: «Передача», «Импорт» или «Экспорт». Команды Импорт и Экспорт предлагают профили своего типа."));
    m_pName->setWhatsThis(Tr("Название профиля, под которым он виден в списке профилей."));
    m_pParams->setWhatsThis(
        Tr("Параметры профиля: значения, которые запросы и колдары берут по коду. Кнопка «...» рядом открывает их для "
           "изменения."));
    m_pSrcDsn->setWhatsThis(Tr("Источник данных ODBC, из которого читаются строки."));
    m_pDstDsn->setWhatsThis(Tr("Источник данных ODBC, в который записываются строки."));
    for (QLineEdit* p : {m_pSrcUid, m_pDstUid}) p->setWhatsThis(Tr("Имя пользователя для соединения с базой данных."));
    for (QLineEdit* p : {m_pSrcPwd, m_pDstPwd})
        p->setWhatsThis(Tr("Пароль для соединения с базой данных. В файле профиля хранится как есть: берегите файл."));
    m_pJobs->setWhatsThis(
        Tr("Колдары профиля в порядке выполнения. Двойной щелчок или Enter открывает колдар; кнопки справа добавляют, "
           "вставляют и удаляют."));
    // The two "..." buttons have no letter: their tips name them.
    m_mapButtons[IDC_PPL_FILE_BROWSE]->setToolTip(Tr("Выбрать файл профиля"));
    m_mapButtons[IDC_PPL_PARAMS_EDIT]->setToolTip(Tr("Изменить параметры"));

    // Fields grow with the card; the type box, the user and password fields
    // and the buttons keep to the right edge.
    auto withButton = [](QWidget* pField, QWidget* pButton) {
        auto* pBox = new QHBoxLayout;
        pBox->addWidget(pField, 1);
        pBox->addWidget(pButton);
        return pBox;
    };
    pGrid->addWidget(label("Фай&л:", m_pFile), 0, 0);
    pGrid->addLayout(withButton(m_pFile, m_mapButtons[IDC_PPL_FILE_BROWSE]), 0, 1, 1, 3);
    pGrid->addWidget(label("&Тип:", m_pType), 0, 4);
    pGrid->addWidget(small(m_pType), 0, 5);
    pGrid->addWidget(label("&Название:", m_pName), 1, 0);
    pGrid->addWidget(m_pName, 1, 1, 1, 5);
    // The buddy is the "..." button because the parameter field is read-only, so the mnemonic
    // opens the editor's button rather than a field that cannot be typed in.
    pGrid->addWidget(label("Пара&метры:", m_mapButtons[IDC_PPL_PARAMS_EDIT]), 2, 0);
    pGrid->addLayout(withButton(m_pParams, m_mapButtons[IDC_PPL_PARAMS_EDIT]), 2, 1, 1, 5);
    pGrid->addWidget(label("&Источник:", m_pSrcDsn), 3, 0);
    pGrid->addWidget(m_pSrcDsn, 3, 1);
    pGrid->addWidget(label("UID:", m_pSrcUid), 3, 2);
    pGrid->addWidget(small(m_pSrcUid), 3, 3);
    pGrid->addWidget(label("PWD:", m_pSrcPwd), 3, 4);
    pGrid->addWidget(small(m_pSrcPwd), 3, 5);
    pGrid->addWidget(label("П&риемник:", m_pDstDsn), 4, 0);
    pGrid->addWidget(m_pDstDsn, 4, 1);
    pGrid->addWidget(label("UID:", m_pDstUid), 4, 2);
    pGrid->addWidget(small(m_pDstUid), 4, 3);
    pGrid->addWidget(label("PWD:", m_pDstPwd), 4, 4);
    pGrid->addWidget(small(m_pDstPwd), 4, 5);
    pGrid->addWidget(m_pJobs, 5, 0, 1, 6);
    auto* pTop = new QVBoxLayout;
    pTop->addWidget(m_mapButtons[IDC_PPL_OK]);
    pTop->addWidget(m_mapButtons[IDC_PPL_SAVE]);
    pTop->addWidget(m_mapButtons[IDC_PPL_CANCEL]);
    pTop->addStretch();
    // OK, Save and Cancel form one column beside rows 0 to 4, and the job buttons sit beside the
    // list in row 5. Column 1 and row 5 take all spare space.
    pGrid->addLayout(pTop, 0, 6, 5, 1);
    auto* pJobButtons = new QVBoxLayout;
    pJobButtons->addWidget(m_mapButtons[IDC_PPL_JOB_ADD]);
    pJobButtons->addWidget(m_mapButtons[IDC_PPL_JOB_INSERT]);
    pJobButtons->addWidget(m_mapButtons[IDC_PPL_JOB_EDIT]);
    pJobButtons->addWidget(m_mapButtons[IDC_PPL_JOB_DELETE]);
    pJobButtons->addStretch();
    pGrid->addLayout(pJobButtons, 5, 6);
    pGrid->setColumnStretch(1, 1);
    pGrid->setRowStretch(5, 1);
    m_mapButtons[IDC_PPL_FILE_BROWSE]->setFixedWidth(28);
    m_mapButtons[IDC_PPL_PARAMS_EDIT]->setFixedWidth(28);

    // Every edit goes to the card's rules as it is made.
    auto edited = [this](QLineEdit* p, void (CCardModel::*set)(const std::string&)) {
        connect(p, &QLineEdit::textEdited, this, [this, set](const QString& s) {
            (m_model.*set)(FromQ(s));
            UpdateTitle();
        });
    };
    edited(m_pFile, &CCardModel::FileTyped);
    edited(m_pName, &CCardModel::SetProfileName);
    edited(m_pSrcUid, &CCardModel::SetSrcUid);
    edited(m_pSrcPwd, &CCardModel::SetSrcPwd);
    edited(m_pDstUid, &CCardModel::SetDstUid);
    edited(m_pDstPwd, &CCardModel::SetDstPwd);
    edited(m_pSrcDsn->lineEdit(), &CCardModel::SetSrcDsn);
    edited(m_pDstDsn->lineEdit(), &CCardModel::SetDstDsn);
    // activated covers a name picked from the drop-down; typed names reach the model through the
    // line edit hookup above.
    connect(m_pSrcDsn, &QComboBox::activated, this, [this](int) {
        m_model.SetSrcDsn(FromQ(m_pSrcDsn->currentText()));
        UpdateTitle();
    });
    connect(m_pDstDsn, &QComboBox::activated, this, [this](int) {
        m_model.SetDstDsn(FromQ(m_pDstDsn->currentText()));
        UpdateTitle();
    });
    // The index is passed as the profile type unchanged; ShowFields clamps it back into the box's
    // range.
    connect(m_pType, &QComboBox::activated, this, [this](int n) {
        m_model.SetProfileType(n);
        UpdateTitle();
    });
    // Fires on Return or loss of focus, and checks the typed file name.
    connect(m_pFile, &QLineEdit::editingFinished, this, [this] { FileEditFinished(); });

    connect(m_mapButtons[IDC_PPL_FILE_BROWSE], &QPushButton::clicked, this, [this] { ChooseFile(); });
    connect(m_mapButtons[IDC_PPL_PARAMS_EDIT], &QPushButton::clicked, this, [this] { EditParameters(); });
    connect(m_mapButtons[IDC_PPL_OK], &QPushButton::clicked, this, [this] { OnOk(); });
    // Save goes through the same OnCommand case as the save command, so it shares its refresh of
    // fields and title.
    connect(m_mapButtons[IDC_PPL_SAVE], &QPushButton::clicked, this, [this] { OnCommand(32792); });
    // Cancel takes the close path, which commits the way closing the window does.
    connect(m_mapButtons[IDC_PPL_CANCEL], &QPushButton::clicked, this, [this] { OnCommand(ID_PPL_CLOSE); });
    connect(m_mapButtons[IDC_PPL_JOB_ADD], &QPushButton::clicked, this, [this] { AddJob(); });
    connect(m_mapButtons[IDC_PPL_JOB_INSERT], &QPushButton::clicked, this, [this] { InsertJob(); });
    connect(m_mapButtons[IDC_PPL_JOB_EDIT], &QPushButton::clicked, this, [this] { EditJob(); });
    connect(m_mapButtons[IDC_PPL_JOB_DELETE], &QPushButton::clicked, this, [this] { DeleteJob(); });
    connect(m_pJobs, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
        // The flag is set before editing so the double-clicked list counts as active afterwards.
        m_bJobListActive = true;
        EditJob();
    });
    connect(m_pJobs, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) {
        // Without an actions menu the right click does nothing.
        if (m_pActionsMenu) m_pActionsMenu->exec(m_pJobs->viewport()->mapToGlobal(pt));
    });
}

// Must list the controls in their creation order; focusNextPrevChild walks this list and wraps at
// both ends.
std::vector<QWidget*> CCardPPLView::TabOrder() const {
    return {m_pFile,
            Button(IDC_PPL_FILE_BROWSE),
            m_pType,
            m_pName,
            m_pParams,
            Button(IDC_PPL_PARAMS_EDIT),
            m_pSrcDsn,
            m_pSrcUid,
            m_pSrcPwd,
            m_pDstDsn,
            m_pDstUid,
            m_pDstPwd,
            m_pJobs,
            Button(IDC_PPL_OK),
            Button(IDC_PPL_SAVE),
            Button(IDC_PPL_CANCEL),
            Button(IDC_PPL_JOB_ADD),
            Button(IDC_PPL_JOB_INSERT),
            Button(IDC_PPL_JOB_EDIT),
            Button(IDC_PPL_JOB_DELETE)};
}

QWidget* CCardPPLView::Control(int nId) const {
    switch (nId) {
        case IDC_PPL_FILE: return m_pFile;
        case IDC_PPL_TYPE: return m_pType;
        case IDC_PPL_NAME: return m_pName;
        case IDC_PPL_PARAMS: return m_pParams;
        case IDC_PPL_SRC_DSN: return m_pSrcDsn;
        case IDC_PPL_SRC_UID: return m_pSrcUid;
        case IDC_PPL_SRC_PWD: return m_pSrcPwd;
        case IDC_PPL_DST_DSN: return m_pDstDsn;
        case IDC_PPL_DST_UID: return m_pDstUid;
        case IDC_PPL_DST_PWD: return m_pDstPwd;
        case IDC_PPL_JOBS: return m_pJobs;
        default: break;
    }
    // Ids that are not fields fall through to Button, so an unknown id gives nullptr.
    return Button(nId);
}

QPushButton* CCardPPLView::Button(int nId) const {
    auto it = m_mapButtons.find(nId);
    return it == m_mapButtons.end() ? nullptr : it->second;
}

void CCardPPLView::ShowFields() {
    // While the file field is being typed in, the typed text is shown rather than the stored name,
    // so a refresh does not throw away what is half typed.
    m_pFile->setText(ToQ(m_model.bFileEdited ? m_model.strFileText : m_model.strFile));
    // The box has three entries; for example, a model type of 5 shows as index 2, and a negative
    // one as 0.
    m_pType->setCurrentIndex(std::clamp(m_model.nProfileType, 0, 2));
    m_pName->setText(ToQ(m_model.strProfileName));
    m_pParams->setText(OneLine(m_model.strParamText));
    m_pParams->setCursorPosition(0);
    m_pSrcDsn->setEditText(ToQ(m_model.strSrcDsn));
    m_pSrcUid->setText(ToQ(m_model.strSrcUid));
    m_pSrcPwd->setText(ToQ(m_model.strSrcPwd));
    m_pDstDsn->setEditText(ToQ(m_model.strDstDsn));
    m_pDstUid->setText(ToQ(m_model.strDstUid));
    m_pDstPwd->setText(ToQ(m_model.strDstPwd));
    // A long data-source name shows its beginning, not its end.
    for (QComboBox* pBox : {m_pSrcDsn, m_pDstDsn})
        if (pBox->lineEdit()) pBox->lineEdit()->setCursorPosition(0);
}

void CCardPPLView::SetJobRow(int nRow) {
    // There is no bounds check: nRow must be a valid index in both arrJobs and the tree.
    const _KOLDAR_INFO& job = m_model.profile.arrJobs[static_cast<size_t>(nRow)];
    QTreeWidgetItem* pItem = m_pJobs->topLevelItem(nRow);
    pItem->setText(0, ToQ(job.strJobName));
    pItem->setText(1, SchemaWord(job.nSchema));
}

void CCardPPLView::ShowJobs(int nFocus) {
    // The list is rebuilt whole. A focus row out of range, such as -1, leaves no current item.
    m_pJobs->clear();
    const int nCount = static_cast<int>(m_model.profile.arrJobs.size());
    for (int i = 0; i < nCount; ++i) {
        m_pJobs->addTopLevelItem(new QTreeWidgetItem);
        SetJobRow(i);
    }
    if (nFocus >= 0 && nFocus < nCount) {
        QTreeWidgetItem* pItem = m_pJobs->topLevelItem(nFocus);
        m_pJobs->setCurrentItem(pItem);
        pItem->setSelected(true);
        m_pJobs->scrollToItem(pItem);
    }
}

int CCardPPLView::FocusedJob() const {
    QTreeWidgetItem* pItem = m_pJobs->currentItem();
    // -1 when no row is current; the model's InsertJob and DeleteJob receive it as it is.
    return pItem ? m_pJobs->indexOfTopLevelItem(pItem) : -1;
}

void CCardPPLView::UpdateTitle() {
    QString strTitle = m_strTitle;
    // A new profile shows ": Новый" and never the change mark.
    if (m_model.IsNew()) strTitle += Tr(": Новый");
    else if (m_model.IsChanged()) strTitle += " *";
    setWindowTitle(strTitle);
}

void CCardPPLView::ShowProfile() {
    ShowFields();
    ShowJobs(0);
    UpdateTitle();
}

void CCardPPLView::Start(int nNew) {
    // Only 1 counts as new; any other value starts an existing profile.
    m_model.Start(nNew == 1);
    UpdateTitle();
}

void CCardPPLView::OpenEntry(int nIndex, int nType, const std::string& strFile, const std::string& strName) {
    m_model.OpenEntry(nIndex, nType, strFile, strName);
    ShowFields();
    UpdateTitle();
}

void CCardPPLView::NewProfile() {
    // Fields and title are refreshed whether or not a new profile was made; the job list is
    // rebuilt, with the first job focused, only on success.
    if (m_model.NewProfile()) ShowProfile();
    ShowFields();
    UpdateTitle();
}

int CCardPPLView::QueryClose() {
    const bool bOk = m_model.Commit(true);
    ShowFields();
    UpdateTitle();
    // Returns 0 to let the card close and 1 to keep it open. Closing paths commit with true, while
    // OnOk commits with false.
    return bOk ? 0 : 1;
}

void CCardPPLView::CloseWindow() {
    // Set before closing so that closeEvent does not commit a second time.
    m_bClosing = true;
    if (auto* pFrame = qobject_cast<QMdiSubWindow*>(parentWidget())) pFrame->close();
    else close();
}

void CCardPPLView::OnOk() {
    // The window closes only when the commit succeeds; otherwise the refreshed fields stay on
    // screen.
    const bool bOk = m_model.Commit(false);
    ShowFields();
    UpdateTitle();
    if (bOk) CloseWindow();
}

void CCardPPLView::FileEditFinished() {
    // Nothing is checked when the field was not typed in or the profile is new.
    if (!m_model.bFileEdited || m_model.IsNew()) return;
    // An existing file is read (which shows it); a missing one gives the
    // field its old name back.
    m_model.CheckFileField();
    ShowFields();
    UpdateTitle();
}

void CCardPPLView::ChooseFile() {
    QFileDialog dlg(this, Tr("Открыть"), QString::fromLocal8Bit(ProfileDir(AppSettings).c_str()));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters({Tr("Файлы колдара (*.ppl)"), Tr("Все файлы (*.*)")});
    dlg.setDefaultSuffix("ppl");
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    // Only the name counts: the file is looked for in DirPpl.
    m_model.ChooseFile(FromQ(QFileInfo(dlg.selectedFiles().first()).fileName()));
    ShowFields();
    UpdateTitle();
}

void CCardPPLView::EditParameters() {
    std::string strText = m_model.strParamText;
    // The hook is optional. A missing hook or a cancelled edit leaves the parameter text
    // unchanged, because the editor works on a copy.
    if (!fnEditParameters || !fnEditParameters(this, strText)) return;
    m_model.SetParamText(strText);
    ShowFields();
    UpdateTitle();
}

void CCardPPLView::AfterJobButton() {
    m_bJobListActive = true;
    // Focus goes back to the list so keyboard work continues there after any job button.
    m_pJobs->setFocus();
    UpdateTitle();
}

void CCardPPLView::AddJob() {
    m_bJobListActive = true;
    _KOLDAR_INFO job;
    // The job starts default-constructed; the model returns the row to focus, and ShowJobs
    // rebuilds the list around it.
    if (fnEditJob && fnEditJob(this, job, true, m_model.SourceConnect(), m_model.DestinationConnect()))
        ShowJobs(m_model.AddJob(job));
    AfterJobButton();
}

void CCardPPLView::InsertJob() {
    m_bJobListActive = true;
    _KOLDAR_INFO job;
    if (fnEditJob && fnEditJob(this, job, true, m_model.SourceConnect(), m_model.DestinationConnect()))
        ShowJobs(m_model.InsertJob(FocusedJob(), job));
    AfterJobButton();
}

void CCardPPLView::EditJob() {
    m_bJobListActive = true;
    const int nJob = FocusedJob();
    // The job is edited as a copy, so a cancelled edit leaves the profile unchanged; only the
    // edited row is redrawn.
    if (nJob >= 0 && nJob < static_cast<int>(m_model.profile.arrJobs.size()) && fnEditJob) {
        _KOLDAR_INFO job = m_model.profile.arrJobs[static_cast<size_t>(nJob)];
        if (fnEditJob(this, job, false, m_model.SourceConnect(), m_model.DestinationConnect()) &&
            m_model.ReplaceJob(nJob, job))
            SetJobRow(nJob);
    }
    AfterJobButton();
}

void CCardPPLView::DeleteJob() {
    m_bJobListActive = true;
    int nFocus = -1;
    // The model decides whether to delete and which row to focus afterwards.
    if (m_model.DeleteJob(FocusedJob(), nFocus)) ShowJobs(nFocus);
    AfterJobButton();
}

void CCardPPLView::OnCommand(int nId) {
    // Cases that return skip the trailing refresh because their own handlers refresh. Add falls
    // back to a new profile when the job list is not active. Edit and delete do nothing unless it
    // is active. A failed close breaks so its fields are refreshed.
    switch (nId) {
        case 32790:
            if (m_bJobListActive) AddJob();
            else NewProfile();
            return;
        case 32791:
            // A new profile has nothing on disk to reload.
            if (m_model.IsNew()) return;
            m_model.Refresh();
            break;
        case 32792: m_model.Save(); break;
        case 32793:
            if (m_bJobListActive) EditJob();
            return;
        case 32794:
            if (m_bJobListActive) DeleteJob();
            return;
        case ID_PPL_CLOSE:
            if (m_model.Commit(true)) {
                CloseWindow();
                return;
            }
            break;
        default: return;
    }
    ShowFields();
    UpdateTitle();
}

bool CCardPPLView::IsCommandEnabled(int nId) const {
    // The list's navigation has nothing to move in a card.
    return (nId >= 32790 && nId <= 32794) || nId == ID_PPL_CLOSE;
}

ICardUi::Answer CCardPPLView::AskSave() {
    switch (ShowMessageBox(this, IRunUi::Icon::Question, windowTitle(), Tr("Сохранить изменения?"),
                           IRunUi::Buttons::YesNoCancel, IRunUi::Answer::Yes)) {
        case IRunUi::Answer::Yes: return Answer::Yes;
        case IRunUi::Answer::No: return Answer::No;
        default: break;
    }
    return Answer::Cancel;
}

bool CCardPPLView::AskDelete() {
    return ShowMessageBox(this, IRunUi::Icon::Question, Tr("Колдар"), Tr("Вы действительно хотите удалить?"),
                          IRunUi::Buttons::YesNo, IRunUi::Answer::Yes) == IRunUi::Answer::Yes;
}

bool CCardPPLView::AskReplace(const std::string&) {
    m_pFile->setFocus();
    // The default is No, and focus goes to the file field first, so the file name is what is being
    // asked about.
    return ShowMessageBox(this, IRunUi::Icon::Question, windowTitle(), Tr("Файл существует. Заменить?"),
                          IRunUi::Buttons::YesNo, IRunUi::Answer::No) == IRunUi::Answer::Yes;
}

void CCardPPLView::Warn(const std::string& strText, CardField nFocus) {
    // Other field values move no focus before the warning.
    if (nFocus == CardField::File) m_pFile->setFocus();
    else if (nFocus == CardField::Name) m_pName->setFocus();
    ShowWarning(this, windowTitle(), TrQ(strText));
}

void CCardPPLView::EntrySaved(const _PPL& entry) {
    if (m_pList) m_pList->EntrySaved(entry);
}

void CCardPPLView::closeEvent(QCloseEvent* pEvent) {
    // A close started by CloseWindow has already been decided and skips the commit.
    if (!m_bClosing && QueryClose() != 0) {
        pEvent->ignore();
        return;
    }
    pEvent->accept();
    if (m_pList) m_pList->CardClosed(this);
}

bool CCardPPLView::focusNextPrevChild(bool bNext) {
    const std::vector<QWidget*> arrOrder = TabOrder();
    const int nCount = static_cast<int>(arrOrder.size());
    QWidget* pFocus = focusWidget();
    int nAt = -1;
    // Matching ancestors covers focus inside a child, such as a combo box's line edit.
    for (int i = 0; i < nCount && pFocus; ++i)
        if (arrOrder[static_cast<size_t>(i)] == pFocus || arrOrder[static_cast<size_t>(i)]->isAncestorOf(pFocus))
            nAt = i;
    // With no match, the search starts from the far end. For example, with 20 controls and Tab,
    // nAt becomes 19 and the first step wraps to index 0.
    if (nAt < 0) nAt = bNext ? nCount - 1 : 0;
    // The next control that can take the focus; the card never hands Tab on
    // to the other windows of the main window.
    for (int nStep = 1; nStep <= nCount; ++nStep) {
        // C++ % can be negative, so nCount is added before the second %; going back one from 0
        // gives ((−1 % 20) + 20) % 20 = 19.
        QWidget* p = arrOrder[static_cast<size_t>(((nAt + (bNext ? nStep : -nStep)) % nCount + nCount) % nCount)];
        // Hidden, disabled and click-only controls are skipped.
        if (p->isVisibleTo(this) && p->isEnabled() && p->focusPolicy() & Qt::TabFocus) {
            p->setFocus(bNext ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void CCardPPLView::keyPressEvent(QKeyEvent* pEvent) {
    // What a field leaves unhandled comes here: the card answers Return and
    // Escape as a dialog does.
    if (pEvent->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QWidget::keyPressEvent(pEvent);
        return;
    }
    switch (pEvent->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return in the job list opens the focused job; anywhere else it acts as OK.
            if (focusWidget() == m_pJobs) {
                m_bJobListActive = true;
                EditJob();
            } else {
                OnOk();
            }
            return;
        case Qt::Key_Escape: OnCommand(ID_PPL_CLOSE); return;
        default: break;
    }
    QWidget::keyPressEvent(pEvent);
}

bool CCardPPLView::eventFilter(QObject* pObject, QEvent* pEvent) {
    if (pObject == m_pJobs && pEvent->type() == QEvent::Resize) {
        // Four fifths for the name, one fifth for the schema.
        const int nWidth = static_cast<QResizeEvent*>(pEvent)->size().width() - 2 * m_pJobs->frameWidth();
        m_pJobs->setColumnWidth(0, nWidth * 4 / 5);
        m_pJobs->setColumnWidth(1, nWidth - nWidth * 4 / 5);
    }
    return QWidget::eventFilter(pObject, pEvent);
}

}  // namespace koldar
