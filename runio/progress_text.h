// The texts of a running job's progress that every run interface shows the
// same way: the percentage on the bar, the main window's title while the
// progress window is minimised, and the question of "Прервать".
#pragma once

#include <string>

namespace koldar {

// (nPos - nLow) * 100 / (nHigh - nLow), integer division, in 64 bits; 0 for
// an empty or inverted range.
int ProgressPercent(int nLow, int nHigh, int nPos);

// "42 %": the text drawn on the bar.
std::string PercentText(int nPercent);

// "42 % - Orders": the owner's title while the progress window is minimised.
std::string ProgressOwnerTitle(int nPercent, const std::string& strCaption);

// The pace of a job under its bar, from the rows read so far, the rows in
// all (0: not known) and the milliseconds since its first row:
// "Прошло 1:05, осталось около 2:10, строк в секунду: 1234", without the
// time left where the total or the pace is not known yet; empty before the
// first second.
std::string ProgressPaceText(long long nRows, long long nTotal, long long nElapsedMs);

// "Прервать процесс?" (Windows-1251), the question of the abort button.
std::string AbortQuestionText();

}  // namespace koldar
