/*
 * Holds the desktop dialogs' rules that need no window: profile filtering and preselection,
 * case-insensitive prefix lookup, comparison of language IDs, the first window rectangle, and the
 * conversion of page margins with rounding to tens. Each function depends only on its arguments.
 */
#include "ui/ui_rules.h"

#include <algorithm>

#include "config/nocase.h"

namespace koldar {

std::vector<int> ProfilesForFilter(const std::vector<_PPL>& list, int nFilter) {
    std::vector<int> arrIndexes;
    for (size_t i = 0; i < list.size(); ++i)
        if (nFilter == kFilterAll || list[i].nPplType == nFilter) arrIndexes.push_back(static_cast<int>(i));
    return arrIndexes;
}

int PreselectProfile(const std::vector<_PPL>& list, int nFilter, std::string_view strPplImp,
                     std::string_view strPplExp) {
    const std::vector<int> arrShown = ProfilesForFilter(list, nFilter);
    if (arrShown.empty()) return -1;
    if (nFilter == kPplImport || nFilter == kPplExport) {
        const std::string_view strFile = nFilter == kPplImport ? strPplImp : strPplExp;
        // Searching from the back picks the last matching entry when a file name appears more than
        // once.
        for (auto it = arrShown.rbegin(); it != arrShown.rend(); ++it)
            if (list[static_cast<size_t>(*it)].strPplFile == strFile) return *it;
    }
    return arrShown.front();
}

int FirstItemStartingWith(const std::vector<std::string>& arrItems, std::string_view strPrefix) {
    if (strPrefix.empty()) return -1;
    // Example: items {"Utf8", "win1251"} and the prefix "WIN" give 1.
    for (size_t i = 0; i < arrItems.size(); ++i)
        if (arrItems[i].size() >= strPrefix.size() &&
            EqualNoCase(std::string_view(arrItems[i]).substr(0, strPrefix.size()), strPrefix))
            return static_cast<int>(i);
    return -1;
}

bool IsEnglishLanguage(std::string_view strLangId) { return EqualNoCase(strLangId, "ENU"); }

bool LanguageChanged(std::string_view strBefore, std::string_view strAfter) {
    return !EqualNoCase(strBefore, strAfter);
}

_WINDOW_RECT FirstStartRect(const _WINDOW_RECT& rcAvailable) {
    _WINDOW_RECT rc;
    // Example: a 1920 x 1040 area at (0, 0) gives 1280 x 693 at (320, 173). A 1000 x 700 area
    // gives 800 x 600, and a 640 x 480 area is used whole.
    rc.w = std::min(rcAvailable.w, std::max(rcAvailable.w * 2 / 3, 800));
    rc.h = std::min(rcAvailable.h, std::max(rcAvailable.h * 2 / 3, 600));
    rc.x = rcAvailable.x + (rcAvailable.w - rc.w) / 2;
    rc.y = rcAvailable.y + (rcAvailable.h - rc.h) / 2;
    return rc;
}

int RoundToTen(int nValue) {
    const int nSign = nValue < 0 ? -1 : 1;
    // Widened to long long so that INT_MIN can be negated. Example: 15 gives 20, -15 gives -20 and
    // 14 gives 10.
    const long long nAbs = nValue < 0 ? -static_cast<long long>(nValue) : nValue;
    return nSign * static_cast<int>((nAbs + 5) / 10 * 10);
}

// Multiply first, then divide (integer division), both ways.
int TwipsToPageUnit(int nTwips, bool bUsUnits) {
    // Example: 1440 twips, one inch, give 1000 in U.S. units and 2540 in metric. 567 twips give
    // 567*2540/1440 = 1000 by integer division, so 1000.
    return RoundToTen(static_cast<int>(static_cast<long long>(nTwips) * (bUsUnits ? 1000 : 2540) / 1440));
}

int PageUnitToTwips(int nValue, bool bUsUnits) {
    // The value is rounded before conversion. Example: 2545 becomes 2550, then 2550*1440/2540 =
    // 1445 twips.
    return static_cast<int>(static_cast<long long>(RoundToTen(nValue)) * 1440 / (bUsUnits ? 1000 : 2540));
}

}  // namespace koldar
