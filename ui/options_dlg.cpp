/*
 * Builds the options dialog's four pages. Each page fills its widgets from an _APP_SETTINGS in its
 * constructor and copies them back in Store. CPropDlg builds every page from AppSettings. Only its
 * accept writes to AppSettings: it checks the exchange intervals with IsValid, calls each page's
 * Store, reapplies the language when LangID changed and saves. Until then the widgets hold the
 * edited values, and the interface page also keeps the last chosen language code, so Cancel leaves
 * AppSettings as it was.
 */
#include "ui/options_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/paths.h"
#include "config/profile_list.h"
#include "errors/errors.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/ui_rules.h"
#include "values/codepage.h"

namespace koldar {

namespace {

// Adds a labelled line edit holding the value; the page keeps the returned pointer so Store can
// read the text later.
QLineEdit* AddEdit(QFormLayout* pForm, QWidget* pPage, const char* szLabel, const std::string& strValue) {
    auto* pEdit = new QLineEdit(ToQ(strValue), pPage);
    pForm->addRow(Tr(szLabel), pEdit);
    return pEdit;
}

// A directory field with its "..." button, which picks an existing
// directory; an empty field shows the directory used in its place.
QLineEdit* AddDirEdit(QFormLayout* pForm, QWidget* pPage, const char* szLabel, const std::string& strValue,
                      const std::string& strDefault, QToolButton*& pBrowse) {
    auto* pRow = new QHBoxLayout;
    auto* pEdit = new QLineEdit(ToQ(strValue), pPage);
    pEdit->setPlaceholderText(ToQ(strDefault));
    pBrowse = new QToolButton(pPage);
    pBrowse->setText(QStringLiteral("..."));
    pRow->addWidget(pEdit);
    pRow->addWidget(pBrowse);
    pForm->addRow(Tr(szLabel), pRow);
    QObject::connect(pBrowse, &QToolButton::clicked, pPage, [pPage, pEdit] {
        // The browser opens at the typed directory, or at the placeholder's default when the field
        // is empty; a cancelled dialog returns an empty string and leaves the field as it was.
        const QString strStart = pEdit->text().isEmpty() ? pEdit->placeholderText() : pEdit->text();
        const QString strDir = QFileDialog::getExistingDirectory(pPage, Tr("Выберите каталог"), strStart);
        // Directory options end in "/".
        if (!strDir.isEmpty()) pEdit->setText(ToQ(WithTrailingSlash(FromQ(strDir))));
    });
    return pEdit;
}

// Settings keep switches as 0 or 1 in a uint32_t: any nonzero value shows as checked and Checked
// writes back 1, so a stored 5 becomes 1 after OK.
QCheckBox* AddCheck(QVBoxLayout* pLayout, QWidget* pPage, const char* szText, uint32_t nValue) {
    auto* pCheck = new QCheckBox(Tr(szText), pPage);
    pCheck->setChecked(nValue != 0);
    pLayout->addWidget(pCheck);
    return pCheck;
}

// The file names of one profile type, in list order, with the item of the
// option selected and the entry's name shown beside.
void FillProfiles(QComboBox* pCombo, QLabel* pName, int32_t nType, const std::string& strOption) {
    std::vector<std::string> arrFiles;
    for (const _PPL& ppl : ProfileList.EntriesOfType(nType)) arrFiles.push_back(ppl.strPplFile);
    for (const std::string& strFile : arrFiles) pCombo->addItem(ToQ(strFile));
    // The current item is the index FirstItemStartingWith returns for the stored option; a
    // negative index leaves nothing selected, which Store turns into an empty profile name.
    pCombo->setCurrentIndex(FirstItemStartingWith(arrFiles, strOption));
    const int nEntry = ProfileList.FindByFile(strOption);
    if (nEntry >= 0) pName->setText(ToQ(ProfileList[static_cast<size_t>(nEntry)].strPplName));
    // Connected after the initial selection, so only the user's later choices relabel; when the
    // chosen file has no entry the label keeps its previous text.
    QObject::connect(pCombo, &QComboBox::currentIndexChanged, pName, [pCombo, pName](int) {
        const int n = ProfileList.FindByFile(FromQ(pCombo->currentText()));
        if (n >= 0) pName->setText(ToQ(ProfileList[static_cast<size_t>(n)].strPplName));
    });
}

std::string Text(const QLineEdit* pEdit) { return FromQ(pEdit->text()); }
uint32_t Checked(const QCheckBox* pCheck) { return pCheck->isChecked() ? 1 : 0; }

// nOut is written only on success, so a failed read leaves the caller's value untouched. An empty
// field fails, and so does "4294967296", ten digits that the validator allows but that overflow 32
// bits.
bool ReadInterval(const QLineEdit* pEdit, uint32_t& nOut) {
    bool bOk = false;
    const uint nValue = pEdit->text().toUInt(&bOk);
    if (bOk) nOut = nValue;
    return bOk;
}

}  // namespace

CKoldarOptPage::CKoldarOptPage(QWidget* pParent, const _APP_SETTINGS& s) : QWidget(pParent) {
    auto* pForm = new QFormLayout(this);
    pDirPpl = AddDirEdit(pForm, this, "Каталог профилей", s.DirPpl, UserProfileDir(), pBrowsePpl);
    pDirLog = AddDirEdit(pForm, this, "Каталог протокола", s.DirLog, UserStateDir(), pBrowseLog);
    pFileLog = AddEdit(pForm, this, "Файл протокола", s.FileLog);
    // The placeholder is only shown: Store reads the field's text, so an empty field is saved
    // empty, not as kDefaultFileLog.
    pFileLog->setPlaceholderText(ToQ(kDefaultFileLog));
    pDirMsg = AddDirEdit(pForm, this, "Каталог сообщений", s.DirMsg, UserStateDir(), pBrowseMsg);
    pFileMsg = AddEdit(pForm, this, "Файл сообщений", s.FileMsg);
    pUseImp = new QCheckBox(Tr("Профиль импорта"), this);
    pUseImp->setChecked(s.UseImp != 0);
    pPplImp = new QComboBox(this);
    pImpName = new QLabel(this);
    pForm->addRow(pUseImp, pPplImp);
    pForm->addRow(QString(), pImpName);
    pUseExp = new QCheckBox(Tr("Профиль экспорта"), this);
    pUseExp->setChecked(s.UseExp != 0);
    pPplExp = new QComboBox(this);
    pExpName = new QLabel(this);
    pForm->addRow(pUseExp, pPplExp);
    pForm->addRow(QString(), pExpName);
    FillProfiles(pPplImp, pImpName, kPplImport, s.PplImp);
    FillProfiles(pPplExp, pExpName, kPplExport, s.PplExp);
}

void CKoldarOptPage::Store(_APP_SETTINGS& s) const {
    s.DirPpl = Text(pDirPpl);
    s.DirLog = Text(pDirLog);
    s.FileLog = Text(pFileLog);
    s.DirMsg = Text(pDirMsg);
    s.FileMsg = Text(pFileMsg);
    s.UseImp = Checked(pUseImp);
    s.UseExp = Checked(pUseExp);
    // currentIndex is -1 when the list is empty or no item matched the stored name; the option is
    // then cleared rather than set to some file.
    s.PplImp = pPplImp->currentIndex() >= 0 ? FromQ(pPplImp->currentText()) : std::string();
    s.PplExp = pPplExp->currentIndex() >= 0 ? FromQ(pPplExp->currentText()) : std::string();
}

CKoldarExcPage::CKoldarExcPage(QWidget* pParent, const _APP_SETTINGS& s) : QWidget(pParent) {
    auto* pForm = new QFormLayout(this);
    pDepart = new QComboBox(this);
    pDepart->addItems({Tr("Центр"), Tr("Филиал")});
    // Only the values 0 and 1 map to items. Any other stored value, say 5, leaves the box with no
    // selection, and Store then keeps 5 because it writes Depart only for a selected item.
    pDepart->setCurrentIndex(s.Depart == 1 ? 1 : (s.Depart == 0 ? 0 : -1));
    pForm->addRow(Tr("Подразделение"), pDepart);
    pExcTime = AddEdit(pForm, this, "Интервал     \nобмена, мин", std::to_string(s.ExcTime));
    pIntTime = AddEdit(pForm, this, "Интервал    \nопроса, сек", std::to_string(s.IntTime));
    // The validator lets through only up to ten digits, so no sign or letters reach toUInt; it
    // still accepts an empty text and values past 32 bits, which IsValid rejects.
    for (QLineEdit* pEdit : {pExcTime, pIntTime})
        pEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(R"(\d{0,10})"), pEdit));
    pFileImp = AddEdit(pForm, this, "Файл импорта", s.FileImp);
    pFileExp = AddEdit(pForm, this, "Файл экспорта", s.FileExp);
    pFileEmp = AddEdit(pForm, this, "Пустой файл", s.FileEmp);
    pDirPut = AddEdit(pForm, this, "Каталог передачи", s.DirPut);
    pDirGet = AddEdit(pForm, this, "Каталог приема", s.DirGet);
    pNameArc = AddEdit(pForm, this, "Имя архива", s.NameArc);
}

bool CKoldarExcPage::IsValid() const {
    uint32_t n = 0;
    return ReadInterval(pExcTime, n) && ReadInterval(pIntTime, n);
}

void CKoldarExcPage::Store(_APP_SETTINGS& s) const {
    if (pDepart->currentIndex() >= 0) s.Depart = static_cast<uint32_t>(pDepart->currentIndex());
    // The results go unchecked here; accept calls Store only after IsValid has passed, so on that
    // path both reads succeed.
    ReadInterval(pExcTime, s.ExcTime);
    ReadInterval(pIntTime, s.IntTime);
    s.FileImp = Text(pFileImp);
    s.FileExp = Text(pFileExp);
    s.FileEmp = Text(pFileEmp);
    s.DirPut = Text(pDirPut);
    s.DirGet = Text(pDirGet);
    s.NameArc = Text(pNameArc);
}

CKoldarPrcPage::CKoldarPrcPage(QWidget* pParent, const _APP_SETTINGS& s) : QWidget(pParent) {
    auto* pLayout = new QVBoxLayout(this);
    pDefType = AddCheck(pLayout, this, "Типы данных по умолчанию", s.DefType);
    pAutoExc = AddCheck(pLayout, this, "Автозапуск обмена данными", s.AutoExc);
    pDelFile = AddCheck(pLayout, this, "Удаление файла протокола при запуске", s.DelFile);
    pWriteOpr = AddCheck(pLayout, this, "Запись протокола операций в файл", s.WriteOpr);
    pWriteMsg = AddCheck(pLayout, this, "Запись результатов импорта в файл сообщений", s.WriteMsg);
    pLogUtf8 = AddCheck(pLayout, this, "Протокол и файл сообщений в UTF-8", s.LogUtf8);
    pCsv1251 = AddCheck(pLayout, this, "Файлы CSV в Windows-1251 (иначе UTF-8 с BOM)", s.Csv1251);
    pShowErr = AddCheck(pLayout, this, "Выдавать сообщения на экран", s.ShowErr);
    pTraceOpr = AddCheck(pLayout, this, "Трассировать SQL операторы", s.TraceOpr);
    pTraceCmd = AddCheck(pLayout, this, "Трассировать SQL команды", s.TraceCmd);
    pTraceSel = AddCheck(pLayout, this, "Трассировать SQL Select", s.TraceSel);
    auto* pForm = new QFormLayout;
    pBatchRows = new QSpinBox(this);
    pBatchRows->setRange(1, 100000);
    // Stored values outside the spin box's range are clamped before display: BatchRows 0 shows 1
    // and 200000 shows 100000. Store writes back the spin value, so OK saves the clamped number.
    pBatchRows->setValue(static_cast<int>(std::clamp<uint32_t>(s.BatchRows, 1, 100000)));
    pForm->addRow(Tr("Строк в пакете (1 - каждая строка отдельно)"), pBatchRows);
    pBatchKB = new QSpinBox(this);
    pBatchKB->setRange(1, 1048576);
    pBatchKB->setValue(static_cast<int>(std::clamp<uint32_t>(s.BatchKB, 1, 1048576)));
    pForm->addRow(Tr("Объем пакета, КБ"), pBatchKB);
    pLockWait = new QSpinBox(this);
    pLockWait->setRange(0, 86400);
    pLockWait->setValue(static_cast<int>(std::min<uint32_t>(s.LockWait, 86400)));
    pForm->addRow(Tr("Ожидание блокировки, с (0 - без ограничения)"), pLockWait);
    pLayout->addLayout(pForm);
    pSnapshot = AddCheck(pLayout, this, "Сравнение пакетов со снимком приемника на начало задания", s.Snapshot);
    pStrictValues = AddCheck(pLayout, this, "Не изменять значения (округление, усечение - ошибка строки)",
                             s.StrictValues);
    pBulkLoad = AddCheck(pLayout, this, "Загрузка пакетов средствами сервера (COPY, массовая вставка)", s.BulkLoad);
    pLayout->addStretch();
}

void CKoldarPrcPage::Store(_APP_SETTINGS& s) const {
    s.DefType = Checked(pDefType);
    s.AutoExc = Checked(pAutoExc);
    s.DelFile = Checked(pDelFile);
    s.WriteOpr = Checked(pWriteOpr);
    s.WriteMsg = Checked(pWriteMsg);
    s.LogUtf8 = Checked(pLogUtf8);
    s.Csv1251 = Checked(pCsv1251);
    s.ShowErr = Checked(pShowErr);
    s.TraceOpr = Checked(pTraceOpr);
    s.TraceCmd = Checked(pTraceCmd);
    s.TraceSel = Checked(pTraceSel);
    s.BatchRows = static_cast<uint32_t>(pBatchRows->value());
    s.BatchKB = static_cast<uint32_t>(pBatchKB->value());
    s.Snapshot = Checked(pSnapshot);
    s.StrictValues = Checked(pStrictValues);
    s.BulkLoad = Checked(pBulkLoad);
    s.LockWait = static_cast<uint32_t>(pLockWait->value());
}

// strLangID starts as the stored code and changes only when the user picks an item, so a stored
// code that no item matches survives OK untouched.
CKoldarIntPage::CKoldarIntPage(QWidget* pParent, const _APP_SETTINGS& s) : QWidget(pParent), strLangID(s.LangID) {
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    pLang = new QComboBox(this);
    const std::vector<std::string> arrItems = {std::string("RUS  Русский"), std::string("ENU  Английский (U.S.)")};
    for (const std::string& strItem : arrItems) pLang->addItem(TrQ(strItem), ToQ(strItem));
    pLang->setCurrentIndex(FirstItemStartingWith(arrItems, s.LangID));
    connect(pLang, &QComboBox::currentIndexChanged, this, [this](int n) {
        // The code is the first three characters of the item's untranslated data, so the ENU item
        // gives "ENU" whatever the display language. The connection is made after setCurrentIndex,
        // so the initial selection does not rewrite the stored code.
        if (n >= 0) strLangID = FromQ(pLang->itemData(n).toString()).substr(0, 3);
    });
    pForm->addRow(Tr("Язык"), pLang);
    pLayout->addLayout(pForm);
    pSplashW = AddCheck(pLayout, this, "Показать диалог \"О программе\" при запуске", s.SplashW);
    pMinimize = AddCheck(pLayout, this, "Минимизировать при запуске", s.Minimize);
    pSysTray = AddCheck(pLayout, this, "Минимизация в системный TRAY", s.SysTray);
    pSavePos = AddCheck(pLayout, this, "Сохранять позицию окна программы", s.SavePos);
    pSaveMDI = AddCheck(pLayout, this, "Сохранять позиции MDI окон", s.SaveMDI);
    pMaxiMDI = AddCheck(pLayout, this, "Максимизировать MDI окна", s.MaxiMDI);
    pLayout->addStretch();
}

void CKoldarIntPage::Store(_APP_SETTINGS& s) const {
    s.LangID = strLangID;
    s.SplashW = Checked(pSplashW);
    s.Minimize = Checked(pMinimize);
    s.SysTray = Checked(pSysTray);
    s.SavePos = Checked(pSavePos);
    s.SaveMDI = Checked(pSaveMDI);
    s.MaxiMDI = Checked(pMaxiMDI);
}

CPropDlg::CPropDlg(QWidget* pParent, std::string strResourcePath)
    : QDialog(pParent), m_strResourcePath(std::move(strResourcePath)) {
    setWindowTitle(Tr("Параметры Колдара"));
    setSizeGripEnabled(true);
    auto* pLayout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    // Every page's tab in sight: the dialog grows to the tab bar.
    m_pTabs->setUsesScrollButtons(false);
    m_pOpt = new CKoldarOptPage(m_pTabs, AppSettings);
    m_pExc = new CKoldarExcPage(m_pTabs, AppSettings);
    m_pPrc = new CKoldarPrcPage(m_pTabs, AppSettings);
    m_pInt = new CKoldarIntPage(m_pTabs, AppSettings);
    m_pTabs->addTab(m_pOpt, Tr("  Основные  "));
    m_pTabs->addTab(m_pExc, Tr("  Обмен  "));
    m_pTabs->addTab(m_pPrc, Tr("  Обработка  "));
    m_pTabs->addTab(m_pInt, Tr("  Интерфейс  "));
    // A page whose interval is not an integer cannot be left.
    connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int n) {
        // m_nLastTab records the page being left, since currentChanged reports only the new index.
        // Leaving the exchange page (index 1) with an invalid interval switches back. That
        // setCurrentIndex(1) runs this handler again with n == 1, which sets m_nLastTab to 1, and
        // the outer call then warns and returns without overwriting it.
        if (m_nLastTab == 1 && n != 1 && !m_pExc->IsValid()) {
            m_pTabs->setCurrentIndex(1);
            ShowWarning(this, windowTitle(), Tr("Введите целое число."));
            return;
        }
        m_nLastTab = n;
    });
    pLayout->addWidget(m_pTabs);
    auto* pButtons = new QDialogButtonBox(this);
    pButtons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
    pButtons->addButton(Tr("Отмена"), QDialogButtonBox::RejectRole);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
    // adjustSize fits the dialog to the full tab bar, and the minimum size then keeps the user
    // from shrinking it below the size that shows every tab.
    adjustSize();
    setMinimumSize(size());
}

void CPropDlg::accept() {
    // OK can be pressed while the exchange page is still current, when no tab change has run the
    // check, so the intervals are validated again here before anything is stored.
    if (!m_pExc->IsValid()) {
        m_pTabs->setCurrentIndex(1);
        ShowWarning(this, windowTitle(), Tr("Введите целое число."));
        return;
    }
    // Taken before the interface page's Store overwrites LangID, so the comparison sees the old
    // and the new code.
    const std::string strLangBefore = AppSettings.LangID;
    m_pOpt->Store(AppSettings);
    m_pExc->Store(AppSettings);
    m_pPrc->Store(AppSettings);
    m_pInt->Store(AppSettings);
    // SelectLanguage may reset LangID to "RUS" when the English set fails to load; it runs before
    // SaveSettings, so that reset is what gets saved.
    if (LanguageChanged(strLangBefore, AppSettings.LangID))
        SelectLanguage(parentWidget(), AppSettings, m_strResourcePath, true);
    SaveSettings();
    QDialog::accept();
}

void SelectLanguage(QWidget* pParent, _APP_SETTINGS& s, const std::string& strResourcePath, bool bAfterOptions) {
    // After the options dialog the current set is released before any load; a code that is not
    // English then loads nothing.
    if (bAfterOptions) Resources.Release();
    if (IsEnglishLanguage(s.LangID) && !Resources.Load(strResourcePath)) {
        ShowWarning(pParent, Tr("Колдар"), TrQ(GetErrorText(kErrFileOpen, strResourcePath)));
        s.LangID = "RUS";
    }
    // The restart note appears even when the load failed and LangID fell back.
    if (bAfterOptions)
        ShowMessageBox(pParent, IRunUi::Icon::Information, Tr("Колдар"),
                       Tr("Сменилась установка текущего языка.\nДля полной замены элементов интерфейса запустите "
                          "программу заново."));
}

}  // namespace koldar
