// Dates and times as text: the display forms of values ("05.03.2011",
// "14:07", "05.03.2011 14:07") and the parser of date and time texts typed by
// users, written in profiles or returned by data sources.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace koldar {

// The checks made before a date or time is written as text: year 1900 or
// later, month 1..12, day 1..31, hour at most 23, minute and second at most 59.
bool IsValidDate(const DATE_STRUCT& date);
bool IsValidTime(const TIME_STRUCT& time);
bool IsValidTimestamp(const TIMESTAMP_STRUCT& ts);

// Whether a date and time read from a data source exists: year 1 to 9999, a
// day the month has, a valid time and a fraction below one second.
bool IsCalendarTimestamp(const TIMESTAMP_STRUCT& ts);

// "dd.mm.yyyy", "hh:mm", "dd.mm.yyyy hh:mm" appended to the text.
void AppendDateText(std::string& strOut, int nYear, int nMonth, int nDay);
void AppendTimeText(std::string& strOut, int nHour, int nMinute);
// ":ss" and, when there is one, ".fffffffff" without trailing zeros, after
// "hh:mm" of a time written into a text: nothing when both are zero, so that
// a time on the minute keeps its short form and no second is lost.
void AppendSecondsText(std::string& strOut, int nSecond, unsigned nFraction);

// What a text must hold for the receiver it is parsed for.
enum class DateTextKind {
    Date,      // a date; a time after it is allowed and ignored
    Time,      // a time; a date before it is allowed and ignored
    DateTime,  // a date, optionally followed by a time (00:00:00 without one)
};

// Parses a date and time text. Dates: day.month.year or day/month/year with a
// four-digit year, or year-month-day (ISO). Times: hour:minute, optionally
// :second and a fraction (kept, to the billionth). Date and time are separated by blanks or
// "T". Blanks around the text are allowed. The date must exist in the
// calendar (year 1..9999) and the time must be valid. On success `ts` holds
// the fields of the kind asked for (the date of Date, the time of Time, both
// of DateTime with its fraction; the rest zero); on failure it is unchanged.
bool ParseDateTimeText(const char* szText, DateTextKind kind, TIMESTAMP_STRUCT& ts);

}  // namespace koldar
