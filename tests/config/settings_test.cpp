/*
 * Tests how application settings are loaded, saved and turned into folder paths, each against a
 * private store that the TempStore fixture creates and points the environment at. Every
 * OptionTable entry carries either a text member pointer (pText) or a number member pointer
 * (pDword), so the tests walk the table and use `.*` instead of naming each field. Load and save
 * go through the global AppSettings and ProfileList or through a caller's _APP_SETTINGS. Folder
 * defaults come from HOME and the XDG variables, and PathInDir and MakeDirs are checked on their
 * own edge cases.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/paths.h"
#include "config/profile_list.h"
#include "config/reg_store.h"
#include "temp_store.h"

namespace koldar {
namespace {

using SettingsTest = test::TempStore;

// The defaults are all empty text except LangID, which is "ENG". The number options are 0 except
// the four flags named below, which are 1, and the two batch limits, which are 5000 and 16384.
TEST_F(SettingsTest, AnEmptyStoreGivesTheDefaults) {
    // The stale values written first make the test fail if LoadSettings kept anything already in
    // memory.
    AppSettings = _APP_SETTINGS{};
    AppSettings.DirPpl = "stale";
    AppSettings.Minimize = 1;
    LoadSettings();
    for (const auto& option : OptionTable()) {
        SCOPED_TRACE(option.pszName);
        if (option.pText) {
            std::string expected = std::string(option.pszName) == "LangID" ? "ENG" : "";
            EXPECT_EQ(AppSettings.*option.pText, expected);
        } else {
            std::string name = option.pszName;
            uint32_t expected = (name == "DefType" || name == "ShowErr" || name == "Snapshot" || name == "BulkLoad") ? 1
                                : name == "BatchRows" ? 5000
                                : name == "BatchKB"   ? 16384
                                                      : 0;
            EXPECT_EQ(AppSettings.*option.pDword, expected);
        }
    }
    EXPECT_TRUE(ProfileList.empty());
}

// Each number option gets its own value, starting at 10: the first is 10, the second 11, and so
// on. Each text option gets "/v/<name>/". Two options swapped on save or load would therefore show
// up as a mismatch.
TEST_F(SettingsTest, SaveWritesEveryOptionInTableOrderAndLoadReadsItBack) {
    _APP_SETTINGS saved;
    uint32_t n = 10;
    for (const auto& option : OptionTable()) {
        if (option.pText) saved.*option.pText = std::string("/v/") + option.pszName + "/";
        else saved.*option.pDword = n++;
    }
    ASSERT_TRUE(SaveOptions(saved));

    CRegKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, kOptionsKey));
    const auto& values = key.Data()->arrValues;
    // The count equals the table size and the names are compared by index, so nothing extra is
    // written, nothing is skipped and the table order is kept.
    ASSERT_EQ(values.size(), OptionTable().size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].strName, OptionTable()[i].pszName);
        EXPECT_EQ(values[i].nKind, OptionTable()[i].pText ? RegKind::String : RegKind::Dword);
    }

    _APP_SETTINGS loaded;
    LoadOptions(loaded);
    for (const auto& option : OptionTable()) {
        SCOPED_TRACE(option.pszName);
        if (option.pText) EXPECT_EQ(loaded.*option.pText, saved.*option.pText);
        else EXPECT_EQ(loaded.*option.pDword, saved.*option.pDword);
    }
}

// Start with "-v", confirm the options dialog: ShowErr is stored as 0.
TEST_F(SettingsTest, ACommandLineSwitchIsStoredOnlyBySaving) {
    LoadSettings();
    // This changes only the in-memory copy. The fresh read from the store still gives the default
    // 1 until SaveSettings writes AppSettings out.
    AppSettings.ShowErr = 0;
    _APP_SETTINGS fresh;
    LoadOptions(fresh);
    EXPECT_EQ(fresh.ShowErr, 1u);
    ASSERT_TRUE(SaveSettings());
    LoadOptions(fresh);
    EXPECT_EQ(fresh.ShowErr, 0u);
}

// Each value is unusable for its option in a different way: ShowErr is stored as a string, langid
// as a number for a text option, and DirPpl is 300 characters long. WRITEOPR differs from WriteOpr
// only in case and is still read, giving 1 where the default is 0.
TEST_F(SettingsTest, UnreadableOptionsFallBackToTheirDefaults) {
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "ShowErr", "0"));
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "langid", 7u));
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirPpl", std::string(300, 'p')));
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "WRITEOPR", 1u));
    _APP_SETTINGS loaded;
    // The in-memory value is replaced by the empty default, not kept, when the stored one cannot
    // be used.
    loaded.DirPpl = "in memory";
    LoadOptions(loaded);
    EXPECT_EQ(loaded.ShowErr, 1u);
    EXPECT_EQ(loaded.LangID, "ENG");
    EXPECT_EQ(loaded.DirPpl, "");
    EXPECT_EQ(loaded.WriteOpr, 1u);
}

// The cases cover a trailing "/" already present, no "/", an empty folder, the root folder, an
// absolute file name that ignores the folder, and both parts empty.
TEST(PathInDir, PutsTheSeparatorInOnlyWhereItIsMissing) {
    struct Case {
        const char* dir;
        const char* file;
        const char* path;
    } cases[] = {
        {"/srv/koldar/ppl/", "imp.ppl", "/srv/koldar/ppl/imp.ppl"},
        {"/srv/koldar/ppl", "imp.ppl", "/srv/koldar/ppl/imp.ppl"},
        {"", "imp.ppl", "imp.ppl"},
        {"/", "imp.ppl", "/imp.ppl"},
        {"/srv/koldar/ppl", "/opt/other.ppl", "/opt/other.ppl"},  // a file named from the root
        {"", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PathInDir(c.dir, c.file), c.path) << c.dir;
}

// The folders a first start uses: with the options empty, the user's state
// and data folders of HOME or of the XDG variables (an XDG variable that is
// no absolute path counts as unset); an option that is set stays as it is.
TEST_F(SettingsTest, EmptyFoldersAndProtocolNameGiveTheUserDefaults) {
    // HOME now names a folder under the test directory that does not exist yet. The variables
    // changed here are put back in TearDown.
    UseEmptyHome();
    struct Case {
        const char* state;  // XDG_STATE_HOME, null: unset
        const char* data;   // XDG_DATA_HOME
        std::string strLog, strPpl;
    } cases[] = {
        {nullptr, nullptr, m_home + "/.local/state/koldar/", m_home + "/.local/share/koldar/profiles/"},
        {"/x/state", "/x/data/", "/x/state/koldar/", "/x/data/koldar/profiles/"},
        {"relative", "", m_home + "/.local/state/koldar/", m_home + "/.local/share/koldar/profiles/"},
    };
    _APP_SETTINGS s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strLog);
        // A null entry means the variable is unset. The third case shows that a relative
        // XDG_STATE_HOME and an empty XDG_DATA_HOME both fall back to HOME.
        if (c.state) ::setenv("XDG_STATE_HOME", c.state, 1);
        else ::unsetenv("XDG_STATE_HOME");
        if (c.data) ::setenv("XDG_DATA_HOME", c.data, 1);
        else ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(LogDir(s), c.strLog);
        // Messages default to the same folder as the log.
        EXPECT_EQ(MessageDir(s), c.strLog);
        EXPECT_EQ(ProfileDir(s), c.strPpl);
        EXPECT_EQ(LogFileName(s), "koldar.log");
        EXPECT_EQ(PathInDir(LogDir(s), LogFileName(s)), c.strLog + "koldar.log");
    }
    // Set options: as they are, a folder without its "/" joined all the same.
    s.DirPpl = "/srv/ppl";
    // A relative folder is kept as given, not made absolute.
    s.DirLog = "log/";
    s.DirMsg = "/srv/msg";
    s.FileLog = "run.txt";
    EXPECT_EQ(PathInDir(ProfileDir(s), "a.ppl"), "/srv/ppl/a.ppl");
    EXPECT_EQ(PathInDir(LogDir(s), LogFileName(s)), "log/run.txt");
    // A set folder comes back unchanged, without a "/" being added.
    EXPECT_EQ(MessageDir(s), "/srv/msg");
    // Nothing is made by asking.
    EXPECT_FALSE(std::filesystem::exists(m_home));
}

// MakeDirs accepts a trailing "/" and a folder that already exists. It fails where a regular file
// stands at the path or at one of its parents.
TEST_F(SettingsTest, MakeDirsCreatesTheParentsAndAcceptsAnExistingFolder) {
    const std::string strDir = m_dir + "/a/b/c";
    EXPECT_TRUE(MakeDirs(strDir + "/"));
    EXPECT_TRUE(std::filesystem::is_directory(strDir));
    EXPECT_TRUE(MakeDirs(strDir));
    WriteFile(m_dir + "/file", "x");
    EXPECT_FALSE(MakeDirs(m_dir + "/file"));
    EXPECT_FALSE(MakeDirs(m_dir + "/file/sub"));
}

}  // namespace
}  // namespace koldar
