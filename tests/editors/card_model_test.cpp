// The profile card's rules on real profile files and a settings store of
// the test's own, with the person played by a script.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <deque>
#include <filesystem>

#include "config/paths.h"
#include "config/profile_list.h"
#include "config/reg_store.h"
#include "config/settings.h"
#include "editors/card_model.h"
#include "tests/config/temp_store.h"
#include "values/codepage.h"

namespace koldar {
namespace {

class ScriptedCardUi : public ICardUi {
public:
    std::deque<Answer> arrSaveAnswers;
    std::deque<bool> arrDeleteAnswers;
    std::vector<std::string> arrWarnings;
    std::vector<CardField> arrFocus;
    std::vector<_PPL> arrSaved;
    int nSaveQuestions = 0;

    Answer AskSave() override {
        ++nSaveQuestions;
        if (arrSaveAnswers.empty()) {
            ADD_FAILURE() << "unexpected save question";
            return Answer::Cancel;
        }
        Answer a = arrSaveAnswers.front();
        arrSaveAnswers.pop_front();
        return a;
    }
    bool AskDelete() override {
        if (arrDeleteAnswers.empty()) {
            ADD_FAILURE() << "unexpected delete question";
            return false;
        }
        bool b = arrDeleteAnswers.front();
        arrDeleteAnswers.pop_front();
        return b;
    }
    void Warn(const std::string& strText, CardField nFocus) override {
        arrWarnings.push_back(strText);
        arrFocus.push_back(nFocus);
    }
    void EntrySaved(const _PPL& entry) override { arrSaved.push_back(entry); }
    std::deque<bool> arrReplaceAnswers;
    std::vector<std::string> arrReplaceAsked;
    bool AskReplace(const std::string& strPath) override {
        arrReplaceAsked.push_back(strPath);
        if (arrReplaceAnswers.empty()) {
            ADD_FAILURE() << "unexpected replace question";
            return false;
        }
        const bool b = arrReplaceAnswers.front();
        arrReplaceAnswers.pop_front();
        return b;
    }
};

_KOLDAR_INFO Job(const std::string& strName, int nSchema = SCHEMA_COLUMNS) {
    _KOLDAR_INFO job;
    job.strJobName = strName;
    job.nSchema = nSchema;
    job.strSource = "select a from t";
    job.strTable = "t";
    return job;
}

class CardModelTest : public test::TempStore {
protected:
    void SetUp() override {
        TempStore::SetUp();
        m_ppl = m_dir + "/ppl/";
        std::filesystem::create_directories(m_ppl);
        WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirPpl", m_ppl);
        LoadSettings();
    }
    void TearDown() override {
        TempStore::TearDown();
        LoadSettings();
    }
    // A profile file in DirPpl with the two connection strings and jobs.
    void WritePpl(
        const std::string& strFile, const std::string& strSource, const std::string& strDest,
        const std::string& strJobs = "KOLDAR{\r\nName(one)\r\nSource(select 1)\r\nDestination(table=t)\r\n}\r\n") {
        WriteFile(m_ppl + strFile, "// title\r\nPARAMETERS{\r\nN n(Number)=1\r\n}\r\nCONNECT{\r\nSource(" + strSource +
                                       ")\r\nDestination(" + strDest + ")\r\n}\r\n" + strJobs);
    }
    std::string Stored(const std::string& strName) {
        std::string s = "<missing>";
        ReadRegString(HKEY_LOCAL_MACHINE, kProfileListKey, strName, s);
        return s;
    }
    uint32_t StoredCount() {
        uint32_t n = 0;
        ReadRegDword(HKEY_LOCAL_MACHINE, kProfileListKey, "Count", n, 0);
        return n;
    }

    std::string m_ppl;
    ScriptedCardUi ui;
    CCardModel card{ui};
};

TEST_F(CardModelTest, NewProfileOverAnExistingFileAsksFirst) {
    WritePpl("old.ppl", "DSN=s", "DSN=d");
    const std::string strOld = ReadFile(m_ppl + "old.ppl");
    card.Start(true);
    card.strFile = "old.ppl";
    card.strProfileName = "New";
    card.AddJob(Job("fresh"));
    // No: nothing is written, neither the file nor the list; the card stays
    // new and changed.
    ui.arrReplaceAnswers = {false, false};
    EXPECT_FALSE(card.Save());
    EXPECT_EQ(ui.arrReplaceAsked, std::vector<std::string>{m_ppl + "old.ppl"});
    EXPECT_EQ(ReadFile(m_ppl + "old.ppl"), strOld);
    EXPECT_EQ(StoredCount(), 0u);
    EXPECT_TRUE(card.IsNew() && card.bContentChanged && card.bEntryChanged);
    EXPECT_FALSE(card.Commit(false));
    // Yes: replaced and listed.
    ui.arrReplaceAnswers = {true};
    EXPECT_TRUE(card.Save());
    EXPECT_NE(ReadFile(m_ppl + "old.ppl").find("Name(fresh)"), std::string::npos);
    EXPECT_EQ(Stored("PPL0"), "0,old.ppl,New");
    // A file of its own is written without a question; so is a loaded
    // profile saved again.
    card.Start(true);
    card.strFile = "other.ppl";
    card.strProfileName = "Other";
    ui.arrReplaceAsked.clear();
    EXPECT_TRUE(card.Save());
    card.SetSrcUid("u");
    EXPECT_TRUE(card.Save());
    // A loaded profile whose entry went (a new entry again) keeps its file.
    card.OpenEntry(-1, 0, "old.ppl", "New");
    card.Start(true);
    EXPECT_TRUE(card.Save());
    EXPECT_TRUE(ui.arrReplaceAsked.empty());
}

TEST_F(CardModelTest, OpenEntryTakesTheConnectionFieldsByTheirKeys) {
    // A blank ends the data-source name, a dot the user; a string without
    // "UID=" leaves the user of the profile loaded before.
    WritePpl("a.ppl", "DSN=Main base;UID=ivan.petrov;PWD=secret", "dsn=dst;pwd=p2");
    card.strDstUid = "previous";
    card.strSrcDsn = card.strDstDsn = "stale";
    card.OpenEntry(3, kPplImport, "a.ppl", "A");
    EXPECT_TRUE(ui.arrWarnings.empty());
    EXPECT_EQ(card.strSrcDsn, "Main");
    EXPECT_EQ(card.strSrcUid, "ivan");
    EXPECT_EQ(card.strSrcPwd, "secret");
    EXPECT_EQ(card.strDstDsn, "dst");
    EXPECT_EQ(card.strDstUid, "previous");
    EXPECT_EQ(card.strDstPwd, "p2");
    EXPECT_EQ(card.strParamText, "N n(Number)=1");
    ASSERT_EQ(card.profile.arrJobs.size(), 1u);
    EXPECT_EQ(card.nListIndex, 3);
    EXPECT_EQ(card.nProfileType, kPplImport);
    EXPECT_FALSE(card.IsNew() || card.IsChanged());

    // A profile without a data-source name keeps none from before (Clear),
    // but the user fields stay.
    WritePpl("b.ppl", "DRIVER=SQLite3;Database=/tmp/x.db", "DRIVER=SQLite3");
    card.OpenEntry(4, kPplTransfer, "b.ppl", "B");
    EXPECT_EQ(card.strSrcDsn, "");
    EXPECT_EQ(card.strSrcUid, "ivan");
    EXPECT_EQ(card.strDstUid, "previous");
}

TEST_F(CardModelTest, RejectedSectionsAndUnreadableFilesAreReported) {
    WritePpl("r.ppl", "DSN=s", "DSN=d",
             "KOLDAR{\r\nName(bad)\r\nDestination(table=t)\r\n}\r\n"
             "KOLDAR{\r\nName(good)\r\nSource(select 1)\r\nDestination(table=t)\r\n}\r\n");
    card.OpenEntry(0, kPplTransfer, "r.ppl", "R");
    ASSERT_EQ(ui.arrWarnings.size(), 1u);
    EXPECT_EQ(ui.arrWarnings[0].rfind("Ошибка в описании:\n<Source>:\n", 0), 0u) << ui.arrWarnings[0];
    ASSERT_EQ(card.profile.arrJobs.size(), 1u);
    EXPECT_EQ(card.profile.arrJobs[0].strJobName, "good");

    // A file that cannot be read: the message, the content emptied, the
    // entry as the list gave it, nothing left to save.
    card.SetSrcDsn("typed");
    ui.arrSaveAnswers = {ICardUi::Answer::No};
    card.OpenEntry(1, kPplExport, "missing.ppl", "M");
    ASSERT_EQ(ui.arrWarnings.size(), 2u);
    EXPECT_EQ(ui.arrWarnings[1], "Ошибка чтения файла:\n" + m_ppl + "missing.ppl");
    EXPECT_TRUE(card.profile.arrJobs.empty());
    EXPECT_EQ(card.strSrcDsn, "");
    EXPECT_EQ(card.strFile, "missing.ppl");
    EXPECT_FALSE(card.IsChanged());
}

TEST_F(CardModelTest, NewProfileGoesAfterTheLastEntryWithEmptyUserAndPassword) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(ProfileList.StoreEntry(-1, 0, "f" + std::to_string(i) + ".ppl", "n"), i);
    ProfileList.Load();
    card.Start(true);
    EXPECT_TRUE(card.IsNew() && card.bEntryChanged && card.bContentChanged);
    EXPECT_EQ(card.nListIndex, -1);
    card.FileTyped("new.ppl");
    card.SetProfileName("Новый, с запятой");
    card.SetProfileType(kPplExport);
    card.SetSrcDsn("src");
    card.SetDstDsn("dst");
    card.AddJob(Job("j"));
    ASSERT_TRUE(card.Save());
    EXPECT_TRUE(ui.arrWarnings.empty());
    EXPECT_EQ(card.nListIndex, 5);
    EXPECT_EQ(StoredCount(), 6u);
    EXPECT_EQ(Stored("PPL5"), "2,new.ppl,Новый, с запятой");
    ASSERT_EQ(ui.arrSaved.size(), 1u);
    EXPECT_EQ(ui.arrSaved[0].nPplIndex, 5);
    EXPECT_EQ(ui.arrSaved[0].strPplFile, "new.ppl");
    EXPECT_FALSE(card.IsNew() || card.IsChanged());
    const std::string strText = ReadFile(m_ppl + "new.ppl");
    EXPECT_EQ(strText.rfind(W1251("// Новый, с запятой\r\n"), 0), 0u);
    EXPECT_NE(strText.find("Source(DSN=src;UID=;PWD=)\r\nDestination(DSN=dst;UID=;PWD=)\r\n"), std::string::npos);
    EXPECT_NE(strText.find("Name(j)"), std::string::npos);
}

// A first start: DirPpl empty, a HOME with nothing in it. The profile goes
// into the user's profile folder, made for it, where the list finds it.
TEST_F(CardModelTest, NewProfileWithTheDefaultFolderLandsInTheUserDataFolder) {
    UseEmptyHome();
    WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirPpl", "");
    LoadSettings();
    card.Start(true);
    card.FileTyped("daily.ppl");
    card.SetProfileName("Daily");
    card.SetProfileType(kPplImport);
    card.AddJob(Job("j"));
    ASSERT_TRUE(card.Save()) << (ui.arrWarnings.empty() ? "" : ui.arrWarnings[0]);
    const std::string strPath = m_home + "/.local/share/koldar/profiles/daily.ppl";
    EXPECT_EQ(card.FilePath(), strPath);
    EXPECT_NE(ReadFile(strPath).find("Name(j)"), std::string::npos);
    ProfileList.Load();
    ASSERT_EQ(ProfileList.size(), 1u);
    EXPECT_EQ(PathInDir(ProfileDir(AppSettings), ProfileList[0].strPplFile), strPath);
    // The file field finds it there too.
    card.FileTyped("daily.ppl");
    EXPECT_TRUE(card.CheckFileField());
    EXPECT_TRUE(ui.arrWarnings.empty());
}

TEST_F(CardModelTest, ChangingOnlyTheUserRewritesTheFileButNotTheEntry) {
    WritePpl("p.ppl", "DSN=s;UID=old;PWD=x", "DSN=d;UID=u;PWD=y");
    ASSERT_EQ(ProfileList.StoreEntry(-1, kPplImport, "p.ppl", "stored name"), 0);
    ProfileList.Load();
    card.OpenEntry(0, kPplTransfer, "p.ppl", "card name");
    card.SetSrcUid("new");
    ASSERT_TRUE(card.Save());
    EXPECT_NE(ReadFile(m_ppl + "p.ppl").find("Source(DSN=s;UID=new;PWD=x)"), std::string::npos);
    EXPECT_EQ(Stored("PPL0"), "1,p.ppl,stored name");
    ASSERT_EQ(ui.arrSaved.size(), 1u);
    EXPECT_EQ(ui.arrSaved[0].nPplIndex, 0);

    // The entry alone: the store changes, the file does not.
    WriteFile(m_ppl + "p.ppl", "untouched");
    card.SetProfileName("renamed");
    ASSERT_TRUE(card.Save());
    EXPECT_EQ(Stored("PPL0"), "0,p.ppl,renamed");
    EXPECT_EQ(ReadFile(m_ppl + "p.ppl"), "untouched");
    EXPECT_EQ(StoredCount(), 1u);
    // Nothing changed: nothing saved, nothing reported.
    ASSERT_TRUE(card.Save());
    EXPECT_EQ(ui.arrSaved.size(), 2u);
}

TEST_F(CardModelTest, SaveWantsFileAndNameFirst) {
    card.Start(true);
    ASSERT_FALSE(card.Save());
    card.FileTyped("x.ppl");
    ASSERT_FALSE(card.Save());
    ASSERT_EQ(ui.arrWarnings.size(), 2u);
    EXPECT_EQ(ui.arrWarnings[0], "Введите имя файла");
    EXPECT_EQ(ui.arrFocus[0], CardField::File);
    EXPECT_EQ(ui.arrWarnings[1], "Введите наименование");
    EXPECT_EQ(ui.arrFocus[1], CardField::Name);
    EXPECT_FALSE(std::filesystem::exists(m_ppl + "x.ppl"));
    EXPECT_EQ(StoredCount(), 0u);
    EXPECT_TRUE(ui.arrSaved.empty());
    EXPECT_TRUE(card.IsNew() && card.bEntryChanged && card.bContentChanged);
}

TEST_F(CardModelTest, CommitWithTheQuestion) {
    struct Case {
        ICardUi::Answer answer;
        bool bResult;
        bool bWritten;
        bool bChangedAfter;
    } cases[] = {{ICardUi::Answer::Yes, true, true, false},
                 {ICardUi::Answer::No, true, false, false},
                 {ICardUi::Answer::Cancel, false, false, true}};
    for (const Case& c : cases) {
        WritePpl("c.ppl", "DSN=s;UID=u;PWD=p", "DSN=d;UID=u;PWD=p");
        card.OpenEntry(0, 0, "c.ppl", "C");
        card.SetDstDsn("other");
        ui.arrSaveAnswers = {c.answer};
        EXPECT_EQ(card.Commit(true), c.bResult);
        EXPECT_EQ(ReadFile(m_ppl + "c.ppl").find("DSN=other") != std::string::npos, c.bWritten);
        EXPECT_EQ(card.IsChanged(), c.bChangedAfter);
    }
    EXPECT_EQ(ui.nSaveQuestions, 3);
    // Without the question, and with nothing changed, nobody is asked.
    card.SetDstDsn("third");
    EXPECT_TRUE(card.Commit(false));
    EXPECT_NE(ReadFile(m_ppl + "c.ppl").find("DSN=third"), std::string::npos);
    EXPECT_TRUE(card.Commit(true));
    EXPECT_EQ(ui.nSaveQuestions, 3);
}

TEST_F(CardModelTest, FailedWriteKeepsTheOldFileAndTheChanges) {
    WritePpl("w.ppl", "DSN=s;UID=u;PWD=p", "DSN=d;UID=u;PWD=p");
    const std::string strOld = ReadFile(m_ppl + "w.ppl");
    card.OpenEntry(-1, 0, "w.ppl", "W");
    card.Start(true);  // as a new profile: the entry would be added
    card.SetProfileName("W");
    card.SetSrcPwd("changed");
    // No file of more than a few bytes can be written now, whoever runs the
    // test (a read-only folder does not stop root).
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool bSaved = card.Commit(false);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(bSaved);
    ASSERT_EQ(ui.arrWarnings.size(), 1u);
    EXPECT_EQ(ui.arrWarnings[0], "Ошибка записи в файл:\n" + m_ppl + "w.ppl");
    EXPECT_EQ(ReadFile(m_ppl + "w.ppl"), strOld);
    EXPECT_EQ(StoredCount(), 0u);
    EXPECT_TRUE(ui.arrSaved.empty());
    EXPECT_TRUE(card.IsNew() && card.bEntryChanged && card.bContentChanged);
    EXPECT_FALSE(std::filesystem::exists(m_ppl + "w.ppl.tmp"));
    // Once the file can be written, the same changes go out.
    EXPECT_TRUE(card.Commit(false));
    EXPECT_NE(ReadFile(m_ppl + "w.ppl").find("PWD=changed"), std::string::npos);
}

// Profile files are Windows-1251: one saved as UTF-8 elsewhere is refused
// with its name, and a character the code page lacks is not saved.
TEST_F(CardModelTest, TextsOutsideWindows1251AreRefusedWithTheReason) {
    WriteFile(m_ppl + "u.ppl", "// title\r\nCONNECT{\r\nSource(DSN=Склад)\r\n}\r\n");
    card.OpenEntry(0, 0, "u.ppl", "U");
    ASSERT_EQ(ui.arrWarnings.size(), 1u);
    EXPECT_EQ(ui.arrWarnings[0], "Ошибка чтения файла:\nФайл профиля " + m_ppl +
                                     "u.ppl записан в кодировке UTF-8; профили хранятся в кодировке Windows-1251");
    EXPECT_EQ(card.strSrcDsn, "");

    WritePpl("e.ppl", "DSN=s", "DSN=d");
    const std::string strOld = ReadFile(m_ppl + "e.ppl");
    card.OpenEntry(0, 0, "e.ppl", "E");
    ASSERT_EQ(card.profile.arrJobs.size(), 1u);
    _KOLDAR_INFO job = card.profile.arrJobs[0];
    job.strColumns = "NAME(VA,20)=^café";
    ASSERT_TRUE(card.ReplaceJob(0, job));
    EXPECT_FALSE(card.Commit(false));
    ASSERT_EQ(ui.arrWarnings.size(), 2u);
    EXPECT_EQ(ui.arrWarnings[1],
              "Ошибка записи в файл:\nСимвола \"é\" (U+00E9) нет в кодировке Windows-1251 файла профиля " + m_ppl +
                  "e.ppl");
    EXPECT_EQ(ReadFile(m_ppl + "e.ppl"), strOld);
    EXPECT_TRUE(card.IsChanged());  // the change stays to be corrected
}

TEST_F(CardModelTest, TheFileFieldLoadsAnExistingFileAndRefusesAMissingOne) {
    WritePpl("one.ppl", "DSN=first", "DSN=d");
    WritePpl("two.ppl", "DSN=second", "DSN=d");
    card.OpenEntry(0, 0, "one.ppl", "One");
    card.FileTyped("nothere.ppl");
    EXPECT_TRUE(card.IsChanged());
    // Leaving the field, or committing with it still edited, reports the
    // file and keeps the old name.
    EXPECT_FALSE(card.Commit(true));
    ASSERT_EQ(ui.arrWarnings.size(), 1u);
    EXPECT_EQ(ui.arrWarnings[0], "Файл не найден:\n" + m_ppl + "nothere.ppl");
    EXPECT_EQ(card.strFile, "one.ppl");
    EXPECT_FALSE(card.bFileEdited);
    EXPECT_TRUE(card.CheckFileField());  // nothing typed since

    card.FileTyped("two.ppl");
    EXPECT_TRUE(card.CheckFileField());
    EXPECT_EQ(card.strFile, "two.ppl");
    EXPECT_EQ(card.strSrcDsn, "second");
    EXPECT_TRUE(card.bEntryChanged);

    // A new profile takes any name, unchecked.
    card.bEntryChanged = card.bContentChanged = false;
    ASSERT_TRUE(card.NewProfile());
    card.FileTyped("brand-new.ppl");
    EXPECT_TRUE(card.CheckFileField());
    EXPECT_EQ(card.strFile, "brand-new.ppl");
    EXPECT_EQ(ui.arrWarnings.size(), 1u);
}

TEST_F(CardModelTest, JobsAreAddedInsertedReplacedAndDeleted) {
    card.Start(false);
    card.AddJob(Job("first"));
    card.AddJob(Job("second"));
    EXPECT_EQ(card.AddJob(Job("third")), 2);
    EXPECT_TRUE(card.bContentChanged);
    EXPECT_EQ(card.InsertJob(1, Job("new")), 1);
    std::vector<std::string> names;
    for (const auto& j : card.profile.arrJobs) names.push_back(j.strJobName);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "new", "second", "third"}));
    EXPECT_EQ(card.InsertJob(-1, Job("head")), 0);
    EXPECT_TRUE(card.ReplaceJob(4, Job("last", SCHEMA_COMPLEX)));
    EXPECT_EQ(card.profile.arrJobs[4].nSchema, SCHEMA_COMPLEX);
    EXPECT_FALSE(card.ReplaceJob(5, Job("none")));

    int nFocus = -2;
    ui.arrDeleteAnswers = {false, true, true};
    EXPECT_FALSE(card.DeleteJob(4, nFocus));
    EXPECT_EQ(card.profile.arrJobs.size(), 5u);
    EXPECT_TRUE(card.DeleteJob(4, nFocus));  // the last one: the new last is focused
    EXPECT_EQ(nFocus, 3);
    EXPECT_TRUE(card.DeleteJob(1, nFocus));  // one in the middle: the next takes its place
    EXPECT_EQ(nFocus, 1);
    EXPECT_FALSE(card.DeleteJob(-1, nFocus));  // no focused job: no question

    card.profile.arrJobs.resize(1);
    ui.arrDeleteAnswers = {true};
    EXPECT_TRUE(card.DeleteJob(0, nFocus));
    EXPECT_TRUE(card.profile.arrJobs.empty());
    EXPECT_EQ(nFocus, -1);
}

}  // namespace
}  // namespace koldar
