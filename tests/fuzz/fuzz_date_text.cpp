// libFuzzer target: the date and time parser and the writers of the display
// forms. Whatever the text, an accepted date exists in the calendar and an
// accepted time is a valid clock time; the three receivers agree with each
// other; a refused text leaves the result alone; and what was read, written
// back with its seconds and fraction, reads again as the same fields. The
// first bytes of the input, taken as the fields of a timestamp, check the
// writers on their own: the written text reads back as the same timestamp
// exactly when that timestamp exists in the calendar.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "values/date_text.h"

namespace {
using namespace koldar;

bool Same(const TIMESTAMP_STRUCT& a, const TIMESTAMP_STRUCT& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.fraction == b.fraction;
}

// Parses into a result that holds no possible value before, so that a
// refused text that wrote into it is seen.
bool Parse(const char* szText, DateTextKind kind, TIMESTAMP_STRUCT& ts) {
    const TIMESTAMP_STRUCT kUnset{-7, 99, 99, 99, 99, 99, 4000000000u};
    ts = kUnset;
    const bool bOk = ParseDateTimeText(szText, kind, ts);
    if (!bOk && !Same(ts, kUnset)) std::abort();
    return bOk;
}

// The date and / or the time in the form a value is written into a text.
std::string Write(const TIMESTAMP_STRUCT& ts, bool bDate, bool bTime) {
    std::string str;
    if (bDate) AppendDateText(str, ts.year, ts.month, ts.day);
    if (bDate && bTime) str += ' ';
    if (bTime) {
        AppendTimeText(str, ts.hour, ts.minute);
        AppendSecondsText(str, ts.second, ts.fraction);
    }
    return str;
}

TIMESTAMP_STRUCT DatePart(const TIMESTAMP_STRUCT& ts) { return {ts.year, ts.month, ts.day, 0, 0, 0, 0}; }
TIMESTAMP_STRUCT TimePart(const TIMESTAMP_STRUCT& ts) { return {0, 0, 0, ts.hour, ts.minute, ts.second, ts.fraction}; }
// A time on a day that exists, for the clock checks of IsCalendarTimestamp.
TIMESTAMP_STRUCT OnFirstDay(const TIMESTAMP_STRUCT& ts) {
    return {1, 1, 1, ts.hour, ts.minute, ts.second, ts.fraction};
}

void CheckText(const char* szText) {
    TIMESTAMP_STRUCT date, time, both;
    const bool bDate = Parse(szText, DateTextKind::Date, date);
    const bool bTime = Parse(szText, DateTextKind::Time, time);
    const bool bBoth = Parse(szText, DateTextKind::DateTime, both);

    // A date receiver and a date-and-time receiver both need a date.
    if (bDate != bBoth) std::abort();
    if (bBoth) {
        if (!IsCalendarTimestamp(both)) std::abort();
        if (!Same(date, DatePart(both))) std::abort();
        // A text with a date and a time gives both receivers the same time;
        // one without a time gives midnight.
        if (!Same(TimePart(both), bTime ? time : TIMESTAMP_STRUCT{})) std::abort();
        TIMESTAMP_STRUCT back;
        if (!Parse(Write(both, true, true).c_str(), DateTextKind::DateTime, back) || !Same(back, both)) std::abort();
        if (!Parse(Write(both, true, false).c_str(), DateTextKind::Date, back) || !Same(back, date)) std::abort();
    }
    if (bTime) {
        if (time.year != 0 || time.month != 0 || time.day != 0) std::abort();
        if (!IsCalendarTimestamp(OnFirstDay(time))) std::abort();
        TIMESTAMP_STRUCT back;
        if (!Parse(Write(time, false, true).c_str(), DateTextKind::Time, back) || !Same(back, time)) std::abort();
    }
}

// Fields a little beyond their valid ranges, so that both sides of every
// check come up often; a set bit of `flags` takes the field's raw bits.
TIMESTAMP_STRUCT FieldsFrom(const uint8_t* data) {
    std::uint16_t raw[6];
    std::uint32_t nFraction;
    std::memcpy(raw, data, sizeof raw);
    std::memcpy(&nFraction, data + sizeof raw, sizeof nFraction);
    const uint8_t flags = data[sizeof raw + sizeof nFraction];
    auto field = [&](int i, unsigned nRange) { return ((flags >> i) & 1) ? raw[i] : raw[i] % nRange; };
    TIMESTAMP_STRUCT ts;
    ts.year = static_cast<SQLSMALLINT>((flags & 1) ? raw[0] : static_cast<int>(raw[0] % 10003) - 1);
    ts.month = static_cast<SQLUSMALLINT>(field(1, 14));
    ts.day = static_cast<SQLUSMALLINT>(field(2, 33));
    ts.hour = static_cast<SQLUSMALLINT>(field(3, 26));
    ts.minute = static_cast<SQLUSMALLINT>(field(4, 62));
    ts.second = static_cast<SQLUSMALLINT>(field(5, 62));
    ts.fraction = ((flags >> 6) & 1) ? nFraction : nFraction % 1000000001u;
    return ts;
}

void CheckFields(const TIMESTAMP_STRUCT& ts) {
    TIMESTAMP_STRUCT back;
    bool bBack = Parse(Write(ts, true, true).c_str(), DateTextKind::DateTime, back) && Same(back, ts);
    if (bBack != IsCalendarTimestamp(ts)) std::abort();
    bBack = Parse(Write(ts, true, false).c_str(), DateTextKind::Date, back) && Same(back, DatePart(ts));
    if (bBack != IsCalendarTimestamp(DatePart(ts))) std::abort();
    bBack = Parse(Write(ts, false, true).c_str(), DateTextKind::Time, back) && Same(back, TimePart(ts));
    if (bBack != IsCalendarTimestamp(OnFirstDay(ts))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of exactly the text and its zero: a read past the zero is an
    // overflow that AddressSanitizer reports.
    auto szText = std::make_unique<char[]>(size + 1);
    if (size) std::memcpy(szText.get(), data, size);
    CheckText(szText.get());
    if (size >= 17) CheckFields(FieldsFrom(data));
    return 0;
}
