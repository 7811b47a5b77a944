/*
 * Tests the registry-style store kept in text files: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER each
 * map to a file named by the environment. A read of a missing value or one of the wrong kind
 * returns false and gives the default. A write reads the whole file, changes one value and
 * replaces the file, keeping unreadable lines, the file's mode and any symbolic link. Texts are
 * stored in Windows-1251. TempStore supplies m_dir, m_machine and m_user.
 */
#include "config/reg_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "config/settings.h"
#include "temp_store.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using StoreTest = test::TempStore;
// The key most tests write under HKEY_LOCAL_MACHINE.
constexpr const char* kKey = "Software\\Koldar\\3.3\\Settings";

// Without a default a failed read leaves the output as it was, and with one it assigns it. Reading
// never creates the file or its directory.
TEST_F(StoreTest, EmptyStoreGivesDefaultsAndReadingCreatesNothing) {
    std::string text = "unchanged";
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirPpl", text));
    EXPECT_EQ(text, "unchanged");  // no default: left as it was
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "LangID", text, "ENG"));
    EXPECT_EQ(text, "ENG");
    uint32_t n = 7;
    EXPECT_FALSE(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, "FrameX", n, 100));
    EXPECT_EQ(n, 100u);
    CRegKey key;
    EXPECT_FALSE(key.Open(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_FALSE(std::filesystem::exists(m_machine));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_machine).parent_path()));
}

// Key paths and value names ignore case. A write in another case updates the stored value and
// keeps its first spelling in the file.
TEST_F(StoreTest, ValueNamesMatchWhateverTheirCase) {
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "WriteMsg", 1u));
    uint32_t n = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, "software\\KOLDAR\\3.3\\config\\Options", "wRITEmSG", n, 0));
    EXPECT_EQ(n, 1u);
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "WRITEMSG", 0u));
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "writemsg", n, 5));
    EXPECT_EQ(n, 0u);
    std::string file = ReadFile(m_machine);
    EXPECT_NE(file.find("\"WriteMsg\"=dword:00000000\r\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("WRITEMSG"), std::string::npos);
}

// A string is never read as a dword, nor a dword as a string. Both reads fail and give the
// default.
TEST_F(StoreTest, ValuesOfTheWrongKindCountAsMissing) {
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kKey, "FrameX", "12"));
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "Title", 5u));
    int32_t x = 0;
    EXPECT_FALSE(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, "FrameX", x, 100));
    EXPECT_EQ(x, 100);
    std::string text;
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, kKey, "Title", text, "dflt"));
    EXPECT_EQ(text, "dflt");
}

// An int32 is stored as its 32-bit two's complement: -25 is written as ffffffe7.
TEST_F(StoreTest, NegativeCoordinatesSurvive) {
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "ListPplX", int32_t{-25}));
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "ListPplY", int32_t{INT32_MIN}));
    int32_t x = 0, y = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, "ListPplX", x, 0));
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, "ListPplY", y, 0));
    EXPECT_EQ(x, -25);
    EXPECT_EQ(y, INT32_MIN);
    EXPECT_NE(ReadFile(m_machine).find("\"ListPplX\"=dword:ffffffe7"), std::string::npos);
}

// Up to 255 bytes are read back. From 256 on the read fails, and the default "" replaces the old
// text.
TEST_F(StoreTest, TextsOverTwoHundredFiftyFiveBytesAreNotReadBack) {
    struct Case {
        size_t nLength;
        bool bRead;
    } cases[] = {{0, true}, {255, true}, {256, false}, {300, false}};
    for (const auto& c : cases) {
        std::string stored(c.nLength, 'd');
        ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirPpl", stored));
        std::string text = "old";
        EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirPpl", text, ""), c.bRead) << c.nLength;
        EXPECT_EQ(text, c.bRead ? stored : std::string()) << c.nLength;
    }
}

// A text written with a zero byte in it reads back only up to that byte.
TEST_F(StoreTest, TextsKeepQuotesBackslashesLineBreaksAndCyrillicAndStopAtAZeroByte) {
    std::string stored = "Путь \"C:\\LOG\\\"\r\nдалее";
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "FileLog", stored));
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "FileMsg", std::string("ab\0cd", 5)));
    std::string text;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "FileLog", text));
    EXPECT_EQ(text, stored);
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "FileMsg", text));
    EXPECT_EQ(text, "ab");
    // The file holds the text in Windows-1251.
    EXPECT_NE(ReadFile(m_machine).find(W1251("\"Путь \\\"C:\\\\LOG\\\\\\\"\\r\\nдалее\"")), std::string::npos)
        << ReadFile(m_machine);
}

// The store file is Windows-1251: a text with a character it lacks is not
// stored, and what the file held stays. A file someone saved as UTF-8 is
// read as it is.
TEST_F(StoreTest, CharacterOutsideWindows1251IsNotStoredAndAUtf8FileIsRead) {
    // é has no Windows-1251 code, so the write fails and the file keeps every byte. Afterwards the
    // file is rewritten in UTF-8, as the source literal is, and still reads correctly.
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", "/журнал/"));
    const std::string before = ReadFile(m_machine);
    EXPECT_FALSE(WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", "/café/"));
    EXPECT_EQ(ReadFile(m_machine), before);
    std::string text;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", text));
    EXPECT_EQ(text, "/журнал/");

    WriteFile(m_machine,
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\r\n"
              "\"DirLog\"=\"/журнал/\"\r\n");
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", text));
    EXPECT_EQ(text, "/журнал/");
}

// The exact layout: REGEDIT4 header, section line, one line per value, CR LF ends and an empty
// line after each key.
TEST_F(StoreTest, FileReadsLikeARegistryExport) {
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", "/var/log/koldar/"));
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "ShowErr", 1u));
    EXPECT_EQ(ReadFile(m_machine),
              "REGEDIT4\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\r\n"
              "\"DirLog\"=\"/var/log/koldar/\"\r\n"
              "\"ShowErr\"=dword:00000001\r\n"
              "\r\n");
}

// A file without the REGEDIT4 header and with LF ends is still read. 0xa gives 10 and 0x320 gives
// 800, while "nonsense" gives false and the default. A later write keeps the broken line, now
// ending in CR LF.
TEST_F(StoreTest, HandEditedFileIsReadAsFarAsPossibleAndItsBrokenLinesSurviveAWrite) {
    WriteFile(m_machine,
              "[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Settings]\n"
              "\"FrameX\"=dword:0000000a\n"
              "\"FrameY\"=dword:nonsense\n"
              "\"FrameW\"=dword:00000320\n");
    int32_t x = 0, y = 0, w = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, "FrameX", x, 100));
    EXPECT_FALSE(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, "FrameY", y, 100));
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, "FrameW", w, 600));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(w, 800);
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "FrameH", 400u));
    EXPECT_NE(ReadFile(m_machine).find("\"FrameY\"=dword:nonsense\r\n"), std::string::npos);
}

// The file is replaced by a rename, never rewritten in place, so a reader
// or a crash in the middle of a write sees the old file or the new one.
TEST_F(StoreTest, WritesReplaceTheFileAndLeaveNoTemporaryFiles) {
    // A new inode shows the file was replaced rather than rewritten, and mode 0640 carries over.
    // Only the store and koldar.conf.lock may stay in the directory.
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "A", 1u));
    ASSERT_EQ(::chmod(m_machine.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(m_machine.c_str(), &before), 0);
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "B", 2u));
    struct stat after {};
    ASSERT_EQ(::stat(m_machine.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);  // the administrator's mode stays
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(m_machine).parent_path())) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "koldar.conf" || name == "koldar.conf.lock") << name;
    }
}

// The write reaches the link's target, and m_machine remains a link.
TEST_F(StoreTest, AStoreReachedThroughASymbolicLinkKeepsTheLink) {
    std::string real = m_dir + "/real.conf";
    std::filesystem::create_directories(std::filesystem::path(m_machine).parent_path());
    std::filesystem::create_symlink(real, m_machine);
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "A", 1u));
    EXPECT_TRUE(std::filesystem::is_symlink(m_machine));
    EXPECT_NE(ReadFile(real).find("\"A\"=dword:00000001"), std::string::npos);
}

// The path lies below a regular file, so its directory cannot be made. Both writes return false,
// and the read gives the default.
TEST_F(StoreTest, FailedWritesReturnFalseQuietly) {
    WriteFile(m_dir + "/plain", "x");
    ::setenv("KOLDAR_CONFIG", (m_dir + "/plain/sub/koldar.conf").c_str(), 1);  // below a file
    EXPECT_FALSE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "A", 1u));
    EXPECT_FALSE(WriteRegString(HKEY_LOCAL_MACHINE, kKey, "B", "b"));
    uint32_t n = 0;
    EXPECT_FALSE(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, "A", n, 3));
    EXPECT_EQ(n, 3u);
}

// With the file unreadable, a write fails instead of replacing the file with one that would lack
// "Kept".
TEST_F(StoreTest, AStoreThatCannotBeReadIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "Kept", 1u));
    ASSERT_EQ(::chmod(m_machine.c_str(), 0), 0);
    EXPECT_FALSE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "New", 2u));
    ASSERT_EQ(::chmod(m_machine.c_str(), 0644), 0);
    uint32_t n = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, "Kept", n, 0));
    EXPECT_FALSE(ReadRegDword(HKEY_LOCAL_MACHINE, kKey, "New", n, 0));
}

// Each root reads only its own file. The user file holds the toolbar key with Колдар in
// Windows-1251.
TEST_F(StoreTest, RootsLiveInTheirOwnFiles) {
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, ToolbarKey(), ToolbarValueName(2), "layout"));
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kKey, "FrameX", 1u));
    std::string text;
    EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, ToolbarKey(), "toolbarex2", text));
    EXPECT_EQ(text, "layout");
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, ToolbarKey(), "ToolBarEx2", text));
    uint32_t n = 0;
    EXPECT_FALSE(ReadRegDword(HKEY_CURRENT_USER, kKey, "FrameX", n, 0));
    EXPECT_NE(ReadFile(m_user).find("[HKEY_CURRENT_USER\\Software\\" + W1251("Колдар") + "\\Settings]"),
              std::string::npos);
}

// Removes the key and its subkeys; a sibling key keeps its value.
TEST_F(StoreTest, DeleteKeyRemovesItsValuesAndSubkeysOnly) {
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kProfileListKey, "Count", 1u));
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, std::string(kProfileListKey) + "\\Sub", "X", 1u));
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "ShowErr", 0u));
    ASSERT_TRUE(DeleteRegKey(HKEY_LOCAL_MACHINE, kProfileListKey));
    uint32_t n = 9;
    EXPECT_FALSE(ReadRegDword(HKEY_LOCAL_MACHINE, kProfileListKey, "Count", n, 0));
    EXPECT_FALSE(ReadRegDword(HKEY_LOCAL_MACHINE, std::string(kProfileListKey) + "\\Sub", "X", n, 0));
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "ShowErr", n, 1));
    EXPECT_EQ(n, 0u);
}

// Two programs writing at once never lose each other's values.
TEST_F(StoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    // Each child writes 200 names of its own, and c*1000+i stays distinct since i < 1000. The
    // children leave by _exit, which skips atexit handlers and static destructors, so gtest's
    // teardown runs only in the parent.
    constexpr int kWrites = 200;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kWrites; ++i) {
                std::string name = "P" + std::to_string(c) + "_" + std::to_string(i);
                if (!WriteRegDword(HKEY_LOCAL_MACHINE, kKey, name, static_cast<uint32_t>(c * 1000 + i))) ++failures;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children[c] = pid;
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CRegKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, kKey));
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kWrites; ++i) {
            uint32_t n = 0;
            std::string name = "P" + std::to_string(c) + "_" + std::to_string(i);
            EXPECT_TRUE(key.ReadDword(name, n, 0)) << name;
            EXPECT_EQ(n, static_cast<uint32_t>(c * 1000 + i)) << name;
        }
    }
    // Exactly 400 values: none lost, none doubled.
    EXPECT_EQ(key.Data()->arrValues.size(), 2u * kWrites);
}

}  // namespace
}  // namespace koldar

namespace koldar {
namespace {

// The fixture's variables name m_machine and m_user. Without them the machine file is fixed under
// /etc, and the user file follows XDG_CONFIG_HOME, else HOME/.config. HOME and XDG_CONFIG_HOME are
// restored so later tests see the old values.
TEST_F(StoreTest, FilePathsComeFromTheEnvironment) {
    EXPECT_EQ(RegFilePath(HKEY_LOCAL_MACHINE), m_machine);
    EXPECT_EQ(RegFilePath(HKEY_CURRENT_USER), m_user);
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string savedHome = home ? home : "", savedXdg = xdg ? xdg : "";
    ::unsetenv("KOLDAR_CONFIG");
    ::unsetenv("KOLDAR_USER_CONFIG");
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(RegFilePath(HKEY_LOCAL_MACHINE), "/etc/koldar/koldar.conf");
    EXPECT_EQ(RegFilePath(HKEY_CURRENT_USER), "/cfg/koldar/koldar.conf");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegFilePath(HKEY_CURRENT_USER), "/home/u/.config/koldar/koldar.conf");
    if (home) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
    if (xdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

// A user who may not write the machine-wide store (as root: the user
// nobody) reads it and keeps changes in the own store, which then wins; a
// store nobody can write is reported once. KOLDAR_CONFIG names the one file,
// as always: no own store then.
TEST_F(StoreTest, OrdinaryUserWritesTheOwnStore) {
    namespace fs = std::filesystem;
    // The child must be unable to write the machine store. For a normal user, the file and its
    // directory become read-only. As root, the child switches to uid and gid 65534, and the xdg
    // directory is given to that user. "closed" is writable by neither.
    const std::string strMachineText =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\r\n"
        "\"DirLog\"=\"/machine/\"\r\n\"FileLog\"=\"run.log\"\r\n";
    WriteFile(m_machine, strMachineText);
    const std::string strXdg = m_dir + "/xdg";
    fs::create_directories(strXdg);
    fs::create_directories(m_dir + "/closed");
    const bool bRoot = ::geteuid() == 0;
    ::chmod(m_dir.c_str(), 0755);
    ::chmod((m_dir + "/closed").c_str(), bRoot ? 0755 : 0555);
    if (bRoot) {
        ASSERT_EQ(::chown(strXdg.c_str(), 65534, 65534), 0);
    } else {
        ::chmod(fs::path(m_machine).parent_path().c_str(), 0555);
        ::chmod(m_machine.c_str(), 0444);
    }
    // The fork keeps setuid and the environment changes out of the test process. Each exit code
    // names the check that failed, and 99 means the identity switch failed.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (bRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::unsetenv("KOLDAR_CONFIG");
        ::unsetenv("KOLDAR_USER_CONFIG");
        ::setenv("XDG_CONFIG_HOME", strXdg.c_str(), 1);
        // With KOLDAR_CONFIG unset, this takes the place of the /etc default.
        SetDefaultMachineStore(m_machine);
        int nReported = 0;
        SetStoreFailureHandler([&](const std::string&) { ++nReported; });
        std::string text;
        if (!ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", text) || text != "/machine/") ::_exit(1);
        // Writes for the machine root go to the user's own file when the machine store is
        // read-only.
        if (RegWriteFilePath(HKEY_LOCAL_MACHINE) != strXdg + "/koldar/koldar.conf") ::_exit(2);
        // The own store receives the machine values plus the change, and the machine file stays as
        // it was.
        if (!WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", "/mine/")) ::_exit(3);
        if (!ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", text) || text != "/mine/") ::_exit(4);
        // The values the write did not touch came along.
        if (!ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "FileLog", text) || text != "run.log") ::_exit(5);
        if (ReadFile(m_machine) != strMachineText) ::_exit(6);
        // No store to write: reported once, the write fails.
        ::setenv("XDG_CONFIG_HOME", (m_dir + "/closed").c_str(), 1);
        // Two failed writes, but the handler must run only once.
        if (WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", "/x/") ||
            WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "FileLog", "x") || nReported != 1)
            ::_exit(7);
        // KOLDAR_CONFIG: that file alone, read and written.
        ::setenv("XDG_CONFIG_HOME", strXdg.c_str(), 1);
        ::setenv("KOLDAR_CONFIG", m_machine.c_str(), 1);
        // With KOLDAR_CONFIG set, only that file counts: the read ignores the own store's /mine/,
        // and the write fails without falling back.
        if (!ReadRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", text) || text != "/machine/") ::_exit(8);
        if (WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", "/y/")) ::_exit(9);
        ::_exit(0);
    }
    // Permissions are restored before the checks so TearDown can remove the directory.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(fs::path(m_machine).parent_path().c_str(), 0755);
    ::chmod((m_dir + "/closed").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent checks that nothing the child did reached the machine file.
    EXPECT_EQ(ReadFile(m_machine), strMachineText);
    EXPECT_NE(ReadFile(strXdg + "/koldar/koldar.conf").find("\"DirLog\"=\"/mine/\""), std::string::npos);
}

}  // namespace
}  // namespace koldar
