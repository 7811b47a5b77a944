// The command table: parsing and the form the command page writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/commands.h"

namespace koldar {
namespace {

// One expected command: the event code, the event name as the parser writes it, the column (empty
// for fixed events) and the command text.
struct Cmd {
    int nEvent;
    const char* szEvent;
    const char* szField;
    const char* szCommand;
};

// Compares parsed commands with the expected rows in order. ASSERT_EQ on the size returns early,
// so a short result never indexes past its end. Every parsed command must also come back with
// nStatements at 0.
void ExpectCommands(const std::vector<_CMD_INFO>& cmds, const std::vector<Cmd>& expected) {
    ASSERT_EQ(cmds.size(), expected.size());
    for (size_t i = 0; i < cmds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cmds[i].nEvent, expected[i].nEvent);
        EXPECT_EQ(cmds[i].strEvent, expected[i].szEvent);
        EXPECT_EQ(cmds[i].strField, expected[i].szField);
        EXPECT_EQ(cmds[i].strCommand, expected[i].szCommand);
        EXPECT_EQ(cmds[i].nStatements, 0);
    }
}

// The codes these cases pin down are OnStart 1, OnEnd 2, CallBack 4, OnInsert 5, ReDelete 10,
// OnChange 11 and ReChange 12. Fixed events are matched in any case and come back under their
// canonical names; only the first occurrence of each counts, so "OnStart(second)" is dropped.
TEST(Commands, ParsesCommands) {
    struct Case {
        const char* szText;
        std::vector<Cmd> commands;
    };
    const Case cases[] = {
        {"OnStart(delete from t)\r\nOnChange.PRICE(update a set b=1)\r\nOnChange.QTY(update c set d=2)",
         {{1, "OnStart", "", "delete from t"},
          {11, "OnChange", "PRICE", "update a set b=1"},
          {11, "OnChange", "QTY", "update c set d=2"}}},
        {"OnChange.PRICE(x)", {{11, "OnChange", "PRICE", "x"}}},
        // Fixed events come in code order, whatever the order of the text.
        {"ReDelete(r) onend( e ) ONSTART(s) CallBack(f(1)) OnStart(second)",
         {{1, "OnStart", "", "s"}, {2, "OnEnd", "", "e"}, {4, "CallBack", "", "f(1)"}, {10, "ReDelete", "", "r"}}},
        // The second command on the same column gets the text of the first.
        {"OnChange.A(one)\nOnChange.A(two)", {{11, "OnChange", "A", "one"}, {11, "OnChange", "A", "one"}}},
        {"ReChange.B(x)\nOnChange.C(y)\nOnInsert(i)",
         {{5, "OnInsert", "", "i"}, {11, "OnChange", "C", "y"}, {12, "ReChange", "B", "x"}}},
        // Only exact case marks a change event; a fixed event without ")" is not found.
        {"onchange.A(x) OnDelete(never", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szText);
        // The vector starts with two entries, so each expected list also checks that parsing
        // replaces the contents rather than appending.
        std::vector<_CMD_INFO> cmds(2);
        ASSERT_TRUE(ParseCommands(c.szText, cmds));
        ExpectCommands(cmds, c.commands);
    }
}

// Each text below makes ParseCommands return false.
TEST(Commands, BrokenChangeCommandsFail) {
    const char* cases[] = {
        "OnStart(s) OnChange.A",  // no "("
        "OnChange.A(unbalanced",  // no balancing ")"
        "OnChange.A (x)",         // the column is trimmed, "OnChange.A(" is not in the text
    };
    for (const char* szText : cases) {
        SCOPED_TRACE(szText);
        std::vector<_CMD_INFO> cmds;
        EXPECT_FALSE(ParseCommands(szText, cmds));
    }
}

TEST(Commands, ComposeOrdersEvents) {
    // Only the event code, column and command are filled; the event name is left to
    // ComposeCommands.
    auto cmd = [](int nEvent, const char* szField, const char* szCommand) {
        _CMD_INFO c;
        c.nEvent = nEvent;
        c.strField = szField;
        c.strCommand = szCommand;
        return c;
    };
    const std::vector<_CMD_INFO> rows = {
        cmd(EVENT_RECHANGE, "R", "r1"),  cmd(EVENT_ONEND, "", "end"),        cmd(EVENT_ONCHANGE, "B", "b"),
        cmd(EVENT_ONSTART, "", "start"), cmd(EVENT_ONEND, "", "second end"), cmd(EVENT_ONCHANGE, "A", "a"),
    };
    // Fixed events are written in code order, and the second OnEnd is dropped. Change events keep
    // their input order, with ReChange last. Lines are joined by CRLF with no break after the last
    // one.
    const std::string text = ComposeCommands(rows);
    EXPECT_EQ(text, "OnStart(start)\r\nOnEnd(end)\r\nOnChange.B(b)\r\nOnChange.A(a)\r\nReChange.R(r1)");
    EXPECT_EQ(ComposeCommands({}), "");

    // The composed text must parse back into the same rows.
    std::vector<_CMD_INFO> back;
    ASSERT_TRUE(ParseCommands(text, back));
    ExpectCommands(back, {{1, "OnStart", "", "start"},
                          {2, "OnEnd", "", "end"},
                          {11, "OnChange", "B", "b"},
                          {11, "OnChange", "A", "a"},
                          {12, "ReChange", "R", "r1"}});
}

}  // namespace
}  // namespace koldar
