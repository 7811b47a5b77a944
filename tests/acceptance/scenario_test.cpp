// Every scenario folder, run once with a SQLite destination and once with a
// PostgreSQL destination (the source is SQLite in both): the profile goes
// through the run driver with the scripted run interface and a fixed clock,
// then the destination rows, the protocol file, the message file, the boxes
// shown and the counters are compared with the folder's expectations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <tuple>

#include "config/settings.h"
#include "run/run_driver.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "tests/acceptance/scenario.h"
#include "tests/support/scripted_ui.h"

namespace koldar {
namespace {

using accept::DbKind;
using test::TestDatabase;
using Answer = IRunUi::Answer;

// tm_year counts from 1900 and tm_mon from zero. These fields must agree with kFixedStamp and with
// the message-file name checked in the test.
std::tm FixedClock() {
    std::tm t{};
    t.tm_year = 2012 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}

// Any other word, including a misspelt one, becomes Ok.
Answer ParseAnswer(const std::string& s) {
    if (s == "Yes") return Answer::Yes;
    if (s == "No") return Answer::No;
    if (s == "Cancel") return Answer::Cancel;
    return Answer::Ok;
}

// The options a scenario may set with "set.<Name>=<number>".
uint32_t* SwitchOf(_APP_SETTINGS& s, const std::string& name) {
    // The returned pointer lets SetUp write the override straight into the settings; nullptr for
    // an unknown name makes SetUp fail.
    if (name == "ShowErr") return &s.ShowErr;
    if (name == "WriteOpr") return &s.WriteOpr;
    if (name == "WriteMsg") return &s.WriteMsg;
    if (name == "TraceOpr") return &s.TraceOpr;
    if (name == "TraceCmd") return &s.TraceCmd;
    if (name == "TraceSel") return &s.TraceSel;
    return nullptr;
}

// CR is dropped and LF becomes " / ", so "A\r\nB" gives "A / B" as written in expected_boxes.txt.
std::string BoxLine(const std::string& strText) {
    std::string out;
    for (char c : strText) {
        if (c == '\n') out += " / ";
        else if (c != '\r') out += c;
    }
    return out;
}

// Parameter is the scenario folder name and the destination kind; the source is always SQLite.
class Scenario : public ::testing::TestWithParam<std::tuple<std::string, DbKind>> {
protected:
    std::string strName;
    DbKind kind = DbKind::SQLite;
    std::filesystem::path dir;
    _APP_SETTINGS settings;
    std::unique_ptr<CProtocolFiles> files;
    ScriptedRunUi ui;
    RunContext ctx;
    std::unique_ptr<TestDatabase> src, dst;
    std::map<std::string, std::string> keys;

    // A failed ASSERT here ends SetUp, and gtest then skips the test body.
    void SetUp() override {
        std::tie(strName, kind) = GetParam();
        src = std::make_unique<TestDatabase>(DbKind::SQLite);
        dst = std::make_unique<TestDatabase>(kind);
        ASSERT_TRUE(src->Ok()) << src->Problem();
        ASSERT_TRUE(dst->Ok()) << dst->Problem();
        std::string err;
        ASSERT_TRUE(accept::SpeakUtf8(*dst, &err)) << err;
        // The folder name includes both the scenario and the kind so parallel parameters do not
        // share files; remove_all clears anything left from an earlier run.
        dir = std::filesystem::path(test::ProcessTempDir()) / ("acc_" + strName + "_" + test::KindName(kind));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        keys = accept::ReadKeys(accept::ScenarioPath(strName, "scenario.txt"));

        settings.DirLog = dir.string() + "/";
        settings.DirMsg = settings.DirLog;
        settings.FileLog = "koldar.log";
        settings.FileMsg = "msg.txt";
        settings.ShowErr = 1;
        settings.WriteOpr = 1;
        settings.WriteMsg = 1;
        settings.DefType = 1;
        // Only "set."-prefixed keys are overrides; stoul throws on a value that is not a number.
        for (const auto& [k, v] : keys) {
            if (k.rfind("set.", 0) != 0) continue;
            uint32_t* p = SwitchOf(settings, k.substr(4));
            ASSERT_NE(p, nullptr) << "unknown option " << k;
            *p = static_cast<uint32_t>(std::stoul(v));
        }
        // Created after the overrides because it is built from the settings; the clock is set
        // before any line can be written.
        files = std::make_unique<CProtocolFiles>(settings);
        files->SetClock(FixedClock);
        ctx.pSettings = &settings;
        ctx.pFiles = files.get();
        ctx.pUi = &ui;

        // Answers are whitespace-separated words; the test body later requires the list to be
        // empty after the run.
        std::istringstream answers(Key("answers"));
        std::string a;
        while (answers >> a) ui.arrAnswers.push_back(ParseAnswer(a));
        if (!Key("abort_after_pumps").empty()) ui.nAbortAfterPumps = std::stoi(Key("abort_after_pumps"));

        // The source script runs before the destination script.
        RunScript(*src, "source.sql");
        RunScript(*dst, "dest.sql");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A key present with an empty value returns an empty string, not def.
    std::string Key(const std::string& k, const std::string& def = "") const {
        auto it = keys.find(k);
        return it == keys.end() ? def : it->second;
    }
    // A missing script is not an error. A failed statement stops the remaining statements, because
    // ASSERT returns only from this helper.
    void RunScript(TestDatabase& db, const char* szFile) {
        const std::string path = accept::ScenarioPath(strName, szFile);
        if (!accept::FileExists(path)) return;
        for (const std::string& sql : accept::SqlStatements(accept::ReadFile(path))) {
            std::string err;
            ASSERT_TRUE(db.Exec(sql, &err)) << szFile << ": " << sql << ": " << err;
        }
    }
    // Every occurrence of both placeholders is replaced, and the file is written in binary so CR
    // LF and code-page bytes reach the program unchanged.
    std::string WriteProfile() {
        std::string text = accept::ReadFile(accept::ScenarioPath(strName, "profile.ppl"));
        for (auto [ph, value] : {std::pair{std::string("%SOURCE%"), src->ConnectString()},
                                 std::pair{std::string("%DEST%"), dst->ConnectString()}}) {
            size_t p;
            while ((p = text.find(ph)) != std::string::npos) text.replace(p, ph.size(), value);
        }
        const std::string path = (dir / "profile.ppl").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void CheckFileLines(const std::string& strBytes, const char* szExpected) {
        std::vector<std::string> lines;
        std::string err, diff;
        ASSERT_TRUE(accept::FileLines(strBytes, lines, err)) << szExpected << ": " << err;
        const auto expected = accept::ExpectedLines(accept::ReadFile(accept::ScenarioPath(strName, szExpected)), kind);
        EXPECT_TRUE(accept::MatchLines(expected, lines, diff)) << szExpected << "\n" << diff;
    }
};

TEST_P(Scenario, RunMatchesTheExpectations) {
    // The profile as stored: Windows-1251 with CR LF line ends.
    const std::string profile = accept::ReadFile(accept::ScenarioPath(strName, "profile.ppl"));
    ASSERT_FALSE(profile.empty());
    // i > 0 guards the look-back when the file starts with LF.
    for (size_t i = profile.find('\n'); i != std::string::npos; i = profile.find('\n', i + 1))
        ASSERT_TRUE(i > 0 && profile[i - 1] == '\r') << "profile.ppl must have CR LF line ends";

    RunRequest req;
    req.strPath = WriteProfile();
    req.strTitle = "Приемка";
    // A scenario that omits a key gets kind 0, non-interactive and no assignments; result defaults
    // to 1 below.
    req.nKind = std::stoi(Key("kind", "0"));
    req.bInteractive = Key("interactive", "0") == "1";
    req.strAssignments = Key("assign");
    RunOutcome out;
    const int nResult = RunProfile(ctx, req, &out);

    EXPECT_EQ(nResult, std::stoi(Key("result", "1"))) << out.strError;
    EXPECT_EQ(out.nWarnings, std::stoi(Key("warnings", "0")));
    EXPECT_EQ(out.nErrors, std::stoi(Key("errors", "0")));
    EXPECT_EQ(out.bAborted, Key("aborted", "0") == "1");
    // nExecuted is compared only when the scenario states it.
    if (!Key("executed").empty()) {
        EXPECT_EQ(out.nExecuted, std::stoi(Key("executed")));
    }
    EXPECT_TRUE(ui.arrAnswers.empty()) << ui.arrAnswers.size() << " scripted answers left unused";

    // Destination rows.
    const auto rowsSpec = accept::ExpectedLines(accept::ReadFile(accept::ScenarioPath(strName, "expected_rows.txt")),
                                                kind);
    // Each "> sql" line starts a block whose rows run to the next "> " line. Blank lines are
    // skipped, so a block with no rows expects an empty result.
    for (size_t i = 0; i < rowsSpec.size();) {
        ASSERT_EQ(rowsSpec[i].rfind("> ", 0), 0u) << "expected_rows.txt: a block starts with \"> select\"";
        const std::string sql = rowsSpec[i].substr(2);
        std::vector<std::string> expected;
        for (++i; i < rowsSpec.size() && rowsSpec[i].rfind("> ", 0) != 0; ++i)
            if (!rowsSpec[i].empty()) expected.push_back(rowsSpec[i]);
        std::vector<std::string> actual;
        std::string err, diff;
        // Queries use a fresh connection on the destination's connect string, not the fixture's
        // own handle.
        ASSERT_TRUE(accept::QueryRows(dst->ConnectString(), sql, actual, err)) << err;
        EXPECT_TRUE(accept::MatchLines(expected, actual, diff)) << sql << "\n" << diff;
    }

    // A statement the destination must refuse after the run (a key the run
    // created, for example).
    if (!Key("must_fail").empty()) {
        EXPECT_FALSE(dst->Exec(Key("must_fail"))) << Key("must_fail");
    }

    CheckFileLines(accept::ReadFile((dir / "koldar.log").string()), "expected_protocol.txt");

    // The message file: the run's start time and FileMsg, in DirLog.
    std::vector<std::string> msgFiles;
    // Message files are recognised by the "_msg.txt" suffix; the length test excludes a bare
    // "_msg.txt".
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string f = entry.path().filename().string();
        if (f.size() > 8 && f.compare(f.size() - 8, 8, "_msg.txt") == 0) msgFiles.push_back(f);
    }
    if (accept::FileExists(accept::ScenarioPath(strName, "expected_messages.txt"))) {
        ASSERT_EQ(msgFiles.size(), 1u) << "one message file expected";
        // The name is formed from the fixed clock and FileMsg.
        EXPECT_EQ(msgFiles[0], "05-03-2012_14-07-09_msg.txt");  // named by the run's clock
        CheckFileLines(accept::ReadFile((dir / msgFiles[0]).string()), "expected_messages.txt");
    } else {
        // The message is streamed only when the expectation fails, that is when the list is not
        // empty, so msgFiles[0] exists whenever it is read.
        EXPECT_TRUE(msgFiles.empty()) << "unexpected message file " << msgFiles[0];
    }

    std::vector<std::string> boxes;
    for (const auto& box : ui.arrBoxes) boxes.push_back(BoxLine(box.strText));
    const std::string boxFile = accept::ScenarioPath(strName, "expected_boxes.txt");
    // Without an expected_boxes.txt the run must show no boxes at all.
    const auto expectedBoxes = accept::FileExists(boxFile) ? accept::ExpectedLines(accept::ReadFile(boxFile), kind)
                                                           : std::vector<std::string>{};
    std::string diff;
    EXPECT_TRUE(accept::MatchLines(expectedBoxes, boxes, diff)) << "boxes\n" << diff;
}

// Each folder runs once per destination kind. The generated name joins folder and kind, so folder
// names must consist of characters gtest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Folders, Scenario,
                         ::testing::Combine(::testing::ValuesIn(accept::ScenarioNames()),
                                            ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL, DbKind::MariaDB)),
                         [](const auto& paramInfo) {
                             return std::get<0>(paramInfo.param) + "_" + test::KindName(std::get<1>(paramInfo.param));
                         });

}  // namespace
}  // namespace koldar
