// The logic of the start dialog, without any window: how the parameter
// values are normalised and defaulted when the dialog opens, which values an
// edit may leave in a cell, which check marks the job lines get, and what OK
// demands before it writes the results back. The console runner, the test
// interface and the Qt dialog all go through these functions.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "profile/model.h"

namespace koldar {

// The contents of the dialog's two controls: one grid value per parameter
// and one line per job.
struct StartDialogState {
    std::vector<std::string> arrValues;  // "Значение" column, one per parameter
    std::vector<int> arrChecked;         // check mark of each job line (0/1)
    std::vector<int> arrEnabled;         // 0: the job failed preparation, line disabled
};

// True when `strValue` may stand in a cell of a parameter of SQL type
// `nType`: numbers (2, 4) must be empty or start with one of "-1234567890.",
// dates and times (9, 10, 11 and their ODBC 3 codes) must read as a date, a
// time or a date with time; everything else is always valid.
bool IsValidStartValue(int nType, std::string_view strValue);

// The text a parameter of type `nType` gets when its value is empty or
// invalid on opening: "0" for numbers, today's date / the time / both at
// `now`, empty for any other type.
std::string DefaultStartValue(int nType, const std::tm& now);

// The opening step for one value: numbers (2, 4) lose blanks and commas and
// are cut at the first character that cannot belong to a number; an invalid
// value is emptied; an empty value takes the default of its type.
std::string NormaliseStartValue(int nType, std::string_view strValue, const std::tm& now);

// Applies NormaliseStartValue to every parameter's strValue, in place.
void NormaliseStartValues(std::vector<_FLD_INFO>& params, const std::tm& now);
void NormaliseStartValues(std::vector<_FLD_INFO>& params);  // at the local time now

// The opening state of the controls for already normalised parameters: the
// grid shows their values; a prepared job's line carries its bRun, a job
// that failed preparation is unchecked and disabled.
StartDialogState OpenStartDialog(const std::vector<_FLD_INFO>& params, const std::vector<_KOLDAR_INFO>& jobs);

// "Отметить все" (true) and "Снять отмет." (false): enabled lines only.
void SetAllJobLines(StartDialogState& state, bool bCheck);

// The OK check: index of the first parameter whose cell is empty while its
// type is known (nType != 0), or -1 when OK may close the dialog.
int FindMissingStartValue(const std::vector<_FLD_INFO>& params, const StartDialogState& state);

// What OK writes back once FindMissingStartValue gave -1: every value into
// strValue, every check mark into bRun (a disabled line always gives 0).
void ApplyStartDialog(const StartDialogState& state, std::vector<_FLD_INFO>& params, std::vector<_KOLDAR_INFO>& jobs);

// Texts of the dialog's boxes (Windows-1251).
std::string StartMissingValueText();      // "Введите значение!"
std::string StartMissingValueCaption();   // "Параметры"
std::string StartInvalidValueText();      // error 91 with an empty insertion
std::string StartDialogDefaultCaption();  // "Передача данных"

// Local time of the moment, for the defaults.
std::tm LocalNow();

}  // namespace koldar
