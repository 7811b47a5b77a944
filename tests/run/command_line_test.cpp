#include <gtest/gtest.h>

#include "run/command_line.h"
#include "values/codepage.h"

namespace koldar {
namespace {

TEST(RunCommandLine, Switches) {
    struct Case {
        const char* szLine;
        bool bNoMessages, bRunFile;
        const char* szPath;
        const char* szParams;
    } cases[] = {
        {"", false, false, "", ""},
        {"-v", true, false, "", ""},
        {"-f /p/a.ppl", false, true, "/p/a.ppl", ""},
        {"-f   /p/a.ppl -v", true, true, "/p/a.ppl", ""},
        {"-f /p/my file.ppl", false, true, "/p/my", ""},  // a path ends at a blank
        {"-f/p/a.ppl", false, true, "/p/a.ppl", ""},      // the first character is kept
        {"-f", false, true, "", ""},
        {"-f x.ppl -p [a=1, b=x y]", false, true, "x.ppl", "a=1, b=x y"},
        {"-p[a=1] -f x.ppl", false, true, "x.ppl", "a=1"},
        {"-p a=1 -f x.ppl", false, true, "x.ppl", ""},  // no bracket, no assignments
        {"-f x.ppl -p [a=1", false, true, "x.ppl", "a=1"},
        // Hyphens inside a path are no switches.
        {"-f /tmp/koldar-vk1/p.ppl", false, true, "/tmp/koldar-vk1/p.ppl", ""},
        {"-f /srv/my-project/x-files.ppl", false, true, "/srv/my-project/x-files.ppl", ""},
        {"-f /a/b-p[x]/c.ppl -v", true, true, "/a/b-p[x]/c.ppl", ""},
    };
    for (const Case& c : cases) {
        RunCommandLine cl = ParseRunCommandLine(c.szLine);
        EXPECT_EQ(cl.bNoMessages, c.bNoMessages) << c.szLine;
        EXPECT_EQ(cl.bRunFile, c.bRunFile) << c.szLine;
        EXPECT_EQ(cl.strPath, c.szPath) << c.szLine;
        EXPECT_EQ(cl.strParameters, c.szParams) << c.szLine;
    }
    const char* argv[] = {"koldar-run", "-f", "x.ppl", "-p", "[a=1,", "b=2]"};
    EXPECT_EQ(JoinCommandLine(6, argv), "-f x.ppl -p [a=1, b=2]");
}

std::vector<_FLD_INFO> Params(std::initializer_list<std::pair<std::string, std::string>> list) {
    std::vector<_FLD_INFO> v;
    for (const auto& [code, value] : list) {
        _FLD_INFO f;
        f.strCode = code;
        f.strValue = value;
        v.push_back(f);
    }
    return v;
}

TEST(RunCommandLine, Assignments) {
    struct Case {
        const char* szAssign;
        std::vector<std::string> values;  // of parameters a, b, ba (defaults d1 d2 d3)
    } cases[] = {
        {"", {"d1", "d2", "d3"}},           {"a=1, b=x y", {"1", "x", "d3"}},
        {"ba=7 a=5", {"5", "d2", "7"}},      // «a=» inside «ba=7» is not a's assignment
        {"A=Mixed", {"Mixed", "d2", "d3"}},  // code without case, value with it
        {"a=1 a=2", {"1", "d2", "d3"}},      // the first occurrence counts
        {"a=\tb=3", {"", "3", "d3"}},        // an empty value is a value
        {"zz=1,b=2", {"d1", "2", "d3"}},     // unknown codes are ignored
    };
    for (const Case& c : cases) {
        auto params = Params({{"a", "d1"}, {"b", "d2"}, {"ba", "d3"}});
        ApplyParameterAssignments(params, c.szAssign);
        for (size_t i = 0; i < params.size(); ++i)
            EXPECT_EQ(params[i].strValue, c.values[i]) << "«" << c.szAssign << "» parameter " << i;
    }
    // Cyrillic codes match without regard to case as well.
    auto params = Params({{W1251("дата"), "d"}});
    ApplyParameterAssignments(params, W1251("ДАТА=01.01.2012"));
    EXPECT_EQ(params[0].strValue, "01.01.2012");
}

}  // namespace
}  // namespace koldar
