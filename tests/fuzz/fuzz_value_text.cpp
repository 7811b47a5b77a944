// libFuzzer target: texts converted into DATE, TIME, TIMESTAMP and wide
// decimal values, and those values converted back into text. Checked:
//  - a receiver takes the text exactly when the parser does, holds a value
//    of the calendar then, and is left as it was (NULL included) otherwise;
//  - a date, time or timestamp converted into a (too short) text value and
//    that text converted back gives the same value, fraction included; only
//    dates before 1900 have no text; the display text reads back as the
//    date, hour and minute; the date and time receivers agree with the
//    timestamp's parts;
//  - a decimal receiver takes the plain form of the number exactly when the
//    whole text is one number, whatever its width, and is left as it was
//    otherwise; its text converts back into an equal decimal; through a
//    double and a wide decimal the double comes back equal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "values/data_value.h"
#include "values/date_text.h"
#include "values/number_text.h"

namespace {
using namespace koldar;

bool Same(const TIMESTAMP_STRUCT& a, const TIMESTAMP_STRUCT& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.fraction == b.fraction;
}

// A fixed text column narrower than any date: the text has to grow.
CDataValue NarrowText() {
    CDataValue text;
    text.PrepareForSqlType(SQL_VARCHAR, 4, true);
    return text;
}

// The value converted into a text and back into a value like `like`.
void CheckTextRoundTrip(const CDataValue& value, const CDataValue& like, bool bHasText) {
    CDataValue text = NarrowText();
    if ((text.Convert(value) == 1) != bHasText) std::abort();
    if (!bHasText) return;
    CDataValue back = like;
    if (back.Convert(text) != 1 || !back.IsEqual(value)) std::abort();
}

// The display text of a value reads back as its fields down to the minute.
void CheckDisplay(const CDataValue& value, DateTextKind kind, TIMESTAMP_STRUCT expected, bool bShown) {
    const std::string str = value.ToText();
    if (str.empty() == bShown) std::abort();
    if (!bShown) return;
    expected.second = 0;
    expected.fraction = 0;
    TIMESTAMP_STRUCT ts{};
    if (!ParseDateTimeText(str.c_str(), kind, ts) || !Same(ts, expected)) std::abort();
}

void CheckDates(const char* szText) {
    const TIMESTAMP_STRUCT kStamp{1999, 12, 31, 23, 59, 58, 123000000};
    CDataValue stamp, date, time;
    stamp.SetTimestamp(kStamp);
    date.SetDate(DATE_STRUCT{1999, 12, 31});
    time.SetTime(TIME_STRUCT{23, 59, 58});
    time.timeFraction = 7;
    const CDataValue stampBefore = stamp, dateBefore = date, timeBefore = time;

    TIMESTAMP_STRUCT tsStamp{}, tsDate{}, tsTime{};
    const bool bStamp = stamp.ConvertFromText(szText) == 1;
    const bool bDate = date.ConvertFromText(szText) == 1;
    const bool bTime = time.ConvertFromText(szText) == 1;
    if (bStamp != ParseDateTimeText(szText, DateTextKind::DateTime, tsStamp) ||
        bDate != ParseDateTimeText(szText, DateTextKind::Date, tsDate) ||
        bTime != ParseDateTimeText(szText, DateTextKind::Time, tsTime))
        std::abort();
    if ((!bStamp && !stamp.IsEqual(stampBefore)) || (!bDate && !date.IsEqual(dateBefore)) ||
        (!bTime && !time.IsEqual(timeBefore)))
        std::abort();

    // A NULL receiver is a value after a conversion, and stays NULL after a refused one.
    CDataValue null = stampBefore;
    null.SetNull();
    if ((null.ConvertFromText(szText) == 1) != bStamp || null.IsNull() == bStamp) std::abort();

    if (bStamp) {
        const TIMESTAMP_STRUCT& ts = stamp.timestamp;
        if (!Same(ts, tsStamp) || !IsCalendarTimestamp(ts)) std::abort();
        CheckTextRoundTrip(stamp, stampBefore, ts.year >= 1900);
        CheckDisplay(stamp, DateTextKind::DateTime, ts, ts.year >= 1900);
        // The date and time receivers take the timestamp's parts.
        CDataValue part = dateBefore;
        if (part.Convert(stamp) != 1 || !part.IsEqual(date)) std::abort();
        part = timeBefore;
        if (bTime && (part.Convert(stamp) != 1 || !part.IsEqual(time))) std::abort();
    }
    if (bDate) {
        const DATE_STRUCT& d = date.date;
        if (!IsCalendarTimestamp(TIMESTAMP_STRUCT{d.year, d.month, d.day, 0, 0, 0, 0})) std::abort();
        CheckTextRoundTrip(date, dateBefore, d.year >= 1900);
        CheckDisplay(date, DateTextKind::Date, TIMESTAMP_STRUCT{d.year, d.month, d.day, 0, 0, 0, 0}, d.year >= 1900);
    }
    if (bTime) {
        const TIMESTAMP_STRUCT ts{1, 1, 1, time.time.hour, time.time.minute, time.time.second, time.timeFraction};
        if (!IsCalendarTimestamp(ts) || time.timeFraction != tsTime.fraction) std::abort();
        CheckTextRoundTrip(time, timeBefore, true);
        CheckDisplay(time, DateTextKind::Time, TIMESTAMP_STRUCT{0, 0, 0, ts.hour, ts.minute, 0, 0}, true);
    }
}

void CheckDecimals(const char* szText) {
    // SetDecimal reads the leading number of a text.
    DecimalNumber number;
    const bool bNumber = ParseDecimal(szText, number);
    if (!bNumber) ParseDecimal("0", number);
    // A number of a huge exponent is not carried on through every receiver:
    // megabytes of digits at every run would slow the fuzzer down a
    // hundredfold.
    const size_t nLen = DecimalTextLength(number);
    const bool bShort = nLen <= 4096;
    std::string strPlain;
    if (bShort) {
        strPlain.resize(nLen + 1);
        strPlain.resize(FormatDecimal(number, strPlain.data(), strPlain.size()));
    }

    // A decimal receiver takes a text exactly when all of it is one number
    // (a blank text is 0), whatever its width: it grows, it never cuts, and
    // a refused text leaves it as it was.
    std::string strWhole;
    const bool bWhole = ReadWholeDecimalText(szText, strWhole);
    for (int nPrecision : {16, 38}) {
        CDataValue dec;
        dec.PrepareForSqlType(SQL_DECIMAL, nPrecision, true);
        dec.ConvertFromText("-1.5");
        const std::string strBefore = dec.ToText();
        if ((dec.ConvertFromText(szText) == 1) != bWhole || dec.ToText() != (bWhole ? strWhole : strBefore))
            std::abort();
        if (!bWhole || strWhole.size() > 4096) continue;
        CDataValue text = NarrowText();
        if (text.Convert(dec) != 1 || text.ToText() != strWhole) std::abort();
        CDataValue back;
        back.PrepareForSqlType(SQL_DECIMAL, nPrecision, true);
        if (back.Convert(text) != 1 || !back.IsEqual(dec) || back.ToText() != strWhole) std::abort();
    }

    if (!bShort) return;
    // SetDecimal makes room for any number.
    CDataValue any;
    if ((any.SetDecimal(szText) == 1) != bNumber) std::abort();
    if (!bNumber) return;
    if (!any.IsDecimal() || any.ToText() != strPlain) std::abort();

    // Through a double into a decimal wide enough for every double, and back.
    // A number beyond a double's range is refused, never made an infinity.
    CDataValue dbl;
    dbl.SetDouble(0);
    if (dbl.Convert(any) != 1) {
        if (std::fabs(std::strtod(strPlain.c_str(), nullptr)) < 1.7e308) std::abort();
        return;
    }
    if (!std::isfinite(dbl.doubleValue)) std::abort();
    CDataValue wide;
    wide.PrepareForSqlType(SQL_DECIMAL, 400, true);
    if (wide.Convert(dbl) != 1) std::abort();
    CDataValue dblBack;
    dblBack.SetDouble(1);
    // Equal as numbers: a negative number too small for a double is -0, which a decimal writes as 0.
    if (dblBack.Convert(wide) != 1 || dblBack.doubleValue != dbl.doubleValue) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto szText = std::make_unique<char[]>(size + 1);
    if (size) std::memcpy(szText.get(), data, size);
    CheckDates(szText.get());
    CheckDecimals(szText.get());
    return 0;
}
