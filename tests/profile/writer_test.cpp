// The profile writer: byte-exact output and round trips through the reader.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/replace_file.h"
#include "profile/reader.h"
#include "profile/writer.h"
#include "values/codepage.h"

namespace koldar {
namespace {

std::string ReadBytes(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempPath(const char* szName) { return ::testing::TempDir() + "koldar_writer_" + szName; }

const std::string kFixture = std::string(KOLDAR_PROFILE_DATA) + "/sample.ppl";

TEST(ProfileWriter, FixtureComesBackByteForByte) {
    _PPL_DATA data;
    ASSERT_TRUE(ReadProfile(kFixture, data));
    const std::string strTitle = "Выгрузка справочников";
    // The text is composed in UTF-8; the file holds it in Windows-1251.
    EXPECT_EQ(ComposeProfile(strTitle, data), ToUtf8(ReadBytes(kFixture), CodePage::Win1251));

    // Write, read, write again: identical files and equal records.
    const std::string first = TempPath("first.ppl"), second = TempPath("second.ppl");
    ASSERT_TRUE(WriteProfile(first, strTitle, data));
    _PPL_DATA again;
    ASSERT_TRUE(ReadProfile(first, again));
    ASSERT_TRUE(WriteProfile(second, strTitle, again));
    EXPECT_EQ(ReadBytes(first), ReadBytes(kFixture));
    EXPECT_EQ(ReadBytes(second), ReadBytes(first));
    ASSERT_EQ(again.arrJobs.size(), data.arrJobs.size());
    EXPECT_EQ(again.arrJobs[1].strSubColumns, data.arrJobs[1].strSubColumns);
    EXPECT_EQ(again.arrJobs[0].strTabCommands, data.arrJobs[0].strTabCommands);
}

TEST(ProfileWriter, LayoutOfEveryElement) {
    _PPL_DATA data;
    data.strSource = "DSN=a";
    data.strDestination = "DSN=b";
    _KOLDAR_INFO job;
    job.bPrepared = job.bRun = 1;  // run state, never written
    job.nSchema = SCHEMA_COMPLEX;
    job.nConvertText = CONVERT_OEMTOANSI;
    job.strJobName = "J";
    job.strSource = "select 1";
    job.nProcess = PROCESS_FULL;
    job.strTable = "T";
    job.strColumns = "K:ID(I)";
    job.strTabCommands = "OnStart(a)\r\nOnEnd(b)";
    job.nSubProcess = PROCESS_ADD;
    job.strSubOwner = "o";
    job.strSubTable = "S";
    job.strSubCondition = "x = 1";
    data.arrJobs.push_back(job);

    EXPECT_EQ(ComposeProfile("T1", data),
              "// T1\r\n"
              "PARAMETERS{\r\n"
              "}\r\n"
              "CONNECT{\r\n"
              "Source(DSN=a)\r\n"
              "Destination(DSN=b)\r\n"
              "}\r\n"
              "KOLDAR{\r\n"
              "Name(J)\r\n"
              "Schema(COMPLEX)\r\n"
              "ConvertText(OEMTOANSI)\r\n"
              "Source(select 1)\r\n"
              "SubSQL()\r\n"
              "Message()\r\n"
              "Destination(process=FULL owner= table=T\r\n"
              "columns(K:ID(I)))\r\n"
              "Detail(process=ADD owner=o table=S\r\n"
              "condition(x = 1))\r\n"
              "TabCommands(\r\n"
              "OnStart(a)\r\nOnEnd(b))\r\n"
              "}\r\n");
}

TEST(ProfileWriter, CasesOfTheLayout) {
    struct Case {
        const char* szName;
        void (*fill)(_PPL_DATA&);
        const char* szExpectedJobs;  // what follows the CONNECT section
    };
    const Case cases[] = {
        {"no jobs", [](_PPL_DATA&) {}, ""},
        {"one-line destination",
         [](_PPL_DATA& d) {
             d.arrJobs.emplace_back();
             d.arrJobs[0].strJobName = "A";
             d.arrJobs[0].strTable = "T";
         },
         "KOLDAR{\r\nName(A)\r\nSchema(COLUMNS)\r\nConvertText(UNCHANGED)\r\nSource()\r\nMessage()\r\n"
         "Destination(process=CREATE owner= table=T)\r\n}\r\n"},
        {"copy keeps only subcommands",
         [](_PPL_DATA& d) {
             _KOLDAR_INFO j;
             j.nSchema = SCHEMA_COPY;
             j.nProcess = PROCESS_REPLACE;
             j.strOwner = "dbo";
             j.strTable = "T";
             j.strCondition = "c";
             j.strSubSQL = "sub";
             j.strSubTable = "S";
             j.strSubColumns = "X";
             j.strSubCommands = "OnEnd(z)";
             d.arrJobs.push_back(j);
         },
         "KOLDAR{\r\nName()\r\nSchema(COPY)\r\nConvertText(UNCHANGED)\r\nSource()\r\nMessage()\r\n"
         "Destination(process=REPLACE owner=dbo table=T\r\ncondition(c))\r\n"
         "SubCommands(\r\nOnEnd(z))\r\n}\r\n"},
        {"codes outside the enumerations",
         [](_PPL_DATA& d) {
             _KOLDAR_INFO j;
             j.nSchema = 5;
             j.nConvertText = -1;
             j.nProcess = 9;
             d.arrJobs.push_back(j);
         },
         "KOLDAR{\r\nName()\r\nSchema(COLUMNS)\r\nConvertText(UNCHANGED)\r\nSource()\r\nMessage()\r\n"
         "Destination(process=CREATE owner= table=)\r\n}\r\n"},
    };
    const std::string head = "// \r\nPARAMETERS{\r\n}\r\nCONNECT{\r\nSource()\r\nDestination()\r\n}\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        _PPL_DATA data;
        c.fill(data);
        const std::string text = ComposeProfile("", data);
        EXPECT_EQ(text, head + c.szExpectedJobs);

        // Read back: equal except for the subtable fields of a non-COMPLEX job.
        _PPL_DATA back;
        ParseProfileText(ToTextMode(text), back);
        ASSERT_EQ(back.arrJobs.size(), data.arrJobs.size());
        for (size_t i = 0; i < back.arrJobs.size(); ++i) {
            const _KOLDAR_INFO& w = data.arrJobs[i];
            const _KOLDAR_INFO& r = back.arrJobs[i];
            EXPECT_EQ(r.strOwner, w.strOwner);
            EXPECT_EQ(r.strTable, w.strTable);
            EXPECT_EQ(r.strCondition, w.strCondition);
            EXPECT_EQ(r.strSubCommands, w.strSubCommands);
            EXPECT_EQ(r.strSubSQL, "");
            EXPECT_EQ(r.strSubTable, "");
        }
    }
}

TEST(ProfileWriter, ParametersAndFailure) {
    _PPL_DATA data;
    data.strParameters = "I a(b),\r\nD c(d)";
    const std::string text = ComposeProfile("t", data);
    EXPECT_NE(text.find("PARAMETERS{\r\nI a(b),\r\nD c(d)\r\n}\r\n"), std::string::npos);

    EXPECT_FALSE(WriteProfile(TempPath("no/such/folder/x.ppl"), "t", data));

    // An existing file is replaced completely.
    const std::string strPath = TempPath("replace.ppl");
    std::ofstream(strPath, std::ios::binary) << std::string(5000, 'x');
    ASSERT_TRUE(WriteProfile(strPath, "t", data));
    EXPECT_EQ(ReadBytes(strPath), text);
}

// Temporary files a write left beside the profile.
int LeftoverTemps(const std::string& strPath) {
    const std::filesystem::path path(strPath);
    const std::string strPrefix = "." + path.filename().string() + ".";
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().rfind(strPrefix, 0) == 0) ++n;
    return n;
}

// The file is Windows-1251: a text with a character it lacks is not written,
// and the profile there stays as it was.
TEST(ProfileWriter, CharacterOutsideWindows1251IsRefusedAndTheOldFileKept) {
    const std::string strPath = TempPath("refused.ppl");
    const std::string strOld = W1251("// старый\r\n");
    std::ofstream(strPath, std::ios::binary) << strOld;
    _PPL_DATA data;
    data.arrJobs.emplace_back();
    data.arrJobs[0].strJobName = "Кафе";
    data.arrJobs[0].strColumns = "NAME(VA,20)=^café";
    std::string strError;
    EXPECT_FALSE(WriteProfile(strPath, "t", data, &strError));
    EXPECT_EQ(ReadBytes(strPath), strOld);
    EXPECT_EQ(LeftoverTemps(strPath), 0);
    EXPECT_NE(strError.find("\"é\" (U+00E9)"), std::string::npos) << strError;
    EXPECT_NE(strError.find(strPath), std::string::npos) << strError;

    // Without the character the same profile is written, in Windows-1251.
    data.arrJobs[0].strColumns = "NAME(VA,20)=^кафе";
    ASSERT_TRUE(WriteProfile(strPath, "t", data, &strError));
    EXPECT_EQ(ReadBytes(strPath), W1251(ComposeProfile("t", data)));
}

// Runs `body` in a child process as a user who may not create files in a
// folder of root's (as root: the user nobody; otherwise the caller itself);
// its exit code.
template <class Body>
int InChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where no temporary file can be made next to the profile (a folder the
// user may not write, the profile itself writable), it is written in place;
// a write that fails there (a full disk) leaves the old text whole, and a
// new profile is not left behind cut.
TEST(ProfileWriter, FailedWriteInPlaceKeepsTheOldText) {
    const std::filesystem::path dir = TempPath("inplace");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string strPath = (dir / "p.ppl").string();
    const std::string strNew = (dir / "new.ppl").string();
    const std::string strOld = "// old\r\n";
    std::ofstream(strPath, std::ios::binary) << strOld;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(strPath.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    } else {
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    }
    _PPL_DATA data;
    data.strParameters = std::string(200, 'p');
    const int nCode = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 64;  // the old text fits, the new one does not
        ::setrlimit(RLIMIT_FSIZE, &small);
        const bool bWritten = WriteProfile(strPath, "t", data);
        const bool bNewWritten = WriteProfile(strNew, "t", data);
        ::setrlimit(RLIMIT_FSIZE, &old);
        if (bWritten || ReadBytes(strPath) != strOld) return 1;
        if (bNewWritten || std::filesystem::exists(strNew)) return 2;
        // With room, the same write goes through in place.
        if (!WriteProfile(strPath, "t", data) || ReadBytes(strPath) != ComposeProfile("t", data)) return 3;
        return 0;
    });
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(nCode, 0);
    EXPECT_EQ(LeftoverTemps(strPath), 0);
    std::filesystem::remove_all(dir);
}

// A saved profile keeps its mode (a private profile stays private); a link
// planted under a name a temporary file might take is never followed, nor
// is a file of the temporary name of old days ("p.ppl.tmp") touched.
TEST(ProfileWriter, SaveKeepsTheModeAndFollowsNoPlantedLink) {
    const std::filesystem::path dir = TempPath("planted");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string strPath = (dir / "p.ppl").string();
    const std::string strVictim = (dir / "victim").string();
    std::ofstream(strPath, std::ios::binary) << "// old\r\n";
    std::ofstream(strVictim, std::ios::binary) << "precious";
    ASSERT_EQ(::chmod(strPath.c_str(), 0600), 0);
    std::filesystem::create_symlink(strVictim, strPath + ".tmp");
    _PPL_DATA data;
    data.strSource = "DSN=a";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WriteProfile(strPath, "t", data));
        struct stat st {};
        ASSERT_EQ(::lstat(strPath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_EQ(ReadBytes(strPath), ComposeProfile("t", data));
    EXPECT_EQ(ReadBytes(strVictim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(strPath + ".tmp"));
    EXPECT_EQ(LeftoverTemps(strPath), 0);

    // Created exclusively: an existing name, a link to the victim, is refused.
    EXPECT_LT(CreateExclusive(strPath + ".tmp", 0600), 0);
    EXPECT_EQ(ReadBytes(strVictim), "precious");

    // A new profile is readable by others, as files are made.
    const std::string strNew = (dir / "new.ppl").string();
    ASSERT_TRUE(WriteProfile(strNew, "t", data));
    struct stat st {};
    ASSERT_EQ(::stat(strNew.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace koldar
