// Runs of the entries of the profile list, started the way the menu
// commands "&Импорт...", "&Экспорт..." and "&Колдар..." start them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/profile_list.h"
#include "config/settings.h"
#include "run/run_driver.h"

namespace koldar {

// The name of a profile type: "Передача", "Импорт", "Экспорт" (Windows-1251);
// another stored number as its decimal text.
std::string PplTypeName(int32_t nType);

// The run of an entry: the profile file in DirPpl, the entry's name as the
// title, its type as the kind (an import run writes the message file), no
// parameter assignments.
RunRequest ListEntryRequest(const _APP_SETTINGS& settings, const _PPL& entry, bool bInteractive);

// The entry of type `nType` that `strName` names: the first whose name
// equals it apart from letter case, else the first whose file name does.
// Null when there is none, with the message (Windows-1251) in `strError`:
// no entry of that name at all, or one of another type only.
const _PPL* FindListEntry(const CProfileList& list, std::string_view strName, int32_t nType, std::string& strError);

}  // namespace koldar
