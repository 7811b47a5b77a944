// The rules of the desktop windows that need no window, and the texts the
// console and the desktop share.
#include <gtest/gtest.h>

#include "runio/progress_text.h"
#include "ui/main_frame.h"
#include "ui/startup.h"
#include "ui/ui_rules.h"

namespace koldar {
namespace {

// The pace under the bar: nothing before the first second, no time left
// without a total (or past it), hours from the hour on.
TEST(ProgressText, Pace) {
    struct Case {
        long long nRows, nTotal, nElapsedMs;
        const char* szText;
    } cases[] = {
        {500, 1000, 999, ""},
        {0, 1000, 1000, "Прошло 0:01, строк в секунду: 0"},
        {1000, 0, 2000, "Прошло 0:02, строк в секунду: 500"},
        {1000, 3000, 2000, "Прошло 0:02, осталось около 0:04, строк в секунду: 500"},
        {1000, 1000, 2000, "Прошло 0:02, строк в секунду: 500"},
        {3, 10, 1000, "Прошло 0:01, осталось около 0:03, строк в секунду: 3"},  // 2.33 s left: rounded up
        {1000000, 2000000, 3725000, "Прошло 1:02:05, осталось около 1:02:05, строк в секунду: 268"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressPaceText(c.nRows, c.nTotal, c.nElapsedMs), c.szText) << c.nRows << " " << c.nElapsedMs;
}

TEST(ProgressText, PercentOwnerTitleAndQuestion) {
    EXPECT_EQ(ProgressPercent(0, 100, 42), 42);
    EXPECT_EQ(ProgressPercent(10, 20, 15), 50);
    EXPECT_EQ(ProgressPercent(0, 3, 2), 66);                     // integer division
    EXPECT_EQ(ProgressPercent(5, 5, 5), 0);                      // empty range
    EXPECT_EQ(ProgressPercent(0, 2000000000, 2000000000), 100);  // no overflow
    EXPECT_EQ(PercentText(42), "42 %");
    EXPECT_EQ(ProgressOwnerTitle(42, "Orders"), "42 % - Orders");
    EXPECT_EQ(AbortQuestionText(), "Прервать процесс?");
}

std::vector<_PPL> List() {
    // index: type, file, name
    return {{0, 1, "a.ppl", "A"},      {1, 2, "e.ppl", "E"}, {2, 1, "imp.ppl", "Imp1"},
            {3, 1, "imp.ppl", "Imp2"}, {4, 0, "t.ppl", "T"}, {5, 2, "x.ppl", "X"}};
}

TEST(ProfileSelection, PreselectionRule) {
    struct Case {
        int nFilter;
        const char* szImp;
        const char* szExp;
        int nExpected;
    } cases[] = {
        {kFilterAll, "imp.ppl", "x.ppl", 0},  // all profiles: the first item, whatever the options
        {kPplImport, "imp.ppl", "", 3},       // two entries with PplImp: the later one
        {kPplImport, "IMP.ppl", "", 0},       // letter case counts: no match, the first import entry
        {kPplExport, "", "x.ppl", 5},
        {kPplExport, "", "gone.ppl", 1},  // PplExp names no export entry: the first export entry
        {kPplExport, "", "a.ppl", 1},     // an import file is no export entry
        {7, "", "", -1},                  // a filter nothing matches: nothing to run
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreselectProfile(List(), c.nFilter, c.szImp, c.szExp), c.nExpected)
            << c.nFilter << " " << c.szImp << " " << c.szExp;
    EXPECT_EQ(PreselectProfile({}, kFilterAll, "", ""), -1);
    EXPECT_EQ(ProfilesForFilter(List(), kPplImport), (std::vector<int>{0, 2, 3}));
}

TEST(OptionsRules, ListItemsAndLanguage) {
    const std::vector<std::string> items = {"RUS  Русский", "ENU  Английский (U.S.)"};
    EXPECT_EQ(FirstItemStartingWith(items, "enu"), 1);
    EXPECT_EQ(FirstItemStartingWith(items, "RUS"), 0);
    EXPECT_EQ(FirstItemStartingWith(items, "ENG"), -1);  // the default LangID selects nothing
    EXPECT_EQ(FirstItemStartingWith(items, ""), -1);     // an unset option picks nothing by itself
    EXPECT_EQ(FirstItemStartingWith({"abc.ppl", "ab.ppl"}, "AB.PPL"), 1);

    EXPECT_TRUE(IsEnglishLanguage("enu"));
    EXPECT_TRUE(IsEnglishLanguage("ENU"));
    EXPECT_FALSE(IsEnglishLanguage("ENG"));
    EXPECT_FALSE(LanguageChanged("ENU", "enu"));
    EXPECT_TRUE(LanguageChanged("ENG", "RUS"));
}

TEST(PageSetup, MarginsRoundToTenInTheUsersUnit) {
    EXPECT_EQ(TwipsToPageUnit(1440, true), 1000);   // one inch
    EXPECT_EQ(TwipsToPageUnit(1440, false), 2540);  // 25.4 mm
    EXPECT_EQ(TwipsToPageUnit(1140, true), 790);    // 791.6 -> 791 -> 790
    EXPECT_EQ(TwipsToPageUnit(1140, false), 2010);  // 2010.8 -> 2010
    EXPECT_EQ(RoundToTen(2505), 2510);              // halves away from zero
    EXPECT_EQ(RoundToTen(2504), 2500);
    EXPECT_EQ(RoundToTen(-15), -20);
    EXPECT_EQ(PageUnitToTwips(2505, false), 2510 * 1440 / 2540);
    EXPECT_EQ(PageUnitToTwips(1000, true), 1440);
}

TEST(DesktopCommandLine, ArgumentsAsTheShellGaveThem) {
    DesktopCommandLine cl = ParseDesktopArguments(
        {"-m", "-t", "-f", "/tmp/my profiles/demo.ppl", "-p", "[a=1,", "b=x", "y]", "-v"});
    EXPECT_TRUE(cl.bMinimise);
    EXPECT_TRUE(cl.bTray);
    EXPECT_TRUE(cl.bNoMessages);
    EXPECT_TRUE(cl.bRunFile);
    EXPECT_EQ(cl.strPath, "/tmp/my profiles/demo.ppl");  // a quoted path keeps its blank
    EXPECT_EQ(cl.strParameters, "a=1, b=x y");

    cl = ParseDesktopArguments({"-fdemo.ppl", "-p[d=01.02.2012]"});
    EXPECT_EQ(cl.strPath, "demo.ppl");  // written right after the switch: whole
    EXPECT_EQ(cl.strParameters, "d=01.02.2012");
    EXPECT_FALSE(cl.bMinimise);

    cl = ParseDesktopArguments({"-f", "-v"});
    EXPECT_TRUE(cl.bRunFile);
    EXPECT_TRUE(cl.strPath.empty());  // no file: the run stops with its message
    EXPECT_TRUE(cl.bNoMessages);

    // A switch inside a path is no switch.
    cl = ParseDesktopArguments({"-f", "/data/x-m-t.ppl"});
    EXPECT_FALSE(cl.bMinimise);
    EXPECT_FALSE(cl.bTray);
}

TEST(MainWindow, FirstStartTakesTwoThirdsOfTheScreen) {
    const struct {
        _WINDOW_RECT rcFree, rcWindow;
    } cases[] = {
        {{0, 0, 1920, 1050}, {320, 175, 1280, 700}},   // two thirds, centred
        {{100, 30, 1280, 900}, {313, 180, 853, 600}},  // at least 600 high
        {{0, 0, 640, 480}, {0, 0, 640, 480}},          // never more than the screen
    };
    for (const auto& c : cases) {
        const _WINDOW_RECT r = FirstStartRect(c.rcFree);
        EXPECT_EQ(r.x, c.rcWindow.x);
        EXPECT_EQ(r.y, c.rcWindow.y);
        EXPECT_EQ(r.w, c.rcWindow.w);
        EXPECT_EQ(r.h, c.rcWindow.h);
    }
}

TEST(ToolbarLayout, RoundTripAndDamagedValues) {
    bool bVisible = false;
    int nArea = 0;
    std::string strHidden;
    ASSERT_TRUE(ParseToolbarLayout(FormatToolbarLayout(true, 8, "0100"), bVisible, nArea, strHidden));
    EXPECT_TRUE(bVisible);
    EXPECT_EQ(nArea, 8);
    EXPECT_EQ(strHidden, "0100");
    for (const char* sz : {"", "1", "1,3,0", "x,4,0", "1,4,012", "1,99999999999999,0"})
        EXPECT_FALSE(ParseToolbarLayout(sz, bVisible, nArea, strHidden)) << sz;
}

}  // namespace
}  // namespace koldar
