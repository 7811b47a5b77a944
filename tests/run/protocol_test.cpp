/*
 * Tests CProtocolFiles, which writes a run's protocol file and its message file from settings it
 * reads at each call, so later changes to m_settings take effect. Each test gets a fresh temporary
 * directory with a log subdirectory and a clock that returns m_now; a test can move the time stamp
 * by assigning m_now. Error texts go through the callback into m_errors. Results are checked by
 * reading the written bytes back whole and comparing them with CR LF text. Expected text for the
 * Windows-1251 files is built with W1251.
 */
#include "runio/protocol.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "errors/errors.h"
#include "values/codepage.h"

namespace koldar {
namespace {

namespace fs = std::filesystem;

// tm_mon counts from zero and tm_year from 1900, so At(5, 3, 2012, ...) gives tm_mon 2 and tm_year
// 112; every field not set here stays zero.
std::tm At(int day, int month, int year, int hour, int min, int sec) {
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    return tm;
}

// Binary mode keeps CR LF and every byte value as written; a file that cannot be opened yields an
// empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the template must be a writable array; a
        // null result fails SetUp and the test body does not run.
        char tmpl[] = "/tmp/koldar-run-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        fs::create_directories(m_dir + "/log");
        m_settings.DirLog = m_dir + "/log/";
        m_settings.FileLog = "run.log";
        m_settings.FileMsg = "imp.txt";
        m_settings.ShowErr = 1;
        // The lambda reads m_now at every call, so only lines written after an assignment to m_now
        // carry the new time.
        m_files.SetClock([this] { return m_now; });
        m_files.SetErrorCallback([this](const std::string& text) { m_errors.push_back(text); });
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Log() const { return ReadFile(m_dir + "/log/run.log"); }

    std::string m_dir;
    _APP_SETTINGS m_settings;
    std::tm m_now = At(5, 3, 2012, 14, 7, 9);
    std::vector<std::string> m_errors;
    // Declared after m_settings because members are built in declaration order, and the settings
    // must exist before CProtocolFiles is given them.
    CProtocolFiles m_files{m_settings};
};

TEST_F(ProtocolTest, ProtocolPathJoinsDirectoryAndFileName) {
    EXPECT_EQ(m_files.ProtocolPath(), m_dir + "/log/run.log");
    // The path is joined the same way with or without a trailing separator on DirLog.
    m_settings.DirLog = m_dir + "/log";  // stored without its trailing "/"
    EXPECT_EQ(m_files.ProtocolPath(), m_dir + "/log/run.log");
    ASSERT_TRUE(m_files.OpenProtocol());
    EXPECT_TRUE(fs::exists(m_dir + "/log/run.log"));
}

TEST_F(ProtocolTest, LineKindsAreWrittenExactlyWithCrLf) {
    ASSERT_TRUE(m_files.OpenProtocol());
    m_files.WriteRunStart();
    m_files.WriteProgress("Чтение профиля");
    // One second later: the two traces and the lines after them carry 14:07:10, and the lines
    // before them keep 14:07:09.
    m_now = At(5, 3, 2012, 14, 7, 10);
    m_files.WriteStatementTrace(StatementKind::Select, "select a\nfrom t");
    m_files.WriteStatementTrace(StatementKind::Command, "exec p");
    m_files.WriteMessage("Ошибка\nвторая строка");
    m_files.WriteJobFailure("Job1", "Failed");
    m_files.WriteRunEnd();
    EXPECT_TRUE(m_files.CloseProtocol());

    const std::string ts = "05.03.2012 14:07:09: ";
    const std::string ts2 = "05.03.2012 14:07:10: ";
    // The message line has no time stamp and its inner LF becomes CR LF; each statement trace ends
    // with an empty line; the start and stop markers frame the run.
    EXPECT_EQ(Log(), "\r\n>>> START KOLDAR\r\n" + ts + W1251("Старт передачи данных") + "\r\n" + ts +
                         W1251("Чтение профиля") + "\r\n" + ts2 + "SQL SELECT:\r\nselect a\r\nfrom t\r\n\r\n" + ts2 +
                         "SQL COMMAND:\r\nexec p\r\n\r\n" + W1251("Ошибка\r\nвторая строка") + "\r\n" + ts2 +
                         "Job1:\r\nFailed\r\n" + ts2 + W1251("Останов передачи данных") + "\r\n>>> STOP KOLDAR\r\n");
}

// The files are Windows-1251: a character the code page lacks is written by
// its number, a byte that is no UTF-8 by its value. With LogUtf8 on they are
// UTF-8 and every text goes in as it is. No line is cut, however long.
TEST_F(ProtocolTest, CharactersOutsideWindows1251AreWrittenByNumberOrAsTheyAreWithLogUtf8) {
    // A single line of 70000 characters checks that a long line is written whole, including the é
    // at its end.
    const std::string strLong = std::string(70000, 'x') + "é";
    struct Case {
        uint32_t nLogUtf8;
        std::string strLog, strMsg;
    };
    // Without LogUtf8, é is written as <U+00E9>, the emoji as <U+1F600> and the stray byte 0xFF as
    // <0xFF>. With LogUtf8 the same bytes pass through unchanged.
    const Case cases[] = {
        {0,
         W1251("Кафе «") + "caf<U+00E9> <U+1F600> <0xFF>" + W1251("»") + "\r\n" + std::string(70000, 'x') +
             "<U+00E9>\r\n",
         W1251("Добавлен: ") + "<U+00E9>t<U+00E9>\r\n"},
        {1, "Кафе «café 😀 \xFF»\r\n" + strLong + "\r\n", "Добавлен: été\r\n"},
    };
    // Built from m_now as day-month-year_hour-minute-second_ followed by FileMsg.
    const std::string name = "05-03-2012_14-07-09_imp.txt";
    m_settings.DirMsg = m_settings.DirLog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLogUtf8);
        // The protocol is appended to, so it is removed first; each case then reads only its own
        // lines.
        fs::remove(m_dir + "/log/run.log");
        m_settings.LogUtf8 = c.nLogUtf8;
        ASSERT_TRUE(m_files.OpenProtocol());
        m_files.WriteMessage("Кафе «café 😀 \xFF»");
        m_files.WriteMessage(strLong);
        EXPECT_TRUE(m_files.CloseProtocol());
        EXPECT_EQ(Log(), c.strLog);

        fs::remove(m_dir + "/log/" + name);
        ASSERT_TRUE(m_files.OpenMessageFile(m_now));
        m_files.WriteRowMessage(RowEvent::Inserted, "été");
        ASSERT_TRUE(m_files.CloseMessageFile());
        EXPECT_EQ(ReadFile(m_dir + "/log/" + name), c.strMsg);
    }
}

TEST_F(ProtocolTest, TwoRunsAppendAndLineEndsAreNotDoubled) {
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(m_files.OpenProtocol());
        EXPECT_FALSE(m_files.OpenProtocol());  // already open: nothing done
        m_files.WriteRunStart();
        // The text already ends its inner line with CR LF, and the expected file shows no extra
        // CR.
        m_files.WriteRunStop("stopped\r\nearly");
        EXPECT_TRUE(m_files.CloseProtocol());
        EXPECT_FALSE(m_files.CloseProtocol());
    }
    const std::string run = "\r\n>>> START KOLDAR\r\n05.03.2012 14:07:09: " + W1251("Старт передачи данных") +
                            "\r\nstopped\r\nearly\r\n>>> STOP KOLDAR\r\n";
    // The second run's lines follow the first run's, so opening does not truncate the file.
    EXPECT_EQ(Log(), run + run);
}

// Two runs writing the same protocol at once: every line lands whole at the end.
TEST_F(ProtocolTest, ConcurrentWritersAppendAtTheEnd) {
    CProtocolFiles other(m_settings);
    ASSERT_TRUE(m_files.OpenProtocol());
    ASSERT_TRUE(other.OpenProtocol());
    m_files.WriteMessage("a1");
    other.WriteMessage("b1");
    m_files.WriteMessage("a2");
    // The file is read while both objects still have it open, so each write reaches the file
    // before the next one, in call order.
    EXPECT_EQ(Log(), "a1\r\nb1\r\na2\r\n");
}

TEST_F(ProtocolTest, AProtocolThatCannotBeOpenedReportsErrorTwentyTwoOnceAndIsSkipped) {
    m_settings.DirLog = m_dir + "/missing/";
    EXPECT_FALSE(m_files.OpenProtocol());
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], GetErrorText(22, m_dir + "/missing/run.log"));
    EXPECT_EQ(m_errors[0], "Невозможно открыть файл:\n" + m_dir + "/missing/run.log");
    m_files.WriteRunStart();
    m_files.WriteMessage("lost");
    EXPECT_FALSE(m_files.CloseProtocol());
    // The failed open does not create the missing directory.
    EXPECT_FALSE(fs::exists(m_dir + "/missing"));

    m_settings.ShowErr = 0;
    EXPECT_FALSE(m_files.OpenProtocol());
    // With ShowErr 0 the callback is not called, so the count stays at one.
    EXPECT_EQ(m_errors.size(), 1u);  // not shown with messages switched off
}

TEST_F(ProtocolTest, TraceNeedsItsSwitchAndWriteOpr) {
    struct Case {
        // WriteOpr is required for any trace. Select is then governed by TraceSel; Insert, Update
        // and Delete by TraceOpr; Command by TraceCmd. For example, {1, 1, 0, 1, Delete} is not
        // traced because TraceOpr is 0.
        uint32_t writeOpr, sel, opr, cmd;
        StatementKind kind;
        bool traced;
    } cases[] = {
        {1, 1, 0, 0, StatementKind::Select, true},   {0, 1, 1, 1, StatementKind::Select, false},
        {1, 0, 1, 1, StatementKind::Select, false},  {1, 0, 1, 0, StatementKind::Insert, true},
        {1, 0, 1, 0, StatementKind::Update, true},   {1, 0, 1, 0, StatementKind::Delete, true},
        {1, 1, 0, 1, StatementKind::Delete, false},  {1, 0, 0, 1, StatementKind::Command, true},
        {1, 1, 1, 0, StatementKind::Command, false},
    };
    for (const auto& c : cases) {
        m_settings.WriteOpr = c.writeOpr;
        m_settings.TraceSel = c.sel;
        m_settings.TraceOpr = c.opr;
        m_settings.TraceCmd = c.cmd;
        EXPECT_EQ(m_files.TraceEnabled(c.kind), c.traced) << static_cast<int>(c.kind);
    }
}

TEST_F(ProtocolTest, OnlyImportRunsWithWriteMsgHaveAMessageFile) {
    struct Case {
        int type;
        uint32_t writeMsg;
        bool wanted;
    } cases[] = {{1, 1, true}, {1, 0, false}, {2, 1, false}, {0, 1, false}};
    for (const auto& c : cases) {
        m_settings.WriteMsg = c.writeMsg;
        EXPECT_EQ(m_files.WantsMessageFile(c.type), c.wanted) << c.type << " " << c.writeMsg;
    }
}

// The message file is named by the start time; it is created, never opened:
// a file of that name (an earlier run, another run of the same second, a
// link someone put there) stays as it is and the run takes the next number.
TEST_F(ProtocolTest, MessageFileIsNamedByTheStartTimeNeverSharedAndHoldsRowLines) {
    const std::string name = "05-03-2012_14-07-09_imp.txt";
    EXPECT_EQ(m_files.MessageFileName(m_now), name);
    const std::string log = m_dir + "/log/";
    // The base name is taken and suffix -3 is taken by a dangling link, so the first run gets -2
    // and the second run skips past -3 to -4.
    std::ofstream(log + name) << "old content of an earlier run";
    fs::create_symlink(m_dir + "/victim", log + "05-03-2012_14-07-09-3_imp.txt");
    m_settings.DirMsg = m_settings.DirLog;

    ASSERT_TRUE(m_files.OpenMessageFile(m_now));
    // A second open while the file is open returns false and keeps the name chosen by the first
    // open.
    EXPECT_FALSE(m_files.OpenMessageFile(m_now));
    EXPECT_EQ(m_files.MessageFileName(), "05-03-2012_14-07-09-2_imp.txt");
    // A second run started in the same second.
    CProtocolFiles other{m_settings};
    ASSERT_TRUE(other.OpenMessageFile(m_now));
    EXPECT_EQ(other.MessageFileName(), "05-03-2012_14-07-09-4_imp.txt");
    other.WriteRowMessage(RowEvent::Inserted, "other");
    m_files.WriteRowMessage(RowEvent::Inserted, "1");
    m_files.WriteRowMessage(RowEvent::Updated, "2");
    m_files.WriteRowMessage(RowEvent::Deleted, "3");
    m_files.WriteRowMessage(RowEvent::Posted, "4");
    m_files.WriteRowMessage(RowEvent::Deferred, "5");
    EXPECT_TRUE(m_files.CloseMessageFile());
    EXPECT_FALSE(m_files.CloseMessageFile());
    EXPECT_TRUE(other.CloseMessageFile());
    // Writing after the close is dropped; the -2 file below holds no such line.
    m_files.WriteRowMessage(RowEvent::Inserted, "after close");

    EXPECT_EQ(ReadFile(log + "05-03-2012_14-07-09-2_imp.txt"),
              W1251("Добавлен: 1\r\nИзменен: 2\r\nУдален: 3\r\nПроведен: 4\r\nОтложен: 5\r\n"));
    EXPECT_EQ(ReadFile(log + "05-03-2012_14-07-09-4_imp.txt"), W1251("Добавлен: other\r\n"));
    EXPECT_EQ(ReadFile(log + name), "old content of an earlier run");
    EXPECT_FALSE(fs::exists(m_dir + "/victim"));
}

TEST_F(ProtocolTest, MessageFileIsCopiedOnlyToAnotherDirectory) {
    const std::string name = "05-03-2012_14-07-09_imp.txt";
    fs::create_directories(m_dir + "/msg");
    fs::create_directories(m_dir + "/LOG");
    struct Case {
        std::string dirMsg;
        std::string copy;
        bool copied;
    } cases[] = {
        {m_dir + "/msg/", m_dir + "/msg/" + name, true},
        {m_dir + "/msg", m_dir + "/msg/" + name, true},
        {m_dir + "/LOG/", m_dir + "/LOG/" + name, false},        // equal apart from case
        {m_dir + "/log/../log", m_dir + "/log/" + name, false},  // the same directory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dirMsg);
        fs::remove(c.copy);
        fs::remove(m_dir + "/log/" + name);
        m_settings.DirMsg = c.dirMsg;
        ASSERT_TRUE(m_files.OpenMessageFile(m_now));
        m_files.WriteRowMessage(RowEvent::Inserted, "row");
        ASSERT_TRUE(m_files.CloseMessageFile());
        const std::string expected = W1251("Добавлен: row\r\n");
        EXPECT_EQ(ReadFile(m_dir + "/log/" + name), expected);  // the copy in DirLog stays
        // In the ../log case the copy path is the DirLog file itself, so it exists even though no
        // copy is made.
        EXPECT_EQ(fs::exists(c.copy), c.copied || c.copy == m_dir + "/log/" + name);
        if (c.copied) {
            EXPECT_EQ(ReadFile(c.copy), expected);
        }
    }
    // A copy replaces a file of that name; a failed copy is silent.
    std::ofstream(m_dir + "/msg/" + name) << "older and longer content";
    m_settings.DirMsg = m_dir + "/msg/";
    fs::remove(m_dir + "/log/" + name);
    ASSERT_TRUE(m_files.OpenMessageFile(m_now));
    m_files.WriteRowMessage(RowEvent::Updated, "x");
    ASSERT_TRUE(m_files.CloseMessageFile());
    // The shorter new text replaces the longer old file completely, with no leftover tail.
    EXPECT_EQ(ReadFile(m_dir + "/msg/" + name), W1251("Изменен: x\r\n"));
    m_settings.DirMsg = m_dir + "/nowhere/";
    ASSERT_TRUE(m_files.OpenMessageFile(m_now));
    // A copy to a directory that does not exist still lets the close return true.
    EXPECT_TRUE(m_files.CloseMessageFile());
}

TEST_F(ProtocolTest, AMessageFileThatCannotBeCreatedIsReportedByTheCaller) {
    m_settings.DirLog = m_dir + "/missing/";
    EXPECT_FALSE(m_files.OpenMessageFile(m_now));
    EXPECT_EQ(m_files.MessageFileName(), "05-03-2012_14-07-09_imp.txt");
    // Unlike the protocol, a message file that cannot be created sends nothing to the callback;
    // the name is still computed, later writes are dropped, and the close returns false.
    EXPECT_TRUE(m_errors.empty());
    m_files.WriteRowMessage(RowEvent::Inserted, "lost");
    EXPECT_FALSE(m_files.CloseMessageFile());
}

TEST_F(ProtocolTest, DeleteProtocolFile) {
    ASSERT_TRUE(m_files.OpenProtocol());
    m_files.WriteMessage("x");
    m_files.CloseProtocol();
    EXPECT_TRUE(m_files.DeleteProtocolFile());
    EXPECT_FALSE(fs::exists(m_dir + "/log/run.log"));
    // The file is already gone, so a second delete returns false.
    EXPECT_FALSE(m_files.DeleteProtocolFile());
}

}  // namespace
}  // namespace koldar
