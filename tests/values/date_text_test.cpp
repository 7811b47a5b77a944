// The parser of date and time texts.
#include <gtest/gtest.h>

#include "values/date_text.h"

namespace koldar {
namespace {

// One row of the parser table: the text, the kind of value asked for, whether parsing must
// succeed, and the fields it must then give. On failure the expected fields stay zero and are
// never read.
struct Case {
    const char* szText;
    DateTextKind kind;
    bool bOk;
    // Fields in the order year, month, day, hour, minute, second, fraction, where the fraction
    // counts billionths of a second.
    TIMESTAMP_STRUCT expected;
};

// The one-letter aliases keep each row of the table on a single line.
constexpr DateTextKind D = DateTextKind::Date, T = DateTextKind::Time, DT = DateTextKind::DateTime;

// A kind picks fields from a longer text. "2011-03-05 14:07:09" read as a Time gives
// {0,0,0,14,7,9,0}, with the date zeroed. A DateTime text without a clock gives midnight.
const Case kCases[] = {
    // The forms of the display text, with and without seconds.
    {"05.03.2011", D, true, {2011, 3, 5, 0, 0, 0, 0}},
    {"5.3.2011", D, true, {2011, 3, 5, 0, 0, 0, 0}},
    {"05/03/2011", D, true, {2011, 3, 5, 0, 0, 0, 0}},
    {"14:07", T, true, {0, 0, 0, 14, 7, 0, 0}},
    {"14:07:09", T, true, {0, 0, 0, 14, 7, 9, 0}},
    {"9:05", T, true, {0, 0, 0, 9, 5, 0, 0}},
    {"05.03.2011 14:07", DT, true, {2011, 3, 5, 14, 7, 0, 0}},
    {"05.03.2011  14:07:09", DT, true, {2011, 3, 5, 14, 7, 9, 0}},
    {" 05.03.2011 ", DT, true, {2011, 3, 5, 0, 0, 0, 0}},
    // ISO forms of data sources; the fraction is kept to the billionth.
    {"2011-03-05", D, true, {2011, 3, 5, 0, 0, 0, 0}},
    {"2011-03-05 14:07:09", DT, true, {2011, 3, 5, 14, 7, 9, 0}},
    {"2011-03-05T14:07:09", DT, true, {2011, 3, 5, 14, 7, 9, 0}},
    {"2011-03-05 14:07:09.123456", DT, true, {2011, 3, 5, 14, 7, 9, 123456000}},
    {"05.03.2011 14:07:09,5", DT, true, {2011, 3, 5, 14, 7, 9, 500000000}},
    {"2011-03-05 14:07:09.1234567891", DT, true, {2011, 3, 5, 14, 7, 9, 123456789}},
    {"14:07:09.5", T, true, {0, 0, 0, 14, 7, 9, 500000000}},
    {"2011-03-05 14:07:09", T, true, {0, 0, 0, 14, 7, 9, 0}},
    {"2011-03-05 14:07:09", D, true, {2011, 3, 5, 0, 0, 0, 0}},
    // Calendar and clock checks.
    {"29.02.2012", D, true, {2012, 2, 29, 0, 0, 0, 0}},
    {"29.02.2011", D, false, {}},
    {"29.02.1900", D, false, {}},
    {"29.02.2000", D, true, {2000, 2, 29, 0, 0, 0, 0}},
    {"31.04.2011", D, false, {}},
    {"00.01.2011", D, false, {}},
    {"01.13.2011", D, false, {}},
    {"01.01.0000", D, false, {}},
    {"24:00", T, false, {}},
    {"23:60", T, false, {}},
    {"23:59:60", T, false, {}},
    // Shapes that are not dates or times.
    {"", D, false, {}},
    {"   ", DT, false, {}},
    {"05.03.11", D, false, {}},
    {"05.03-2011", D, false, {}},
    {"2011.03.05", D, false, {}},
    {"05.03.2011x", D, false, {}},
    {"05.03.2011 14", DT, false, {}},
    {"14:7", T, false, {}},
    {"05.03.2011", T, false, {}},
    {"14:07", D, false, {}},
    {"14:07", DT, false, {}},
    {"123:07", T, false, {}},
    {"05.03.20111", D, false, {}},
};

TEST(DateText, Parser) {
    for (const Case& c : kCases) {
        // Nonzero sentinels catch two cases: a parser that writes fields while failing, and one
        // that leaves a field unset while succeeding.
        TIMESTAMP_STRUCT ts{1, 2, 3, 4, 5, 6, 7};
        const TIMESTAMP_STRUCT before = ts;
        // The quotes show leading and trailing spaces in the failing text. ASSERT ends the test at
        // the first row whose result differs.
        ASSERT_EQ(ParseDateTimeText(c.szText, c.kind, ts), c.bOk) << '"' << c.szText << '"';
        // A failed parse must leave the timestamp untouched, so it is compared with its earlier
        // value.
        const TIMESTAMP_STRUCT& e = c.bOk ? c.expected : before;
        EXPECT_EQ(ts.year, e.year) << c.szText;
        EXPECT_EQ(ts.month, e.month) << c.szText;
        EXPECT_EQ(ts.day, e.day) << c.szText;
        EXPECT_EQ(ts.hour, e.hour) << c.szText;
        EXPECT_EQ(ts.minute, e.minute) << c.szText;
        EXPECT_EQ(ts.second, e.second) << c.szText;
        EXPECT_EQ(ts.fraction, e.fraction) << c.szText;
    }
}

}  // namespace
}  // namespace koldar
