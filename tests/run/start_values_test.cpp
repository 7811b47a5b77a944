/*
 * Checks the start-value helpers against a fixed clock: how a typed value is cleaned or replaced
 * by a default, which text is accepted while editing, and how the dialog state carries job check
 * marks and parameter values back into the job and parameter lists. The cases pin exact strings,
 * so a change in formatting or defaults shows up here first.
 */
#include <gtest/gtest.h>

#include "run/start_values.h"

namespace koldar {
namespace {

// Gives a fixed "now" of 5 March 2012, 14:07:09 (tm_mon counts from zero, so 2 is March), which is
// why the date and time defaults below read 05.03.2012 and 14:07.
std::tm FixedNow() {
    std::tm t{};
    t.tm_year = 2012 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}

// One row of the normalisation table: a type code, the typed text, and the exact result expected.
struct NormCase {
    int nType;
    const char* szIn;
    const char* szOut;
};

TEST(StartValues, OpeningNormalisesAndDefaults) {
    // Bad or empty dates and times fall back to the fixed clock, while a bad number becomes "0";
    // for example "32.12.2011" has no 32nd day, so type 9 yields 05.03.2012.
    const NormCase cases[] = {
        {2, "1 2,5", "125"},
        {2, "12abc", "12"},
        {2, "abc", "0"},
        {2, "-3.5", "-3.5"},
        {4, " 1 000 ", "1000"},
        {4, "", "0"},
        {4, "x5", "0"},
        {5, "", "0"},
        {-5, "", "0"},
        {8, "abc", "abc"},  // only NUMERIC and INTEGER are cut
        {9, "31.12.2011", "31.12.2011"},
        {9, "32.12.2011", "05.03.2012"},
        {9, "nonsense", "05.03.2012"},
        {91, "", "05.03.2012"},
        {10, "", "14:07"},
        {10, "25:00", "14:07"},
        {10, "08:30", "08:30"},
        {11, "", "05.03.2012 14:07"},
        {93, "01.02.2003 04:05:06", "01.02.2003 04:05:06"},
        {11, "01.02.2003 xx", "05.03.2012 14:07"},
        {1, "", ""},
        {0, "", ""},
        {12, "free text", "free text"},
    };
    // The streamed message names the failing row's type and input, because a single loop covers
    // every case.
    for (const NormCase& c : cases) {
        EXPECT_EQ(NormaliseStartValue(c.nType, c.szIn, FixedNow()), c.szOut)
            << "type " << c.nType << " value «" << c.szIn << "»";
    }
}

TEST(StartValues, EditCheckByType) {
    // These checks only ask whether the text may stand as typed, so partial input such as "" or
    // "-" passes for the numeric types, while an empty date fails.
    EXPECT_TRUE(IsValidStartValue(2, ""));
    EXPECT_TRUE(IsValidStartValue(2, ".5"));
    EXPECT_TRUE(IsValidStartValue(4, "-"));
    EXPECT_FALSE(IsValidStartValue(4, "a1"));
    EXPECT_FALSE(IsValidStartValue(9, ""));
    EXPECT_TRUE(IsValidStartValue(9, "29.02.2012"));
    // 2012 is a leap year and 2011 is not, so only the first 29 February is accepted.
    EXPECT_FALSE(IsValidStartValue(9, "29.02.2011"));
    EXPECT_TRUE(IsValidStartValue(9, "12:30"));  // a time reads too
    EXPECT_TRUE(IsValidStartValue(11, "1.2.2012 7:05"));
    EXPECT_FALSE(IsValidStartValue(10, "7:61"));
    EXPECT_TRUE(IsValidStartValue(1, "anything"));
}

// Builds parameter rows from (type, value) pairs; all other fields stay as a default-constructed
// _FLD_INFO has them.
std::vector<_FLD_INFO> Params(std::initializer_list<std::pair<int, const char*>> list) {
    std::vector<_FLD_INFO> v;
    for (auto [t, s] : list) {
        _FLD_INFO f;
        f.nType = t;
        f.strValue = s;
        v.push_back(f);
    }
    return v;
}

// Builds job rows from (bPrepared, bRun) pairs.
std::vector<_KOLDAR_INFO> Jobs(std::initializer_list<std::pair<int, int>> preparedRun) {
    std::vector<_KOLDAR_INFO> v;
    for (auto [p, r] : preparedRun) {
        _KOLDAR_INFO j;
        j.bPrepared = p;
        j.bRun = r;
        v.push_back(j);
    }
    return v;
}

TEST(StartValues, JobLinesFollowPreparationAndTheButtonsSkipDisabledLines) {
    auto params = Params({});
    auto jobs = Jobs({{1, 1}, {0, 0}, {1, 0}});
    StartDialogState s = OpenStartDialog(params, jobs);
    EXPECT_EQ(s.arrChecked, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(s.arrEnabled, (std::vector<int>{1, 0, 1}));
    SetAllJobLines(s, true);
    EXPECT_EQ(s.arrChecked, (std::vector<int>{1, 0, 1}));
    SetAllJobLines(s, false);
    EXPECT_EQ(s.arrChecked, (std::vector<int>{0, 0, 0}));

    // A profile without parameters: OK only takes the check marks.
    s.arrChecked = {0, 1, 1};  // a forced mark on a disabled line never runs it
    ASSERT_EQ(FindMissingStartValue(params, s), -1);
    ApplyStartDialog(s, params, jobs);
    EXPECT_EQ(jobs[0].bRun, 0);
    EXPECT_EQ(jobs[1].bRun, 0);
    EXPECT_EQ(jobs[2].bRun, 1);
}

TEST(StartValues, OkNeedsAValueWhereTheTypeIsKnown) {
    auto params = Params({{0, ""}, {1, "x"}, {1, "y"}});
    auto jobs = Jobs({});
    // Opening copies each parameter's value into arrValues, which the test then edits as the
    // dialog would.
    StartDialogState s = OpenStartDialog(params, jobs);
    EXPECT_EQ(FindMissingStartValue(params, s), -1);  // nType 0 may stay empty
    s.arrValues[2] = "";
    // Row 2 has a known type and is empty, so its index is reported; -1 means nothing is missing.
    EXPECT_EQ(FindMissingStartValue(params, s), 2);
    s.arrValues[2] = "z";
    // Once the check passes, apply copies arrValues back into params.
    ApplyStartDialog(s, params, jobs);
    EXPECT_EQ(params[2].strValue, "z");
    EXPECT_EQ(StartMissingValueText(), "Введите значение!");
    EXPECT_EQ(StartInvalidValueText(), "Неверное значение:\n");
}

}  // namespace
}  // namespace koldar
