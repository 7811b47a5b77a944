/*
 * Builds the main MDI window. Each command is one QAction keyed by its id in m_mapActions;
 * AddAction creates it once with its tip, status prompt and context help, and it is then placed in
 * menus and the two toolbars and wired to a handler. UpdateCommands recomputes enabled and visible
 * states from whether a run is going, which child is active and whether that child is a text pad
 * or a profile view; it is called on activation, on child count changes and at both ends of a run.
 * RunEntry runs a profile on a worker thread while a local event loop keeps the window responsive.
 * Toolbar layouts and the window's place are read from and written to the registry store.
 */
#include "ui/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <atomic>
#include <thread>

#include "config/paths.h"
#include "config/profile_list.h"
#include "config/reg_store.h"
#include "config/settings.h"
#include "errors/errors.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "ui/about_dlg.h"
#include "ui/card_view.h"
#include "ui/child_frame.h"
#include "ui/job_sheet.h"
#include "ui/list_view.h"
#include "ui/message_box.h"
#include "ui/options_dlg.h"
#include "ui/pad_view.h"
#include "ui/params_dlg.h"
#include "ui/progress_dlg.h"
#include "ui/qt_text.h"
#include "ui/run_ui_qt.h"
#include "ui/select_dlg.h"
#include "ui/ui_rules.h"

namespace koldar {

namespace {

// Default rectangle of the main window.
constexpr int kFrameX = 100, kFrameY = 100, kFrameW = 600, kFrameH = 400;

// The buttons of the two toolbars; 0 is a separator.
const int kMainButtons[] = {ID_FILE_NEW,
                            ID_FILE_OPEN,
                            ID_FILE_SAVE,
                            0,
                            ID_IMPORT,
                            ID_EXPORT,
                            ID_KOLDAR,
                            0,
                            ID_EXCHANGE_START,
                            ID_EXCHANGE_STOP,
                            0,
                            ID_PROFILES,
                            ID_OPTIONS,
                            0,
                            ID_FILE_PRINT,
                            ID_APP_ABOUT,
                            ID_CONTEXT_HELP,
                            0,
                            ID_APP_EXIT};
// The order of each array is also the order of the hidden-button flags stored for that bar, so
// inserting or moving an id shifts the stored flags onto other buttons.
const int kProfileButtons[] = {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,     32790, 32791, 32792,       32793,
                               32794,       32795,        32796,         32797, 32798, 0,     ID_PPL_CLOSE};

// The status-bar prompt of each command.
const std::map<int, const char*>& Prompts() {
    // The map is built on first call and shared afterwards; AddAction looks up each id here, and
    // an id with no entry gets no status prompt.
    static const std::map<int, const char*> prompts = {
        {ID_FILE_NEW, "Создать новый текстовый документ"},
        {ID_FILE_OPEN, "Открыть текстовый файл"},
        {ID_FILE_CLOSE, "Закрыть активный документ"},
        {ID_FILE_SAVE, "Сохранить активный документ"},
        {ID_FILE_SAVE_AS, "Сохранить активный документ под новым именем"},
        {ID_FILE_PAGE_SETUP, "Изменить поля страницы"},
        {ID_FILE_PRINT_SETUP, "Выбрать принтер"},
        {ID_FILE_PRINT, "Напечатать активный документ"},
        {ID_IMPORT, "Выполнить профиль импорта"},
        {ID_EXPORT, "Выполнить профиль экспорта"},
        {ID_KOLDAR, "Выбрать и выполнить профиль"},
        {ID_EXCHANGE_START, "Запустить обмен данными"},
        {ID_EXCHANGE_STOP, "Остановить обмен данными"},
        {ID_PROFILES, "Открыть список профилей данных"},
        {ID_OPTIONS, "Изменить параметры программы"},
        {ID_APP_EXIT, "Завершить работу программы"},
        {ID_VIEW_TOOLBAR, "Показать или скрыть основную панель"},
        {ID_VIEW_PPL_BAR, "Показать или скрыть панель профилей"},
        {ID_VIEW_STATUS_BAR, "Показать или скрыть строку состояния"},
        {ID_CUSTOMIZE_MAIN, "Выбрать кнопки основной панели"},
        {ID_CUSTOMIZE_PPL, "Выбрать кнопки панели профилей"},
        {ID_WINDOW_CASCADE, "Расположить окна каскадом"},
        {ID_WINDOW_TILE, "Расположить окна без перекрытия"},
        {ID_WINDOW_ARRANGE, "Расположить значки окон внизу"},
        {ID_HELP_FINDER, "Открыть руководство пользователя"},
        {ID_CONTEXT_HELP, "Показать справку по следующему щелчку"},
        {ID_APP_ABOUT, "Сведения о программе"},
        {ID_EDIT_UNDO, "Отменить последнее действие"},
        {ID_EDIT_CUT, "Вырезать выделенное в буфер"},
        {ID_EDIT_COPY, "Копировать выделенное в буфер"},
        {ID_EDIT_PASTE, "Вставить из буфера"},
        {ID_EDIT_CLEAR, "Удалить выделенное"},
        {ID_EDIT_SELECT_ALL, "Выделить весь текст"},
        {ID_EDIT_FIND, "Найти текст"},
        {ID_EDIT_REPLACE, "Заменить текст"},
        {32790, "Добавить профиль или колдар"},
        {32791, "Перечитать"},
        {32792, "Сохранить профиль"},
        {32793, "Изменить выбранное"},
        {32794, "Удалить выбранное"},
        {32795, "Перейти к первой строке"},
        {32796, "Перейти к предыдущей строке"},
        {32797, "Перейти к следующей строке"},
        {32798, "Перейти к последней строке"},
        {ID_PPL_CLOSE, "Закрыть окно"},
    };
    return prompts;
}

// The help of each command in context-help mode (Shift+F1, then a click).
const std::map<int, const char*>& WhatsThisTexts() {
    // Ids with no entry here, such as the print setup or window commands, get no What's This text.
    static const std::map<int, const char*> texts = {
        {ID_FILE_NEW,
         "Создает новый пустой текстовый документ во внутреннем редакторе. Так удобно набрать или вставить текст "
         "профиля, SQL-запрос или заметку."},
        {ID_FILE_OPEN,
         "Открывает текстовый файл (профиль .ppl, протокол, файл сообщений) во внутреннем редакторе. Файлы программы "
         "читаются в кодировке Windows-1251."},
        {ID_FILE_CLOSE,
         "Закрывает активное окно. Если в документе есть несохраненные изменения, программа спросит, сохранить ли их."},
        {ID_FILE_SAVE, "Сохраняет активный документ в его файл."},
        {ID_FILE_SAVE_AS, "Сохраняет активный документ в другой файл, имя которого вы выберете."},
        {ID_FILE_PRINT, "Печатает активный документ на выбранном принтере."},
        {ID_IMPORT,
         "Выполняет профиль импорта: профиль, назначенный в параметрах программы, или выбранный из списка профилей "
         "типа «Импорт». При включенном параметре WriteMsg пишется файл сообщений."},
        {ID_EXPORT,
         "Выполняет профиль экспорта: профиль, назначенный в параметрах программы, или выбранный из списка профилей "
         "типа «Экспорт»."},
        {ID_KOLDAR,
         "Выполняет любой профиль из списка профилей. Перед выполнением окно запуска показывает параметры и колдары "
         "профиля: значения можно изменить, колдары отметить."},
        {ID_EXCHANGE_START,
         "Запуск автоматического обмена данными по расписанию. В этой версии команда недоступна: профили выполняются "
         "командами Импорт, Экспорт и Колдар или программой koldar-run."},
        {ID_EXCHANGE_STOP, "Останов автоматического обмена данными. В этой версии команда недоступна."},
        {ID_PROFILES, "Открывает список профилей данных. В нем профили добавляют, изменяют, удаляют и выполняют."},
        {ID_OPTIONS,
         "Открывает параметры программы: папки профилей и протоколов, что писать в протокол, показ сообщений, язык, "
         "расписание обмена."},
        {ID_APP_EXIT,
         "Завершает работу программы. Во время выполнения профиля программа сначала спросит, прервать ли его."},
        {ID_HELP_FINDER, "Открывает руководство пользователя в отдельном окне."},
        {ID_CONTEXT_HELP,
         "Включает режим справки: щелкните затем по кнопке, команде меню или полю, чтобы узнать, для чего оно. Клавиши "
         "Shift+F1."},
        {ID_APP_ABOUT, "Показывает версию программы и сведения о ней."},
        {32790, "Добавляет профиль в список профилей или колдар в карточку профиля."},
        {32791, "Перечитывает список или профиль из файла; несохраненные изменения теряются."},
        {32792, "Записывает профиль в его файл .ppl."},
        {32793, "Открывает выбранный профиль или колдар для изменения."},
        {32794, "Удаляет выбранный профиль из списка или колдар из профиля (после вопроса)."},
        {ID_PPL_CLOSE, "Закрывает окно списка или карточки профиля."},
    };
    return texts;
}

// Ids without a case get an empty icon; AddAction then shows no icon for that command in menus.
QIcon IconOf(int nId, QStyle* pStyle) {
    switch (nId) {
        case ID_FILE_NEW: return pStyle->standardIcon(QStyle::SP_FileIcon);
        case ID_FILE_OPEN: return pStyle->standardIcon(QStyle::SP_DialogOpenButton);
        case ID_FILE_SAVE: return pStyle->standardIcon(QStyle::SP_DialogSaveButton);
        case ID_IMPORT: return pStyle->standardIcon(QStyle::SP_ArrowDown);
        case ID_EXPORT: return pStyle->standardIcon(QStyle::SP_ArrowUp);
        case ID_KOLDAR: return pStyle->standardIcon(QStyle::SP_MediaPlay);
        case ID_EXCHANGE_START: return pStyle->standardIcon(QStyle::SP_MediaSeekForward);
        case ID_EXCHANGE_STOP: return pStyle->standardIcon(QStyle::SP_MediaStop);
        case ID_PROFILES: return pStyle->standardIcon(QStyle::SP_FileDialogDetailedView);
        case ID_OPTIONS: return pStyle->standardIcon(QStyle::SP_FileDialogInfoView);
        case ID_FILE_PRINT: return pStyle->standardIcon(QStyle::SP_DriveFDIcon);
        case ID_APP_ABOUT: return pStyle->standardIcon(QStyle::SP_MessageBoxInformation);
        case ID_CONTEXT_HELP: return pStyle->standardIcon(QStyle::SP_TitleBarContextHelpButton);
        case ID_APP_EXIT: return pStyle->standardIcon(QStyle::SP_DialogCloseButton);
        case ID_EDIT_CUT: return pStyle->standardIcon(QStyle::SP_DialogDiscardButton);
        case ID_EDIT_COPY: return pStyle->standardIcon(QStyle::SP_FileLinkIcon);
        case ID_EDIT_PASTE: return pStyle->standardIcon(QStyle::SP_DialogApplyButton);
        case 32790: return pStyle->standardIcon(QStyle::SP_FileDialogNewFolder);
        case 32791: return pStyle->standardIcon(QStyle::SP_BrowserReload);
        case 32792: return pStyle->standardIcon(QStyle::SP_DialogSaveButton);
        case 32793: return pStyle->standardIcon(QStyle::SP_FileDialogContentsView);
        case 32794: return pStyle->standardIcon(QStyle::SP_TrashIcon);
        case 32795: return pStyle->standardIcon(QStyle::SP_MediaSkipBackward);
        case 32796: return pStyle->standardIcon(QStyle::SP_ArrowLeft);
        case 32797: return pStyle->standardIcon(QStyle::SP_ArrowRight);
        case 32798: return pStyle->standardIcon(QStyle::SP_MediaSkipForward);
        case ID_PPL_CLOSE: return pStyle->standardIcon(QStyle::SP_TitleBarCloseButton);
        default: break;
    }
    return {};
}

}  // namespace

// Example: a visible bar in area 4 with the second of its three buttons hidden gives "1,4,010".
std::string FormatToolbarLayout(bool bVisible, int nArea, const std::string& strHidden) {
    return std::string(bVisible ? "1" : "0") + "," + std::to_string(nArea) + "," + strHidden;
}

bool ParseToolbarLayout(const std::string& strText, bool& bVisible, int& nArea, std::string& strHidden) {
    // The format is one visibility digit, a comma, the area, a comma, then one 0 or 1 per button;
    // n1 must be 1, so the visibility part is exactly one character.
    const size_t n1 = strText.find(',');
    const size_t n2 = n1 == std::string::npos ? n1 : strText.find(',', n1 + 1);
    if (n2 == std::string::npos || n1 != 1 || (strText[0] != '0' && strText[0] != '1')) return false;
    const std::string strArea = strText.substr(n1 + 1, n2 - n1 - 1);
    // Only the four single Qt::ToolBarArea values are accepted, so a combined or garbled area
    // fails here instead of reaching addToolBar.
    if (strArea != "1" && strArea != "2" && strArea != "4" && strArea != "8") return false;
    strHidden = strText.substr(n2 + 1);
    // An empty flag string is valid and hides nothing; bVisible and nArea are written only after
    // every check has passed.
    if (strHidden.find_first_not_of("01") != std::string::npos) return false;
    bVisible = strText[0] == '1';
    nArea = std::stoi(strArea);
    return true;
}

CMainFrame::CMainFrame(std::string strResourcePath) : m_strResourcePath(std::move(strResourcePath)) {
    // The job and parameter editors are held as replaceable functions, and NewCard hands them to
    // each new card.
    fnEditJob = EditJob;
    fnEditParameters = EditParameters;
    // The start directory is kept with a trailing slash so that the file commands can set the
    // process's current directory back to it.
    m_strStartDir = QDir::currentPath().toLocal8Bit().toStdString() + "/";
    setWindowTitle(Tr("Колдар"));
    m_pMdi = new QMdiArea(this);
    setCentralWidget(m_pMdi);
    BuildMenus();
    BuildToolbars();
    BuildStatusBar();
    connect(m_pMdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
        UpdateCommands();
        UpdateCaption();
    });
    UpdateCommands();
    PlaceWindow();
    // m_bPlaced is set only after PlaceWindow, so the move and resize events of the first
    // placement are not written back as the stored place.
    m_bPlaced = true;
}

CMainFrame::~CMainFrame() {
    *m_pAlive = false;
    if (m_pTray) m_pTray->hide();
    // The remaining child windows go without being asked. What they and the
    // MDI area signal while QWidget destroys them must not reach this frame,
    // which is no CMainFrame any more by then.
    m_pMdi->disconnect(this);
    for (QMdiSubWindow* pSub : m_pMdi->subWindowList()) {
        pSub->disconnect(this);
        // Each pad is marked unmodified, so it goes without being asked about its text.
        if (auto* pPad = dynamic_cast<CPadView*>(pSub->widget())) pPad->document()->setModified(false);
    }
}

QAction* CMainFrame::Action(int nId) const {
    auto it = m_mapActions.find(nId);
    return it == m_mapActions.end() ? nullptr : it->second;
}

// A second call for the same id reuses the existing action and only adds it to another menu; a
// null pMenu creates the action without placing it.
QAction* CMainFrame::AddAction(QMenu* pMenu, int nId, const char* szText) {
    QAction* pAction = Action(nId);
    if (!pAction) {
        pAction = new QAction(Tr(szText), this);
        pAction->setData(nId);
        pAction->setIcon(IconOf(nId, style()));
        pAction->setIconVisibleInMenu(!pAction->icon().isNull());
        // The tip of a button is the command's name, without its letter
        // mark and its keys; the status bar shows the command's prompt.
        pAction->setToolTip(Tr(szText).section('\t', 0, 0).remove('&'));
        const auto it = Prompts().find(nId);
        if (it != Prompts().end()) pAction->setStatusTip(Tr(it->second));
        // A tool button takes the help of its command with it.
        const auto help = WhatsThisTexts().find(nId);
        if (help != WhatsThisTexts().end()) pAction->setWhatsThis(Tr(help->second));
        // The map makes each id's action unique; toolbars, shortcuts and UpdateCommands all fetch
        // it later through Action.
        m_mapActions[nId] = pAction;
    }
    if (pMenu) pMenu->addAction(pAction);
    return pAction;
}

void CMainFrame::BuildMenus() {
    QMenu* pFile = menuBar()->addMenu(Tr("&Файл"));
    AddAction(pFile, ID_FILE_NEW, "&Создать\tCtrl+N");
    AddAction(pFile, ID_FILE_OPEN, "&Открыть...\tCtrl+O");
    AddAction(pFile, ID_FILE_CLOSE, "&Закрыть");
    AddAction(pFile, ID_FILE_SAVE, "Со&хранить\tCtrl+S");
    AddAction(pFile, ID_FILE_SAVE_AS, "Сохранить &как...");
    pFile->addSeparator();
    AddAction(pFile, ID_FILE_PRINT_SETUP, "&Настройка принтера...");
    // Shown only while a child window is active (the menu of the child windows).
    AddAction(pFile, ID_FILE_PAGE_SETUP, "Параметры страницы...");
    AddAction(pFile, ID_FILE_PRINT, "&Печать...\tCtrl+P");
    pFile->addSeparator();
    AddAction(pFile, ID_IMPORT, "&Импорт...");
    AddAction(pFile, ID_EXPORT, "&Экспорт...");
    AddAction(pFile, ID_KOLDAR, "&Колдар...");
    pFile->addSeparator();
    AddAction(pFile, ID_EXCHANGE_START, "За&пуск обмена\tCtrl+R");
    AddAction(pFile, ID_EXCHANGE_STOP, "Останов обмена\tCtrl+T");
    pFile->addSeparator();
    AddAction(pFile, ID_PROFILES, "Про&фили данных");
    AddAction(pFile, ID_OPTIONS, "Параметры...");
    pFile->addSeparator();
    AddAction(pFile, ID_APP_EXIT, "&Выход\tAlt+F4");

    m_pEditMenu = menuBar()->addMenu(Tr("&Правка"));
    AddAction(m_pEditMenu, ID_EDIT_UNDO, "&Отменить\tCtrl+Z");
    m_pEditMenu->addSeparator();
    AddAction(m_pEditMenu, ID_EDIT_CUT, "&Вырезать\tCtrl+X");
    AddAction(m_pEditMenu, ID_EDIT_COPY, "&Копировать\tCtrl+C");
    AddAction(m_pEditMenu, ID_EDIT_PASTE, "Вст&авить\tCtrl+V");
    AddAction(m_pEditMenu, ID_EDIT_CLEAR, "&Удалить\tDel");
    AddAction(m_pEditMenu, ID_EDIT_SELECT_ALL, "Выделить &все");
    m_pEditMenu->addSeparator();
    AddAction(m_pEditMenu, ID_EDIT_FIND, "&Найти...\tCtrl+F");
    AddAction(m_pEditMenu, ID_EDIT_REPLACE, "&Заменить...\tCtrl+H");

    QMenu* pView = menuBar()->addMenu(Tr("&Вид"));
    // These three are checkable, so triggered passes their new state to the handlers wired below.
    AddAction(pView, ID_VIEW_TOOLBAR, "&Панель основная")->setCheckable(true);
    AddAction(pView, ID_VIEW_PPL_BAR, "Панель профилей")->setCheckable(true);
    AddAction(pView, ID_VIEW_STATUS_BAR, "&Строка состояния")->setCheckable(true);
    pView->addSeparator();
    AddAction(pView, ID_CUSTOMIZE_MAIN, "&Настроить основную панель...");
    AddAction(pView, ID_CUSTOMIZE_PPL, "Настроить панель профилей...");

    m_pActionsMenu = menuBar()->addMenu(Tr("&Действия"));
    // This same menu object is handed to the list and to every card as their right-click popup, so
    // entries added here appear there too.
    AddAction(m_pActionsMenu, 32790, "&Добавить\tCtrl+Ins");
    AddAction(m_pActionsMenu, 32791, "&Обновить\tF2");
    AddAction(m_pActionsMenu, 32792, "&Сохранить\tF3");
    AddAction(m_pActionsMenu, 32793, "&Изменить\tF4");
    AddAction(m_pActionsMenu, 32794, "&Удалить\tCtrl+Del");
    m_pActionsMenu->addSeparator();
    AddAction(m_pActionsMenu, 32795, "&Начало\tCtrl+Home");
    AddAction(m_pActionsMenu, 32796, "&Назад\tCtrl+Up");
    AddAction(m_pActionsMenu, 32797, "&Вперед\tCtrl+Down");
    AddAction(m_pActionsMenu, 32798, "&Конец\tCtrl+End");
    m_pActionsMenu->addSeparator();
    AddAction(m_pActionsMenu, ID_PPL_CLOSE, "&Закрыть\tCtrl+F4");

    QMenu* pWindows = menuBar()->addMenu(Tr("&Окна"));
    AddAction(pWindows, ID_WINDOW_CASCADE, "&Каскадно");
    AddAction(pWindows, ID_WINDOW_TILE, "&Упорядочить");
    AddAction(pWindows, ID_WINDOW_ARRANGE, "Раположить &иконки");

    QMenu* pHelp = menuBar()->addMenu(Tr("&?"));
    AddAction(pHelp, ID_HELP_FINDER, "&Вызов справки\tF1");
    AddAction(pHelp, ID_CONTEXT_HELP, "&Что это такое?\tShift-F1");
    pHelp->addSeparator();
    AddAction(pHelp, ID_APP_ABOUT, "&О программе...");

    // The accelerators of the program.
    const std::pair<int, QList<QKeySequence>> arrKeys[] = {
        {ID_FILE_NEW, {QKeySequence("Ctrl+N")}},
        {ID_FILE_OPEN, {QKeySequence("Ctrl+O")}},
        {ID_FILE_SAVE, {QKeySequence("Ctrl+S")}},
        {ID_FILE_PRINT, {QKeySequence("Ctrl+P")}},
        {ID_EXCHANGE_START, {QKeySequence("Ctrl+R")}},
        {ID_EXCHANGE_STOP, {QKeySequence("Ctrl+T")}},
        {ID_EDIT_COPY, {QKeySequence("Ctrl+C")}},
        {ID_EDIT_CUT, {QKeySequence("Ctrl+X")}},
        {ID_EDIT_PASTE, {QKeySequence("Ctrl+V")}},
        {ID_EDIT_UNDO, {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}},
        {ID_EDIT_FIND, {QKeySequence("Ctrl+F")}},
        {ID_EDIT_REPLACE, {QKeySequence("Ctrl+H")}},
        {ID_HELP_FINDER, {QKeySequence("F1")}},
        {ID_CONTEXT_HELP, {QKeySequence("Shift+F1")}},
        {32790, {QKeySequence("Ctrl+Ins")}},
        {32791, {QKeySequence("F2")}},
        {32792, {QKeySequence("F3")}},
        {32793, {QKeySequence("F4")}},
        {32794, {QKeySequence("Ctrl+Del")}},
        {32795, {QKeySequence("Ctrl+Home")}},
        {32796, {QKeySequence("Ctrl+Up")}},
        {32797, {QKeySequence("Ctrl+Down")}},
        {32798, {QKeySequence("Ctrl+End")}},
        {ID_PPL_CLOSE, {QKeySequence("Ctrl+F4")}},
    };
    // Shortcuts are bound here; the text after \t in a menu caption is only shown. Every id listed
    // must already have an action, since Action returns null for an unknown id.
    for (const auto& [nId, keys] : arrKeys) Action(nId)->setShortcuts(keys);

    // on connects an action's triggered signal to a handler; handlers that take a bool receive the
    // checked state.
    auto on = [this](int nId, auto fn) { connect(Action(nId), &QAction::triggered, this, fn); };
    on(ID_FILE_NEW, [this] { NewDocument(); });
    on(ID_FILE_OPEN, [this] {
        const QString strFile = QFileDialog::getOpenFileName(this, Tr("Открыть"), QString(),
                                                             Tr("Текстовые файлы (*.txt);;*"));
        if (!strFile.isEmpty()) OpenDocument(strFile.toLocal8Bit().toStdString());
        // The current directory is reset to the start directory whether or not a file was chosen.
        QDir::setCurrent(QString::fromLocal8Bit(m_strStartDir.c_str()));
    });
    on(ID_FILE_CLOSE, [this] {
        // Closing the active child goes through that child's own close handling.
        if (m_pMdi->currentSubWindow()) m_pMdi->currentSubWindow()->close();
    });
    // onPad wraps a handler so it runs only while a text pad is the active child; otherwise the
    // trigger does nothing.
    auto onPad = [this, on](int nId, auto fn) {
        on(nId, [this, fn] {
            if (CPadView* pPad = ActivePad()) fn(pPad);
        });
    };
    onPad(ID_FILE_SAVE, [](CPadView* p) { p->Save(); });
    onPad(ID_FILE_SAVE_AS, [](CPadView* p) { p->SaveAs(); });
    onPad(ID_FILE_PAGE_SETUP, [](CPadView* p) { p->PageSetup(); });
    onPad(ID_FILE_PRINT, [](CPadView* p) { p->Print(); });
    onPad(ID_EDIT_UNDO, [](CPadView* p) { p->undo(); });
    onPad(ID_EDIT_CUT, [](CPadView* p) { p->cut(); });
    onPad(ID_EDIT_COPY, [](CPadView* p) { p->copy(); });
    onPad(ID_EDIT_PASTE, [](CPadView* p) { p->paste(); });
    onPad(ID_EDIT_CLEAR, [](CPadView* p) { p->textCursor().removeSelectedText(); });
    onPad(ID_EDIT_SELECT_ALL, [](CPadView* p) { p->selectAll(); });
    onPad(ID_EDIT_FIND, [](CPadView* p) { p->ShowFind(false); });
    onPad(ID_EDIT_REPLACE, [](CPadView* p) { p->ShowFind(true); });
    // The profile commands go to the active profile list or card; 32799
    // closes a text window at once.
    for (int nId = 32790; nId <= ID_PPL_CLOSE; ++nId) {
        // Each handler captures its own id; during a run the trigger is dropped even if the action
        // was left enabled.
        on(nId, [this, nId] {
            if (IsRunning()) return;
            // A profile view receives every id, while a text pad receives only the close id, which
            // closes it without the save question.
            if (IProfileView* pActive = ActiveProfileView()) pActive->OnCommand(nId);
            else if (CPadView* pPad = ActivePad(); pPad && nId == ID_PPL_CLOSE) pPad->CloseDiscarding();
        });
    }
    on(ID_PROFILES, [this] { OpenProfileList(); });
    on(ID_IMPORT, [this] { OnImport(); });
    on(ID_EXPORT, [this] { OnExport(); });
    on(ID_KOLDAR, [this] { OnKoldar(); });
    on(ID_OPTIONS, [this] { OnOptions(); });
    on(ID_APP_EXIT, [this] { close(); });
    // Because these take the checked state from triggered, the menu tick and the bar follow each
    // other; the visibilityChanged connections in BuildToolbars feed the tick back when the bar is
    // hidden in other ways.
    on(ID_VIEW_TOOLBAR, [this](bool b) { m_pMainBar->setVisible(b); });
    on(ID_VIEW_PPL_BAR, [this](bool b) { m_pPplBar->setVisible(b); });
    on(ID_VIEW_STATUS_BAR, [this](bool b) { statusBar()->setVisible(b); });
    // The number selects which stored layout value is written: 1 for the main bar and 2 for the
    // profile bar.
    on(ID_CUSTOMIZE_MAIN, [this] { Customize(m_pMainBar, 1); });
    on(ID_CUSTOMIZE_PPL, [this] { Customize(m_pPplBar, 2); });
    on(ID_WINDOW_CASCADE, [this] { m_pMdi->cascadeSubWindows(); });
    on(ID_WINDOW_TILE, [this] { m_pMdi->tileSubWindows(); });
    on(ID_WINDOW_ARRANGE, [this] { ArrangeIcons(); });
    on(ID_HELP_FINDER, [this] { ShowHelp(); });
    // What's This mode shows the text that AddAction set with setWhatsThis for the next item
    // clicked.
    on(ID_CONTEXT_HELP, [] { QWhatsThis::enterWhatsThisMode(); });
    on(ID_APP_ABOUT, [this] { OnAbout(); });
}

void CMainFrame::BuildToolbars() {
    m_pMainBar = new QToolBar(Tr("Панель основная"), this);
    m_pMainBar->setObjectName("ToolBarEx1");
    for (int nId : kMainButtons) {
        if (nId == 0) m_pMainBar->addSeparator();
        else m_pMainBar->addAction(Action(nId));
    }
    addToolBar(Qt::TopToolBarArea, m_pMainBar);
    m_pPplBar = new QToolBar(Tr("Панель профилей"), this);
    m_pPplBar->setObjectName("ToolBarEx2");
    for (int nId : kProfileButtons) {
        if (nId == 0) m_pPplBar->addSeparator();
        else m_pPplBar->addAction(Action(nId));
    }
    addToolBar(Qt::TopToolBarArea, m_pPplBar);
    // The stored layouts are applied after both bars are added; a missing or unparsable value
    // leaves a bar at the top with all its buttons shown.
    LoadToolbarLayout(m_pMainBar, 1);
    LoadToolbarLayout(m_pPplBar, 2);
    // The profile bar starts hidden whatever was stored; ChildCountChanged shows it once a child
    // window exists.
    m_pPplBar->hide();
    connect(m_pMainBar, &QToolBar::visibilityChanged, Action(ID_VIEW_TOOLBAR), &QAction::setChecked);
    connect(m_pPplBar, &QToolBar::visibilityChanged, Action(ID_VIEW_PPL_BAR), &QAction::setChecked);
    // The main bar's tick is set by hand because its stored visibility was applied before the
    // connection above existed.
    Action(ID_VIEW_TOOLBAR)->setChecked(!m_pMainBar->isHidden());
}

void CMainFrame::BuildStatusBar() {
    for (const char* szIndicator : {"CAP", "NUM", "SCRL"}) {
        auto* pLabel = new QLabel(szIndicator, this);
        pLabel->setEnabled(false);
        statusBar()->addPermanentWidget(pLabel);
    }
    statusBar()->showMessage(Tr("Готово"));
    Action(ID_VIEW_STATUS_BAR)->setChecked(true);
}

void CMainFrame::UpdateCommands() {
    const bool bIdle = !IsRunning();
    const bool bChild = CurrentChild() != nullptr;
    // Pad commands need both an idle program and an active text pad.
    const bool bPad = bIdle && ActivePad() != nullptr;
    // The menu of the child windows while one is active.
    Action(ID_FILE_PAGE_SETUP)->setVisible(bChild);
    // Without a child window, the edit and action menus disappear from the menu bar rather than
    // just turning grey.
    m_pEditMenu->menuAction()->setVisible(bChild);
    m_pActionsMenu->menuAction()->setVisible(bChild);
    for (int nId : std::initializer_list<int>{ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PAGE_SETUP,
                                              ID_FILE_PRINT, ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
                                              ID_EDIT_CLEAR, ID_EDIT_SELECT_ALL, ID_EDIT_FIND, ID_EDIT_REPLACE})
        Action(nId)->setEnabled(bPad);
    // The profile commands as the active profile window takes them.
    const IProfileView* pProfile = bIdle ? ActiveProfileView() : nullptr;
    for (int nId = 32790; nId <= ID_PPL_CLOSE; ++nId)
        Action(nId)->setEnabled(pProfile ? pProfile->IsCommandEnabled(nId) : bPad && nId == ID_PPL_CLOSE);
    // The exchange is not part of this program.
    for (int nId : std::initializer_list<int>{ID_EXCHANGE_START, ID_EXCHANGE_STOP, ID_FILE_PRINT_SETUP})
        Action(nId)->setEnabled(false);
    // Everything else that opens a window or starts a run is enabled only while idle.
    for (int nId :
         std::initializer_list<int>{ID_FILE_NEW, ID_FILE_OPEN, ID_IMPORT, ID_EXPORT, ID_KOLDAR, ID_OPTIONS, ID_APP_EXIT,
                                    ID_CUSTOMIZE_MAIN, ID_CUSTOMIZE_PPL, ID_APP_ABOUT, ID_PROFILES})
        Action(nId)->setEnabled(bIdle);
}

QMdiSubWindow* CMainFrame::CurrentChild() const {
    QMdiSubWindow* pSub = m_pMdi->currentSubWindow();
    // A child being destroyed can still be the MDI area's current window; m_pDyingChild hides it,
    // so the commands and the caption are computed without it.
    return pSub == m_pDyingChild ? nullptr : pSub;
}

CPadView* CMainFrame::ActivePad() const {
    QMdiSubWindow* pSub = CurrentChild();
    return pSub ? dynamic_cast<CPadView*>(pSub->widget()) : nullptr;
}

QMdiSubWindow* CMainFrame::AddChild(QWidget* pWidget, QMdiSubWindow* pFrame, const QRect* pRect) {
    // A given frame is a prepared sub-window that receives the widget; otherwise the MDI area
    // wraps the widget in a new sub-window.
    if (pFrame) pFrame->setWidget(pWidget);
    QMdiSubWindow* pSub = pFrame ? m_pMdi->addSubWindow(pFrame) : m_pMdi->addSubWindow(pWidget);
    // Closing a child deletes it, which fires the destroyed handler below and keeps m_nChildren in
    // step.
    pSub->setAttribute(Qt::WA_DeleteOnClose);
    ++m_nChildren;
    ChildCountChanged();
    // alive is a copy of the shared flag, so the handler can still test it after the frame itself
    // is gone.
    connect(pSub, &QObject::destroyed, this, [this, alive = m_pAlive](QObject* pDying) {
        // A child deleted while the frame itself goes (a close still
        // pending) finds no frame any more.
        if (!*alive) return;
        // The window is half gone here: the commands are worked out without it.
        m_pDyingChild = pDying;
        --m_nChildren;
        ChildCountChanged();
        m_pDyingChild = nullptr;
    });
    connect(pSub, &QWidget::windowTitleChanged, this, [this] { UpdateCaption(); });
    if (pRect) pSub->setGeometry(*pRect);
    else pSub->resize(std::min(640, std::max(m_pMdi->width(), 320)), std::min(420, std::max(m_pMdi->height(), 240)));
    if (AppSettings.MaxiMDI) pSub->showMaximized();
    else pSub->show();
    m_pMdi->setActiveSubWindow(pSub);
    UpdateCommands();
    return pSub;
}

void CMainFrame::ChildCountChanged() {
    // The profile toolbar lives while a child window that asked for it exists.
    if (m_nChildren > 0 && m_pPplBar->isHidden()) m_pPplBar->show();
    // The checks avoid needless show and hide calls; a count of zero or below hides the bar.
    if (m_nChildren <= 0 && !m_pPplBar->isHidden()) m_pPplBar->hide();
    UpdateCommands();
}

CPadView* CMainFrame::NewDocument() {
    auto* pPad = new CPadView;
    AddChild(pPad);
    QDir::setCurrent(QString::fromLocal8Bit(m_strStartDir.c_str()));
    return pPad;
}

CPadView* CMainFrame::OpenDocument(const std::string& strPath) {
    auto* pPad = new CPadView;
    // A file that fails to open leaves no window, because the pad is deleted before it is ever
    // added, and the caller gets null.
    if (!pPad->Open(strPath)) {
        delete pPad;
        return nullptr;
    }
    AddChild(pPad);
    return pPad;
}

IProfileView* CMainFrame::ActiveProfileView() const {
    QMdiSubWindow* pSub = CurrentChild();
    return pSub ? dynamic_cast<IProfileView*>(pSub->widget()) : nullptr;
}

CListPPLView* CMainFrame::ProfileListView() const {
    // The first list found is returned; the dying child is skipped, so a list that is being
    // destroyed is never reused.
    for (QMdiSubWindow* pSub : m_pMdi->subWindowList())
        if (pSub != m_pDyingChild)
            if (auto* pList = dynamic_cast<CListPPLView*>(pSub->widget())) return pList;
    return nullptr;
}

CListPPLView* CMainFrame::OpenProfileList() {
    // Nothing opens while a run is going.
    if (IsRunning()) return nullptr;
    // One list window: a second request activates it.
    if (CListPPLView* pList = ProfileListView()) {
        m_pMdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(pList->parentWidget()));
        return pList;
    }
    auto* pList = new CListPPLView;
    pList->SetActionsMenu(m_pActionsMenu);
    // The list opens its cards through this frame, so each card is built by NewCard with the
    // frame's editors and menu.
    pList->fnOpenCard = [this, pList] { return NewCard(pList); };
    auto* pFrame = new CChildFrame("ListPpl");
    pFrame->setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // Without SaveMDI the list opens where the MDI area puts a new window.
    const QRect rc = CChildFrame::StoredRect("ListPpl", QRect(0, 0, 400, 300));
    AddChild(pList, pFrame, AppSettings.SaveMDI ? &rc : nullptr);
    pFrame->SetPlaced();
    return pList;
}

CCardPPLView* CMainFrame::NewCard(CListPPLView* pList) {
    auto* pCard = new CCardPPLView;
    // The card is linked to the list here, and the list links it again after fnOpenCard returns.
    pCard->SetListView(pList);
    pCard->SetActionsMenu(m_pActionsMenu);
    pCard->fnEditJob = fnEditJob;
    pCard->fnEditParameters = fnEditParameters;
    auto* pFrame = new CChildFrame("CardPpl");
    pFrame->setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    const QRect rc = CChildFrame::StoredRect("CardPpl", QRect(0, 0, 560, 370));
    // Unlike the list, a card always takes its stored or default rectangle, whatever SaveMDI says.
    AddChild(pCard, pFrame, &rc);
    pFrame->SetPlaced();
    return pCard;
}

// Import and Export run their assigned profile when the settings say so and otherwise open the
// chooser filtered by type; Колдар always opens the chooser over all types.
void CMainFrame::OnImport() { DirectOrChoose(AppSettings.UseImp != 0, AppSettings.PplImp, kPplImport); }
void CMainFrame::OnExport() { DirectOrChoose(AppSettings.UseExp != 0, AppSettings.PplExp, kPplExport); }
void CMainFrame::OnKoldar() { ChooseAndRun(kFilterAll); }

void CMainFrame::DirectOrChoose(bool bUse, const std::string& strFile, int nFilter) {
    if (IsRunning()) return;
    if (!bUse) {
        ChooseAndRun(nFilter);
        return;
    }
    // A profile that is not in the list: nothing happens.
    const int nIndex = ProfileList.FindByFile(strFile);
    if (nIndex >= 0) RunDirect(nIndex, strFile, nFilter);
}

void CMainFrame::RunDirect(int nIndex, const std::string& strFile, int nKind) {
    // The command's own profile, run as the command says (Import writes the
    // message file), whatever type its list entry was given since.
    const _PPL& ppl = ProfileList[static_cast<size_t>(nIndex)];
    // The list entry supplies only the title; the path and the kind come from the command.
    RunEntry(PathInDir(ProfileDir(AppSettings), strFile), ppl.strPplName, nKind, true);
}

void CMainFrame::ChooseAndRun(int nFilter) {
    if (IsRunning()) return;
    // The chooser receives both assigned files alongside the type filter.
    CGetPPLDlg dlg(this, ProfileList.Entries(), nFilter, AppSettings.PplImp, AppSettings.PplExp);
    // A negative result means no entry was chosen, even when the dialog was accepted.
    if (dlg.exec() != QDialog::Accepted || dlg.Result() < 0) return;
    repaint();
    RunListed(dlg.Result());
}

void CMainFrame::RunListed(int nIndex) {
    const _PPL& ppl = ProfileList[static_cast<size_t>(nIndex)];
    // A listed run takes its path, title and kind all from the entry.
    RunEntry(PathInDir(ProfileDir(AppSettings), ppl.strPplFile), ppl.strPplName, ppl.nPplType, true);
}

int CMainFrame::RunEntry(const std::string& strPath, const std::string& strTitle, int nKind, bool bInteractive,
                         const std::string& strAssignments) {
    // A nested run is refused with 0, because the local loop below keeps delivering events while a
    // run goes on.
    if (IsRunning()) return 0;
    RunContext ctx;
    ctx.pSettings = &AppSettings;
    ctx.pFiles = &RunFiles();
    // The protocol opens at the start of this run (the file holds every run before it).
    CQtRunUi ui(this, [this](const std::string& strPath2) {
        if (CPadView* pPad = OpenDocument(strPath2)) pPad->ShowLast(">>> START KOLDAR");
    });
    ctx.pUi = &ui;
    ctx.bRunAbort = false;
    // ctx and ui live on this stack frame; m_pRun and m_pRunUi point at them only until they are
    // reset further down, before the function returns.
    m_pRun = &ctx;
    m_pRunUi = &ui;
    // While the run goes on, the menus and windows take no commands: the
    // run's own windows answer.
    menuBar()->setEnabled(false);
    m_pMainBar->setEnabled(false);
    m_pPplBar->setEnabled(false);
    // The MDI area is disabled too, so the child windows take no input either.
    m_pMdi->setEnabled(false);
    UpdateCommands();
    RunRequest req;
    req.strPath = strPath;
    req.strTitle = strTitle;
    req.nKind = nKind;
    req.bInteractive = bInteractive;
    req.strAssignments = strAssignments;
    // The previous outcome is cleared first, so it is never read as this run's outcome.
    m_lastOutcome = RunOutcome();

    // The run works on a thread of its own, so that this one keeps turning
    // the event loop while the database works: "Прервать" and the close
    // box are heard while a statement waits, and the run's interface
    // carries its calls over here. The caller sees one call that returns
    // when the run has ended.
    RunOutcome outcome;
    int nResult = 0;
    // bDone is written by the worker and read by this thread during the run; nResult and outcome
    // are read here only after join.
    std::atomic<bool> bDone{false};
    // The loop is local: the worker only posts to it, and events left for it are removed before it
    // goes out of scope.
    QEventLoop loop;
    std::thread worker([&] {
        try {
            // An exception from the run gives result 0, the same value a refused nested run
            // returns.
            nResult = RunProfile(ctx, req, &outcome);
        } catch (...) {
            nResult = 0;
        }
        bDone = true;
        // quit is posted to the loop's own thread rather than called from the worker.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // An event loop ended from elsewhere (the application quitting) must
    // not leave the run's calls unanswered.
    while (!bDone) loop.exec();
    // join also waits for the worker's last step, the posted quit, so nothing touches the locals
    // afterwards.
    worker.join();
    // The loop's last call may still be queued: it goes with the loop.
    QCoreApplication::removePostedEvents(&loop);
    // The outcome is moved only after join, when the worker no longer writes it.
    m_lastOutcome = std::move(outcome);
    // A dry run from the window shows its file in the program the desktop
    // opens CSV files with (not on the offscreen platform of the tests).
    if (!m_lastOutcome.strDryRun.empty() && QGuiApplication::platformName() != "offscreen")
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(m_lastOutcome.strDryRun.c_str())));

    m_pRun = nullptr;
    m_pRunUi = nullptr;
    // The window is enabled again in the same four parts that were disabled before the run.
    menuBar()->setEnabled(true);
    m_pMainBar->setEnabled(true);
    m_pPplBar->setEnabled(true);
    m_pMdi->setEnabled(true);
    UpdateCaption();
    UpdateCommands();
    if (m_bCloseAfterRun) {
        m_bCloseAfterRun = false;
        // The close requested during the run is repeated on a zero timer, once control is back in
        // the event loop, and closeEvent then handles it as an ordinary close.
        QTimer::singleShot(0, this, &QWidget::close);
    }
    return nResult;
}

void CMainFrame::OnOptions() {
    if (IsRunning()) return;
    CPropDlg dlg(this, m_strResourcePath);
    dlg.exec();
}

void CMainFrame::UpdateCaption() {
    // The program's title, then the active document's.
    if (IsRunning()) return;
    QString strTitle = Tr("Колдар");
    // Example: a child titled "a.txt[*]" gives "Колдар - a.txt"; the [*] placeholder is removed.
    if (QMdiSubWindow* pSub = CurrentChild(); pSub && !pSub->windowTitle().isEmpty())
        strTitle += " - " + pSub->windowTitle().remove("[*]");
    setWindowTitle(strTitle);
}

QWidget* CMainFrame::ShowHelp() {
    // The guide in the interface's language, in a window of its own (no
    // browser needed).
    const QString strHelp = ProgramDataFile(Resources.IsLoaded() ? "koldar-help-en.html" : "koldar-help.html");
    QFile file(strHelp);
    // A file that cannot be opened shows the file-open error and returns null, leaving any help
    // window already open as it was.
    if (!file.open(QIODevice::ReadOnly)) {
        ShowWarning(this, Tr("Колдар"), TrQ(GetErrorText(kErrFileOpen, FromQ(strHelp))));
        return nullptr;
    }
    // One help window is created and reused; each call reloads the file into it.
    if (!m_pHelp) {
        m_pHelp = new QTextBrowser(this);
        m_pHelp->setWindowFlag(Qt::Window);
        m_pHelp->setOpenExternalLinks(true);
        m_pHelp->document()->setDocumentMargin(12);  // the text off the window's edge
        m_pHelp->resize(760, 600);
    }
    m_pHelp->setHtml(QString::fromUtf8(file.readAll()));
    // The window title is taken from the HTML document's title.
    m_pHelp->setWindowTitle(m_pHelp->documentTitle());
    m_pHelp->show();
    m_pHelp->raise();
    m_pHelp->activateWindow();
    return m_pHelp;
}

void CMainFrame::OnAbout() {
    CAboutDlg dlg(this);
    dlg.exec();
}

void CMainFrame::Customize(QToolBar* pBar, int nNumber) {
    QDialog dlg(this);
    dlg.setWindowTitle(Tr("Настройка панели") + " - " + pBar->windowTitle());
    // The dialog lives on the stack and owns its layout, list and buttons.
    auto* pLayout = new QVBoxLayout(&dlg);
    auto* pList = new QListWidget(&dlg);
    const QList<QAction*> arrActions = pBar->actions();
    for (QAction* pAction : arrActions) {
        if (pAction->isSeparator()) continue;
        auto* pItem = new QListWidgetItem(pAction->icon(), pAction->text().section('\t', 0, 0).remove('&'), pList);
        pItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // A button counts as shown when its widget is visible relative to the bar, which holds
        // even while the bar itself is hidden.
        pItem->setCheckState(pBar->widgetForAction(pAction) && pBar->widgetForAction(pAction)->isVisibleTo(pBar)
                                 ? Qt::Checked
                                 : Qt::Unchecked);
    }
    pLayout->addWidget(pList);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(pButtons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    pLayout->addWidget(pButtons);
    if (dlg.exec() != QDialog::Accepted) return;
    // nRow walks the same non-separator order the list was filled in, so row i is the i-th button.
    int nRow = 0;
    for (QAction* pAction : arrActions) {
        if (pAction->isSeparator()) continue;
        if (QWidget* pButton = pBar->widgetForAction(pAction))
            pButton->setVisible(pList->item(nRow)->checkState() == Qt::Checked);
        ++nRow;
    }
    // Only an accepted dialog saves; Cancel changes neither the buttons nor the store.
    SaveToolbarLayout(pBar, nNumber);
}

void CMainFrame::SaveToolbarLayout(QToolBar* pBar, int nNumber) const {
    std::string strHidden;
    for (QAction* pAction : pBar->actions()) {
        if (pAction->isSeparator()) continue;
        QWidget* pButton = pBar->widgetForAction(pAction);
        // A button that has no widget is written as shown, '0'.
        strHidden += pButton && !pButton->isVisibleTo(pBar) ? '1' : '0';
    }
    // The profile bar is always stored as visible because its visibility follows the child
    // windows, and LoadToolbarLayout applies stored visibility only to bar 1.
    const bool bVisible = nNumber == 2 ? true : !pBar->isHidden();
    WriteRegString(HKEY_CURRENT_USER, ToolbarKey(), ToolbarValueName(nNumber),
                   FormatToolbarLayout(bVisible, static_cast<int>(toolBarArea(pBar)), strHidden));
}

void CMainFrame::LoadToolbarLayout(QToolBar* pBar, int nNumber) {
    std::string strText;
    // Without a stored value, the bar keeps the place and buttons it was built with.
    if (!ReadRegString(HKEY_CURRENT_USER, ToolbarKey(), ToolbarValueName(nNumber), strText)) return;
    bool bVisible = true;
    int nArea = Qt::TopToolBarArea;
    std::string strHidden;
    if (!ParseToolbarLayout(strText, bVisible, nArea, strHidden)) return;
    // addToolBar on a bar already in the window moves it to the stored area.
    addToolBar(static_cast<Qt::ToolBarArea>(nArea), pBar);
    size_t i = 0;
    for (QAction* pAction : pBar->actions()) {
        if (pAction->isSeparator()) continue;
        // Stored flags beyond the bar's buttons are ignored, and buttons beyond the stored flags
        // stay as they are.
        if (i < strHidden.size())
            if (QWidget* pButton = pBar->widgetForAction(pAction)) pButton->setVisible(strHidden[i] == '0');
        ++i;
    }
    // Only the main bar's stored visibility is applied.
    if (nNumber == 1) pBar->setVisible(bVisible);
}

void CMainFrame::PlaceWindow() {
    // Without a stored place the window takes a desktop's usual share of
    // the screen (600 by 400 is smaller than a profile card).
    QRect rc(kFrameX, kFrameY, kFrameW, kFrameH);
    // Without a primary screen, the fixed default rectangle stays.
    if (QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect rcFree = pScreen->availableGeometry();
        const _WINDOW_RECT r = FirstStartRect({rcFree.x(), rcFree.y(), rcFree.width(), rcFree.height()});
        rc = QRect(r.x, r.y, r.w, r.h);
    }
    int32_t w = kFrameW, h = kFrameH;
    // A stored place is used only when SavePos is set and both width and height are read; a
    // missing x or y keeps its default of 100.
    if (AppSettings.SavePos && ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameW", w, kFrameW) &&
        ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameH", h, kFrameH)) {
        int32_t x = kFrameX, y = kFrameY;
        ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameX", x, kFrameX);
        ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameY", y, kFrameY);
        // Example: a stored 150 by 100 becomes 200 by 150.
        rc = QRect(x, y, std::max(w, 200), std::max(h, 150));
    }
    // A window that would lie off every screen comes back to the default
    // place on the primary screen.
    bool bSeen = false;
    // A screen counts as showing the window when their overlap is at least 50 by 30 pixels, so a
    // window mostly off screen with such a corner in view stays where it is.
    for (QScreen* pScreen : QGuiApplication::screens())
        if (pScreen->availableGeometry().intersected(rc).width() >= 50 &&
            pScreen->availableGeometry().intersected(rc).height() >= 30)
            bSeen = true;
    if (!bSeen && QGuiApplication::primaryScreen()) {
        const QRect rcScreen = QGuiApplication::primaryScreen()->availableGeometry();
        // Example: with a 1280 by 1024 free area at the origin, a lost 1600 by 1200 window comes
        // back at 100,100 sized 1280 by 1024.
        rc = QRect(rcScreen.left() + kFrameX, rcScreen.top() + kFrameY, std::min(rc.width(), rcScreen.width()),
                   std::min(rc.height(), rcScreen.height()));
    }
    resize(rc.size());
    move(rc.topLeft());
}

void CMainFrame::moveEvent(QMoveEvent* pEvent) {
    QMainWindow::moveEvent(pEvent);
    // Nothing is written before placement, while minimised or maximised, or without SavePos, so
    // the stored place stays the last normal one. The frame position is what move() sets, so a
    // stored place reads back unchanged.
    if (!m_bPlaced || !AppSettings.SavePos || isMinimized() || isMaximized()) return;
    WriteRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameX", static_cast<int32_t>(frameGeometry().x()));
    WriteRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameY", static_cast<int32_t>(frameGeometry().y()));
}

void CMainFrame::resizeEvent(QResizeEvent* pEvent) {
    QMainWindow::resizeEvent(pEvent);
    // The client size is stored, which is what PlaceWindow passes to resize().
    if (!m_bPlaced || !AppSettings.SavePos || isMinimized() || isMaximized()) return;
    WriteRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameW", static_cast<int32_t>(width()));
    WriteRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameH", static_cast<int32_t>(height()));
}

void CMainFrame::changeEvent(QEvent* pEvent) {
    QMainWindow::changeEvent(pEvent);
    if (pEvent->type() != QEvent::WindowStateChange) return;
    if (isMinimized()) {
        // Minimising hides the window to the tray only when SysTray is set.
        if (AppSettings.SysTray) ShowTrayIcon();
        return;
    }
    // Restored or maximised: a progress window hidden for the minimised
    // main window is shown again.
    if (CProgressDlg::Active && CProgressDlg::Active->isHidden()) CProgressDlg::Active->show();
}

void CMainFrame::ShowTrayIcon() {
    // Where the desktop has no notification area, the window stays a normal
    // minimised window: hiding it would leave no way back.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!m_pTray) {
        // The tray icon and its menu are built on the first minimise and reused afterwards.
        m_pTray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
        m_pTray->setToolTip(windowTitle().left(127));
        m_pTrayMenu = new QMenu(this);
        QAction* pStart = m_pTrayMenu->addAction(Tr("Запуск обмена"));
        QAction* pStop = m_pTrayMenu->addAction(Tr("Останов обмена"));
        // The exchange commands appear in the tray menu but are disabled, as they are in
        // UpdateCommands.
        pStart->setEnabled(false);
        pStop->setEnabled(false);
        m_pTrayMenu->addSeparator();
        // Параметры goes through OnOptions, which does nothing during a run.
        connect(m_pTrayMenu->addAction(TrIn("tray", "Параметры")), &QAction::triggered, this, [this] { OnOptions(); });
        m_pTrayMenu->addSeparator();
        // Выход closes the main window, so it goes through closeEvent like any other close.
        connect(m_pTrayMenu->addAction(Tr("Выход")), &QAction::triggered, this, [this] { close(); });
        m_pTray->setContextMenu(m_pTrayMenu);
        connect(m_pTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            // Only a double click restores the window; other activations are ignored.
            if (r == QSystemTrayIcon::DoubleClick) RestoreFromTray();
        });
    }
    m_pTray->show();
    hide();
}

void CMainFrame::RestoreFromTray() {
    if (m_pTray) m_pTray->hide();
    // showNormal also leaves the minimised state the window was hidden in.
    showNormal();
    raise();
    activateWindow();
}

void CMainFrame::ArrangeIcons() {
    // Minimised child windows in a row along the bottom of the client area.
    int x = 0;
    for (QMdiSubWindow* pSub : m_pMdi->subWindowList()) {
        if (!pSub->isMinimized()) continue;
        // Each minimised window sits on the viewport's bottom edge, placed left to right by its
        // own width; windows that are not minimised keep their place.
        pSub->move(x, m_pMdi->viewport()->height() - pSub->height());
        x += pSub->width();
    }
}

void CMainFrame::closeEvent(QCloseEvent* pEvent) {
    if (IsRunning()) {
        // Closing stops a run only when the person says so: the statement in
        // hand is cancelled, and the window closes once the run has ended.
        pEvent->ignore();
        // A second close while the question is open is ignored.
        if (m_bAskingStop) return;
        m_bAskingStop = true;
        CQtRunUi* pRunUi = m_pRunUi;
        if (pRunUi) pRunUi->SetAsking(true);
        const bool bStop = ShowMessageBox(this, IRunUi::Icon::Question, Tr("Колдар"), Tr("Прервать процесс?"),
                                          IRunUi::Buttons::YesNo, IRunUi::Answer::No) == IRunUi::Answer::Yes;
        m_bAskingStop = false;
        // The run waits before its next row while the question is open. Its
        // interface stays valid: RunEntry, which owns it, returns only after
        // this question has closed.
        if (bStop && pRunUi) pRunUi->RequestStop();
        if (pRunUi) pRunUi->SetAsking(false);
        // On No the close is dropped; on Yes it is remembered, and RunEntry repeats it once the
        // run has ended.
        if (!bStop || !IsRunning()) return;
        m_bCloseAfterRun = true;
        return;
    }
    // Text documents are offered for saving.
    for (QMdiSubWindow* pSub : m_pMdi->subWindowList())
        if (dynamic_cast<CPadView*>(pSub->widget())) pSub->close();
    for (QMdiSubWindow* pSub : m_pMdi->subWindowList()) {
        if (dynamic_cast<CPadView*>(pSub->widget()) && pSub->isVisible()) {
            pEvent->ignore();
            return;
        }
    }
    // The profile list and cards go without a question: what a card has not
    // saved is lost.
    for (QMdiSubWindow* pSub : m_pMdi->subWindowList()) {
        if (auto* pView = dynamic_cast<IProfileView*>(pSub->widget())) {
            pView->Discard();
            // The view is told to Discard first, so its own close handling skips the question, and
            // the sub-window is deleted at once.
            delete pSub;
        }
    }
    // The toolbar layouts are saved on every accepted close, after the profile windows are gone.
    SaveToolbarLayout(m_pMainBar, 1);
    SaveToolbarLayout(m_pPplBar, 2);
    QMainWindow::closeEvent(pEvent);
}

}  // namespace koldar
