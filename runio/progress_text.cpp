#include "runio/progress_text.h"

#include "values/codepage.h"

namespace koldar {

int ProgressPercent(int nLow, int nHigh, int nPos) {
    if (nHigh <= nLow) return 0;
    return static_cast<int>((static_cast<long long>(nPos) - nLow) * 100 / (static_cast<long long>(nHigh) - nLow));
}

std::string PercentText(int nPercent) { return std::to_string(nPercent) + " %"; }

std::string ProgressOwnerTitle(int nPercent, const std::string& strCaption) {
    return PercentText(nPercent) + " - " + strCaption;
}

std::string AbortQuestionText() { return std::string("Прервать процесс?"); }

}  // namespace koldar
