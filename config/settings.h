// The program's options: the process-wide record `AppSettings`, loaded once
// at start-up from the options key of the machine-wide store and written back
// as a whole when the options dialog is confirmed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koldar {

// Keys of the program below HKEY_LOCAL_MACHINE.
inline constexpr const char* kOptionsKey = "Software\\Koldar\\3.3\\Config\\options";
inline constexpr const char* kProfileListKey = "Software\\Koldar\\3.3\\Config\\pipeline";
inline constexpr const char* kWindowKey = "Software\\Koldar\\3.3\\Settings";

// Per-user key of the toolbar layouts ("Software\Колдар\Settings", Windows-1251)
// and the value name of toolbar number `nToolbar` (1 main, 2 profile).
std::string ToolbarKey();
std::string ToolbarValueName(int nToolbar);

// One member per option, named like its value in the store. Until
// LoadSettings runs, texts are empty and switches 0.
struct _APP_SETTINGS {
    std::string DirPpl, DirLog, DirMsg, FileLog, FileMsg, PplImp, PplExp;
    uint32_t UseImp = 0, UseExp = 0;
    std::string LangID;
    uint32_t SplashW = 0, Minimize = 0, SysTray = 0, SavePos = 0, SaveMDI = 0, MaxiMDI = 0;
    uint32_t DefType = 0, AutoExc = 0, DelFile = 0, WriteOpr = 0, WriteMsg = 0, ShowErr = 0;
    uint32_t TraceOpr = 0, TraceCmd = 0, TraceSel = 0;
    uint32_t Depart = 0, ExcTime = 0, IntTime = 0;
    std::string FileImp, FileExp, FileEmp, DirPut, DirGet, NameArc;
    // Rows a job writes and looks up together in one transaction where its
    // rows do not depend on each other; 1 carries every row on its own.
    uint32_t BatchRows = 0;
    // The most bytes of values a batch holds (KB): a batch closes at
    // BatchRows rows or at this size, whichever comes first; a row larger
    // than it is written on its own.
    uint32_t BatchKB = 0;
    // 1 (the default): REPLACE and FULL in batches may judge unchanged rows
    // by a view of the destination read at the start of the job; 0: every
    // row is looked up when its turn comes.
    uint32_t Snapshot = 0;
    // 1: the protocol and the message file are written in UTF-8; 0 (the
    // default): in Windows-1251, a character it lacks written as "<U+00E9>".
    uint32_t LogUtf8 = 0;
    // Seconds a statement waits for a lock another session holds before it
    // fails (SQLite's busy timeout, PostgreSQL's lock_timeout, MariaDB's
    // innodb_lock_wait_timeout); 0 leaves a server's session with its own
    // setting (the login's or the server's) and makes SQLite wait as long as
    // it takes.
    uint32_t LockWait = 0;
    // 1: a value that a conversion would change on its way (a number
    // rounded to its column's scale, a fraction cut off for an integer, a
    // NULL made the empty value of a NOT NULL column) fails its row; 0 (the
    // default): it is changed, counted and named in the protocol.
    uint32_t StrictValues = 0;
    // 1 (the default): the batches of inserts go by the destination
    // server's own bulk path (PostgreSQL's COPY over libpq, MariaDB's bulk
    // execution over Connector/C, beside the ODBC session) where that
    // session can be made; 0: every row goes over ODBC.
    uint32_t BulkLoad = 0;
    // The CSV files of a run (the dry run's, the failed rows'): 0 (the
    // default) UTF-8 with a byte order mark; 1 Windows-1251, as the protocol.
    uint32_t Csv1251 = 0;
};

// BatchRows when the store has none.
inline constexpr uint32_t kDefaultBatchRows = 5000;
// BatchKB when the store has none: 16 MB.
inline constexpr uint32_t kDefaultBatchKB = 16384;
// LockWait when the store has none.
inline constexpr uint32_t kDefaultLockWait = 0;
// The protocol's file name when FileLog is empty.
inline constexpr const char* kDefaultFileLog = "koldar.log";

// Where the options point, as a run and the editors use them: a folder or
// name that is set as it is, an empty one its default (the user's folders
// of paths.h, kDefaultFileLog). The store keeps the empty texts.
std::string ProfileDir(const _APP_SETTINGS& settings);
std::string LogDir(const _APP_SETTINGS& settings);
std::string MessageDir(const _APP_SETTINGS& settings);
std::string LogFileName(const _APP_SETTINGS& settings);

// One row of the options table: the value name, which member holds it (a
// text or an integer member) and its default when missing.
struct _OPTION_INFO {
    const char* pszName;
    std::string _APP_SETTINGS::*pText;  // null for integer options
    uint32_t _APP_SETTINGS::*pDword;    // null for text options
    const char* pszDefault;             // text options
    uint32_t nDefault;                  // integer options
};

// The options in table order (the order of loading and saving).
const std::vector<_OPTION_INFO>& OptionTable();

// The process-wide options.
extern _APP_SETTINGS AppSettings;

// Reads every option into `settings`, in table order, from one snapshot of
// the options key; missing and unreadable values give the defaults.
void LoadOptions(_APP_SETTINGS& settings);
// Writes every option, in table order, as one atomic change of the store.
// False when the store could not be written (callers do not report it).
bool SaveOptions(const _APP_SETTINGS& settings);

// Start-up: options into AppSettings, then the profile list into ProfileList.
void LoadSettings();
// Options dialog confirmed: AppSettings into the store.
bool SaveSettings();

}  // namespace koldar
