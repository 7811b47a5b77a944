/*
 * Finds an entry of the profile list by its name or file name, and turns an entry into a
 * RunRequest. PplTypeName supplies the type words that FindListEntry puts into its refusals.
 */
#include "run/list_entry.h"

#include "config/nocase.h"
#include "config/paths.h"
#include "values/codepage.h"

namespace koldar {
namespace {

// Matches an entry by either of its names, whatever its type. FindListEntry uses it only to tell
// an entry of another type from a missing one.
bool Names(const _PPL& entry, std::string_view strName) {
    return EqualNoCase(entry.strPplName, strName) || EqualNoCase(entry.strPplFile, strName);
}

}  // namespace

std::string PplTypeName(int32_t nType) {
    switch (nType) {
        case kPplTransfer: return std::string("Передача");
        case kPplImport: return std::string("Импорт");
        case kPplExport: return std::string("Экспорт");
        default: return std::to_string(nType);
    }
}

RunRequest ListEntryRequest(const _APP_SETTINGS& settings, const _PPL& entry, bool bInteractive) {
    RunRequest req;
    // The stored file name is placed in the profile folder that the settings give.
    req.strPath = PathInDir(ProfileDir(settings), entry.strPplFile);
    req.strTitle = entry.strPplName;
    req.nKind = entry.nPplType;
    req.bInteractive = bInteractive;
    return req;
}

const _PPL* FindListEntry(const CProfileList& list, std::string_view strName, int32_t nType, std::string& strError) {
    // A name wins over a file name: an entry may be called like another's file.
    for (const _PPL& entry : list)
        if (entry.nPplType == nType && EqualNoCase(entry.strPplName, strName)) return &entry;
    for (const _PPL& entry : list)
        if (entry.nPplType == nType && EqualNoCase(entry.strPplFile, strName)) return &entry;
    const std::string strQuoted = std::string("«") + std::string(strName) + std::string("»");
    // Reached only when no entry of the asked type matched, so any entry that Names accepts has
    // another type. The type of the first such entry goes into the message.
    for (const _PPL& entry : list) {
        if (Names(entry, strName)) {
            strError = std::string("Профиль ") + strQuoted + std::string(" в списке профилей имеет тип \"") +
                       PplTypeName(entry.nPplType) + std::string("\", а не \"") + PplTypeName(nType) + "\"";
            return nullptr;
        }
    }
    strError = std::string("Профиль ") + strQuoted + std::string(" не найден в списке профилей");
    return nullptr;
}

}  // namespace koldar
