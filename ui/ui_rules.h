// The rules of the desktop windows that need no window: which profile the
// selection dialog preselects, how the options dialog finds its list items
// and decides that the language changed, and how the page set-up rounds the
// margins. Tests call them directly; the windows call nothing else for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/profile_list.h"

namespace koldar {

// Filters of the profile selection dialog.
inline constexpr int kFilterAll = -1;

// Indexes (in `list`) of the entries the selection dialog lists for
// `nFilter`: every entry for kFilterAll, else the entries of that type.
std::vector<int> ProfilesForFilter(const std::vector<_PPL>& list, int nFilter);

// The entry the selection dialog selects when it opens: for import profiles
// the last listed entry whose file name is `strPplImp` (letter case counts),
// for export profiles the same with `strPplExp`; otherwise, and when nothing
// matches, the first listed entry. -1 when the list shows nothing.
int PreselectProfile(const std::vector<_PPL>& list, int nFilter, std::string_view strPplImp,
                     std::string_view strPplExp);

// Index of the first item that begins with `strPrefix` apart from letter
// case, or -1. An empty prefix selects nothing (an unset option must not
// pick the first profile of the list by itself).
int FirstItemStartingWith(const std::vector<std::string>& arrItems, std::string_view strPrefix);

// Whether a LangID selects the English resource set ("ENU" in any case).
bool IsEnglishLanguage(std::string_view strLangId);
// Whether the options dialog changed the language (compared apart from case).
bool LanguageChanged(std::string_view strBefore, std::string_view strAfter);

// Where the main window opens when no place of its own is stored (SavePos
// off, or nothing stored yet): two thirds of the screen's free area in
// each direction, at least 800 by 600 where the screen has room, centred.
// Rectangles as left, top, width, height.
struct _WINDOW_RECT {
    int x = 0, y = 0, w = 0, h = 0;
};
_WINDOW_RECT FirstStartRect(const _WINDOW_RECT& rcAvailable);

// Page set-up: the margins are kept in twips; the dialog shows them in
// thousandths of an inch (U.S. measurement) or hundredths of a millimetre.
// Values are brought to the nearest multiple of 10, halves away from zero.
int RoundToTen(int nValue);
int TwipsToPageUnit(int nTwips, bool bUsUnits);
int PageUnitToTwips(int nValue, bool bUsUnits);

}  // namespace koldar
