/*
 * Turns plain numbers into progress texts. ProgressPercent gives the integer percent that
 * PercentText and ProgressOwnerTitle wrap, and ProgressPaceText builds the pace line from rows and
 * milliseconds, using DurationText for its times.
 */
#include "runio/progress_text.h"

#include <cstdio>

#include "values/codepage.h"

namespace koldar {

int ProgressPercent(int nLow, int nHigh, int nPos) {
    if (nHigh <= nLow) return 0;
    // 64-bit arithmetic keeps the product by 100 from overflowing; for example, low 0, high 3, pos
    // 2 gives 200 / 3 = 66.
    return static_cast<int>((static_cast<long long>(nPos) - nLow) * 100 / (static_cast<long long>(nHigh) - nLow));
}

std::string PercentText(int nPercent) { return std::to_string(nPercent) + " %"; }

std::string ProgressOwnerTitle(int nPercent, const std::string& strCaption) {
    return PercentText(nPercent) + " - " + strCaption;
}

namespace {

// "m:ss", or "h:mm:ss" from an hour on.
std::string DurationText(long long nSeconds) {
    char sz[32];
    // For example, 3725 seconds give "1:02:05" and 65 give "1:05".
    if (nSeconds >= 3600)
        std::snprintf(sz, sizeof sz, "%lld:%02lld:%02lld", nSeconds / 3600, nSeconds / 60 % 60, nSeconds % 60);
    else std::snprintf(sz, sizeof sz, "%lld:%02lld", nSeconds / 60, nSeconds % 60);
    return sz;
}

}  // namespace

std::string ProgressPaceText(long long nRows, long long nTotal, long long nElapsedMs) {
    // Under one second nothing is shown, which also keeps nElapsedMs off zero in the divisions
    // below.
    if (nElapsedMs < 1000 || nRows < 0) return {};
    const long long nPerSecond = nRows * 1000 / nElapsedMs;
    std::string strText = "Прошло " + DurationText(nElapsedMs / 1000);
    if (nTotal > nRows && nRows > 0) {
        // The rows left at the pace so far, rounded up to the second.
        const long long nLeftMs = (nTotal - nRows) * nElapsedMs / nRows;
        strText += ", осталось около " + DurationText((nLeftMs + 999) / 1000);
    }
    return strText + ", строк в секунду: " + std::to_string(nPerSecond);
}

std::string AbortQuestionText() { return std::string("Прервать процесс?"); }

}  // namespace koldar
