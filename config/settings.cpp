/*
 * Keeps the program's options in one global settings object and ties each option to a value name
 * in the machine-wide options key through a single table. LoadOptions and SaveOptions both walk
 * that table, so an option added there is read and written with no other change. Loading reads
 * every value from one snapshot of the key. Saving sends all options as one batch, so a save
 * replaces the whole set or none of it. The path helpers fall back to per-user locations when a
 * setting is empty, and LoadSettings also loads the profile list.
 */
#include "config/settings.h"

#include "config/paths.h"
#include "config/profile_list.h"
#include "config/reg_store.h"
#include "values/codepage.h"

namespace koldar {

_APP_SETTINGS AppSettings;

namespace {

using S = _APP_SETTINGS;

// A text entry has only the string member set and a dword entry only the integer member;
// LoadOptions and SaveOptions choose the kind by which member is non-null.
_OPTION_INFO Text(const char* name, std::string S::*member, const char* def = "") {
    return _OPTION_INFO{name, member, nullptr, def, 0};
}
_OPTION_INFO Dword(const char* name, uint32_t S::*member, uint32_t def = 0) {
    return _OPTION_INFO{name, nullptr, member, "", def};
}

}  // namespace

const std::vector<_OPTION_INFO>& OptionTable() {
    // Value names match without regard to case in the store, so two entries differing only in case
    // would read and write the same value.
    static const std::vector<_OPTION_INFO> table = {
        Text("DirPpl", &S::DirPpl),
        Text("DirLog", &S::DirLog),
        Text("DirMsg", &S::DirMsg),
        Text("FileLog", &S::FileLog),
        Text("FileMsg", &S::FileMsg),
        Text("PplImp", &S::PplImp),
        Text("PplExp", &S::PplExp),
        Dword("UseImp", &S::UseImp),
        Dword("UseExp", &S::UseExp),
        Text("LangID", &S::LangID, "ENG"),
        Dword("SplashW", &S::SplashW),
        Dword("Minimize", &S::Minimize),
        Dword("SysTray", &S::SysTray),
        Dword("SavePos", &S::SavePos),
        Dword("SaveMDI", &S::SaveMDI),
        Dword("MaxiMDI", &S::MaxiMDI),
        Dword("DefType", &S::DefType, 1),
        Dword("AutoExc", &S::AutoExc),
        Dword("DelFile", &S::DelFile),
        Dword("WriteOpr", &S::WriteOpr),
        Dword("WriteMsg", &S::WriteMsg),
        Dword("ShowErr", &S::ShowErr, 1),
        Dword("TraceOpr", &S::TraceOpr),
        Dword("TraceCmd", &S::TraceCmd),
        Dword("TraceSel", &S::TraceSel),
        Dword("Depart", &S::Depart),
        Dword("ExcTime", &S::ExcTime),
        Dword("IntTime", &S::IntTime),
        Text("FileImp", &S::FileImp),
        Text("FileExp", &S::FileExp),
        Text("FileEmp", &S::FileEmp),
        Text("DirPut", &S::DirPut),
        Text("DirGet", &S::DirGet),
        Text("NameArc", &S::NameArc),
        Dword("BatchRows", &S::BatchRows, kDefaultBatchRows),
        Dword("LogUtf8", &S::LogUtf8),
        Dword("BatchKB", &S::BatchKB, kDefaultBatchKB),
        Dword("Snapshot", &S::Snapshot, 1),
        Dword("LockWait", &S::LockWait, kDefaultLockWait),
        Dword("StrictValues", &S::StrictValues),
        Dword("BulkLoad", &S::BulkLoad, 1),
        Dword("Csv1251", &S::Csv1251),
    };
    return table;
}

std::string ToolbarKey() { return "Software\\" + std::string("Колдар") + "\\Settings"; }

// For example, toolbar 3 gives "ToolBarEx3".
std::string ToolbarValueName(int nToolbar) { return "ToolBarEx" + std::to_string(nToolbar); }

std::string ProfileDir(const _APP_SETTINGS& settings) {
    return settings.DirPpl.empty() ? UserProfileDir() : settings.DirPpl;
}

std::string LogDir(const _APP_SETTINGS& settings) { return settings.DirLog.empty() ? UserStateDir() : settings.DirLog; }

std::string MessageDir(const _APP_SETTINGS& settings) {
    return settings.DirMsg.empty() ? UserStateDir() : settings.DirMsg;
}

std::string LogFileName(const _APP_SETTINGS& settings) {
    return settings.FileLog.empty() ? std::string(kDefaultFileLog) : settings.FileLog;
}

// When the key or file is missing, Open fails and every option gets its table default, so a
// missing LangID yields "ENG". A text longer than 255 bytes, or a value of the other kind, also
// falls back to the default.
void LoadOptions(_APP_SETTINGS& settings) {
    CRegKey key;
    key.Open(HKEY_LOCAL_MACHINE, kOptionsKey);
    for (const auto& option : OptionTable()) {
        if (option.pText) key.ReadString(option.pszName, settings.*option.pText, std::string(option.pszDefault));
        else key.ReadDword(option.pszName, settings.*option.pDword, option.nDefault);
    }
}

// Every option is written, including those still at their default. False means the file was not
// written, and the store reports only its first such failure.
bool SaveOptions(const _APP_SETTINGS& settings) {
    std::vector<_REG_WRITE> changes;
    for (const auto& option : OptionTable()) {
        _REG_WRITE change;
        change.strKey = kOptionsKey;
        change.strName = option.pszName;
        if (option.pText) {
            change.nOp = _REG_WRITE::SetString;
            change.strText = settings.*option.pText;
        } else {
            change.nOp = _REG_WRITE::SetDword;
            change.nDword = settings.*option.pDword;
        }
        changes.push_back(std::move(change));
    }
    return WriteRegBatch(HKEY_LOCAL_MACHINE, changes);
}

void LoadSettings() {
    LoadOptions(AppSettings);
    ProfileList.Load();
}

// Only the options are saved here; the profile list is not.
bool SaveSettings() { return SaveOptions(AppSettings); }

}  // namespace koldar
