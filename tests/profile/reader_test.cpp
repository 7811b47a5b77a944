// The profile reader: the fixture file, the search rules of sections and
// elements, rejected sections and inputs that must not break it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "profile/lookup.h"
#include "profile/reader.h"
#include "values/codepage.h"

namespace koldar {
namespace {

// Joins the fixture directory named by the KOLDAR_PROFILE_DATA macro with a file name.
std::string DataPath(const char* szName) { return std::string(KOLDAR_PROFILE_DATA) + "/" + szName; }

// The prefix keeps this suite's temporary files apart from others in the gtest temporary
// directory.
std::string TempPath(const char* szName) { return ::testing::TempDir() + "koldar_reader_" + szName; }

// Binary mode writes CR and LF bytes unchanged. The temporary stream is closed at the end of the
// statement, so the file is complete before any test reads it.
void WriteBytes(const std::string& strPath, const std::string& bytes) {
    std::ofstream(strPath, std::ios::binary) << bytes;
}

// The expected texts are this source's own literals, so the reader must hand back the profile's
// Cyrillic in that form. CRLF inside multi-line values comes back as "\n". bPrepared and bRun stay
// 0 after reading.
TEST(ProfileReader, ReadsFixtureWithCyrillicTexts) {
    _PPL_DATA data;
    std::vector<std::string> rejected;
    ASSERT_TRUE(ReadProfile(DataPath("sample.ppl"), data, &rejected));
    EXPECT_TRUE(rejected.empty());

    EXPECT_EQ(data.strParameters, "I cnt(Количество строк)=10,D day(Дата отчёта),\nVA who(Автор)=Иванов");
    EXPECT_EQ(data.strSource, "DSN=Склад;UID=оператор");
    EXPECT_EQ(data.strDestination, "DSN=Учёт;UID=sa");
    ASSERT_EQ(data.arrJobs.size(), 3u);

    const _KOLDAR_INFO& a = data.arrJobs[0];
    EXPECT_EQ(a.strJobName, "Клиенты");
    EXPECT_EQ(a.nSchema, SCHEMA_COLUMNS);
    EXPECT_EQ(a.nConvertText, CONVERT_UNCHANGED);
    EXPECT_EQ(a.strSource, "select код, наименование from клиенты where дата >= :day and f(x) in (1,2)");
    EXPECT_EQ(a.strMessage, "Клиент ? загружен");
    EXPECT_EQ(a.nProcess, PROCESS_REPLACE);
    EXPECT_EQ(a.strOwner, "dbo");
    EXPECT_EQ(a.strTable, "CLIENTS");
    EXPECT_EQ(a.strCondition, "REGION = 'Москва'");
    EXPECT_EQ(a.strColumns, "K:ID(I)=$код;NAME(VA,40)=$наименование;N:STAMP(TS)=+");
    EXPECT_EQ(a.strTabCommands,
              "OnStart(delete from LOG)\nOnChange.NAME(insert into LOG values (#ID, 'имя изменено'))");
    EXPECT_EQ(a.bPrepared, 0);
    EXPECT_EQ(a.bRun, 0);

    const _KOLDAR_INFO& b = data.arrJobs[1];
    EXPECT_EQ(b.nSchema, SCHEMA_COMPLEX);
    EXPECT_EQ(b.nConvertText, CONVERT_OEMTOANSI);
    EXPECT_EQ(b.strSubSQL, "select * from строки where заказ = $номер");
    EXPECT_EQ(b.strMessage, "");
    EXPECT_EQ(b.nProcess, PROCESS_FULL);
    EXPECT_EQ(b.strOwner, "");
    EXPECT_EQ(b.strTable, "ORDERS");
    EXPECT_EQ(b.nSubProcess, PROCESS_ADD);
    EXPECT_EQ(b.strSubOwner, "dbo");
    EXPECT_EQ(b.strSubTable, "ORDER_LINES");
    EXPECT_EQ(b.strSubCondition, "");
    EXPECT_EQ(b.strSubColumns, "ORDER_NUM(I)=#NUM;QTY(DC,10,2)=~колво");
    EXPECT_EQ(b.strSubCommands, "OnInsert(update ORDERS set TOTAL = TOTAL + !QTY where NUM = #NUM)");

    const _KOLDAR_INFO& c = data.arrJobs[2];
    EXPECT_EQ(c.strJobName, "Копия остатков");
    EXPECT_EQ(c.nSchema, SCHEMA_COPY);
    EXPECT_EQ(c.nConvertText, CONVERT_ANSITOOEM);
    EXPECT_EQ(c.nProcess, PROCESS_CREATE);
    EXPECT_EQ(c.strTable, "STOCK");
}

// Neither a missing path nor a directory is read, and both leave the record as it was.
TEST(ProfileReader, MissingFileGivesFalseAndLeavesRecord) {
    _PPL_DATA data;
    data.strSource = "kept";
    EXPECT_FALSE(ReadProfile(TempPath("does_not_exist.ppl"), data));
    EXPECT_FALSE(ReadProfile(::testing::TempDir(), data));  // a folder, not a file
    EXPECT_EQ(data.strSource, "kept");
}

// Profiles are Windows-1251; one saved as UTF-8 by another editor is refused
// by name rather than read as other letters. A file of ASCII only is both.
TEST(ProfileReader, Utf8FileIsRefusedWithItsName) {
    // strText is kept in this source's encoding, which is the UTF-8 that the reader must refuse.
    const std::string strText = "// t\r\nCONNECT{\r\nSource(DSN=Склад)\r\n}\r\n";
    struct Case {
        const char* szName;
        std::string bytes;
        bool bRead;
    };
    // A BOM alone is enough to refuse a file. The W1251 form of the same text is read, and pure
    // ASCII is read as Windows-1251.
    const Case cases[] = {
        {"utf8.ppl", strText, false},
        {"bom.ppl", "\xEF\xBB\xBF// t\r\n", false},
        {"cp1251.ppl", W1251(strText), true},
        {"ascii.ppl", "// t\r\nCONNECT{\r\nSource(DSN=a)\r\n}\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        WriteBytes(TempPath(c.szName), c.bytes);
        _PPL_DATA data;
        data.strSource = "kept";
        std::string strError;
        // The rejected list is optional (nullptr here), while the error text is requested.
        EXPECT_EQ(ReadProfile(TempPath(c.szName), data, nullptr, &strError), c.bRead);
        if (c.bRead) {
            EXPECT_EQ(strError, "");
            EXPECT_NE(data.strSource, "kept");
        } else {
            // The refusal names the path and leaves the record untouched.
            EXPECT_EQ(strError, "Файл профиля " + TempPath(c.szName) +
                                    " записан в кодировке UTF-8; профили хранятся в кодировке Windows-1251");
            EXPECT_EQ(data.strSource, "kept");
        }
    }
    // Reading the Windows-1251 file gives back the same text as the UTF-8 literal.
    _PPL_DATA data;
    ASSERT_TRUE(ReadProfile(TempPath("cp1251.ppl"), data));
    EXPECT_EQ(data.strSource, "DSN=Склад");
}

TEST(ProfileReader, BareLfAndCrLfFilesReadTheSame) {
    const std::string lf =
        "// t\nPARAMETERS{\nI a(b)\n}\nCONNECT{\nSource(S)\nDestination(D)\n}\n"
        "KOLDAR{\nName(J)\nSource(select 1\nfrom t)\nDestination(table=T)\n}\n";
    std::string crlf;
    // Builds the CRLF copy by putting a CR before every LF of the LF text.
    for (char ch : lf) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    _PPL_DATA a, b;
    WriteBytes(TempPath("lf.ppl"), lf);
    WriteBytes(TempPath("crlf.ppl"), crlf);
    ASSERT_TRUE(ReadProfile(TempPath("lf.ppl"), a));
    ASSERT_TRUE(ReadProfile(TempPath("crlf.ppl"), b));
    ASSERT_EQ(a.arrJobs.size(), 1u);
    ASSERT_EQ(b.arrJobs.size(), 1u);
    EXPECT_EQ(b.strParameters, "I a(b)");
    EXPECT_EQ(b.arrJobs[0].strSource, "select 1\nfrom t");
    EXPECT_EQ(a.arrJobs[0].strSource, b.arrJobs[0].strSource);
    // Only CR LF pairs become LF; lone CRs, including one at the end, are kept.
    EXPECT_EQ(ToTextMode("a\r\n\r\rb\r"), "a\n\r\rb\r");
}

// Section rules: openings with case, the position-0 rule, the dropped
// character before "}", bodies cut at the first "}".
struct SectionCase {
    // The expected top-level values after parsing szText, plus the number of jobs read; the
    // parameters and connection sections have no rejection path.
    const char* szName;
    const char* szText;
    const char* szParameters;
    const char* szSource;
    const char* szDestination;
    size_t nJobs;
};

// PARAMETERS and CONNECT opening at position 0 are not found, so these texts start with a comment
// line, while a KOLDAR at 0 is read. A body ends at its first "}", so a driver in braces cuts
// CONNECT short. The character just before "}" is dropped, which is why "Destination(D)" loses its
// ")". The first occurrence counts, even one inside the title line.
const SectionCase kSectionCases[] = {
    {"normal", "//\nPARAMETERS{\n I a(b) \n}\nCONNECT{\nSource( S )\nDestination(D)\n}\n", "I a(b)", "S", "D", 0},
    {"at position 0", "PARAMETERS{\nI a(b)\n}\nCONNECT{\nSource(S)\n}\n", "", "S", "", 0},
    {"connect at 0", "CONNECT{\nSource(S)\nDestination(D)\n}\n", "", "", "", 0},
    {"lower case opening", "//\nparameters{\nI a(b)\n}\nconnect{\nSource(S)\n}\n", "", "", "", 0},
    {"no closing brace", "//\nPARAMETERS{\nI a(b)\n", "", "", "", 0},
    {"empty body", "//\nPARAMETERS{}CONNECT{}", "", "", "", 0},
    {"char before brace dropped", "//\nCONNECT{Source(S) Destination(D)}", "", "S", "", 0},
    {"driver in braces", "//\nCONNECT{\nSource(DRIVER={SQLite3};Database=x)\nDestination(D)\n}\n", "", "", "", 0},
    {"first occurrence counts", "//\nPARAMETERS{\nI a(b)\n}\nPARAMETERS{\nI c(d)\n}\n", "I a(b)", "", "", 0},
    {"title taken for section", "// PARAMETERS{ x }\nPARAMETERS{\nI a(b)\n}\n", "x", "", "", 0},
    {"job at position 0", "KOLDAR{Name(J) Source(s) Destination(table=T) }", "", "", "", 1},
    {"job without brace ends search",
     "//\nKOLDAR{Name(J) Source(s) Destination(table=T)\n}\nKOLDAR{Name(K) Source(s) Destination(table=T)\n", "", "",
     "", 1},
    {"empty and blank jobs skipped", "//\nKOLDAR{}KOLDAR{ \n\t }KOLDAR{\n\n}", "", "", "", 0},
    {"koldar in lower case ignored", "//\nkoldar{Name(J) Source(s) Destination(table=T)\n}\n", "", "", "", 0},
};

// A value-parameterised fixture that runs one SectionCase per instance.
class SectionRules : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SectionRules, Apply) {
    const SectionCase& c = GetParam();
    _PPL_DATA data;
    std::vector<std::string> rejected;
    // Calls ParseProfileText on the text directly, so neither file reading nor code page checks
    // take part.
    ParseProfileText(c.szText, data, &rejected);
    EXPECT_EQ(data.strParameters, c.szParameters);
    EXPECT_EQ(data.strSource, c.szSource);
    EXPECT_EQ(data.strDestination, c.szDestination);
    EXPECT_EQ(data.arrJobs.size(), c.nJobs);
    EXPECT_TRUE(rejected.empty());
}

// gtest names may hold only letters, digits and "_", so every other character of a case name
// becomes "_".
INSTANTIATE_TEST_SUITE_P(Profile, SectionRules, ::testing::ValuesIn(kSectionCases), [](const auto& paramInfo) {
    std::string s = paramInfo.param.szName;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

// The Source value is trimmed, and quotes have no special meaning: the first balancing ")" ends
// it. Destination keys match in any case. A value stops at ".", ",", ";" or whitespace, so
// "table=dbo.T" gives "dbo". Process codes are add 1, replace 2, full 3; "drop" and a missing
// process give 0.
TEST(ProfileReader, JobElementsFollowTheSearchRules) {
    struct Case {
        const char* szBody;
        const char* szSource;
        const char* szOwner;
        const char* szTable;
        int nProcess;
    };
    const Case cases[] = {
        {"Name(x) Source( select f(x) from t where a in (1,2) ) Destination(table=T)",
         "select f(x) from t where a in (1,2)", "", "T", 0},
        // The ")" inside the quotes balances the "(".
        {"Name(x) Source(select ')' from t) Destination(table=T)", "select '", "", "T", 0},
        {"Name(x) Source(s) Destination(process=add owner= table=T)", "s", "", "T", 1},
        {"Name(x) Source(s) Destination(table=dbo.T process=Full)", "s", "", "dbo", 3},
        {"name(x) SOURCE(s) dEsTiNaTiOn(PROCESS=replace OWNER=o TABLE=t)", "s", "o", "t", 2},
        {"Name(x) Source(s) Destination(process=drop table=T,owner=o;)", "s", "o", "T", 0},
        {"Name(x) Source(s) Destination(table=)", "s", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szBody);
        _KOLDAR_INFO job;
        std::string strError;
        ASSERT_TRUE(ParseJobSection(c.szBody, job, strError));
        EXPECT_EQ(job.strJobName, "x");
        EXPECT_EQ(job.strSource, c.szSource);
        EXPECT_EQ(job.strOwner, c.szOwner);
        EXPECT_EQ(job.strTable, c.szTable);
        EXPECT_EQ(job.nProcess, c.nProcess);
    }
}

// Elements are found by their first occurrence anywhere in the body, even nested inside another
// element's value.
TEST(ProfileReader, CodesAndFirstOccurrence) {
    _KOLDAR_INFO job;
    std::string strError;
    ASSERT_TRUE(
        ParseJobSection("Name(J) Schema(complex) ConvertText(ansitooem) Source(s) "
                        "Destination(table=T columns(A;Detail(x)) condition(c)) "
                        "Detail(process=full owner=o table=S) TabCommands(OnEnd(x)) SubCommands(OnStart(y))",
                        job, strError));
    EXPECT_EQ(job.nSchema, SCHEMA_COMPLEX);
    EXPECT_EQ(job.nConvertText, CONVERT_ANSITOOEM);
    EXPECT_EQ(job.strColumns, "A;Detail(x)");
    EXPECT_EQ(job.strCondition, "c");
    // "Detail(" inside the field map comes first and is taken for the element.
    EXPECT_EQ(job.strSubTable, "");
    EXPECT_EQ(job.nSubProcess, 0);
    EXPECT_EQ(job.strTabCommands, "OnEnd(x)");
    EXPECT_EQ(job.strSubCommands, "OnStart(y)");

    _KOLDAR_INFO other;
    // An unknown schema, an empty ConvertText and an empty Destination all read as 0 without
    // rejecting the job.
    ASSERT_TRUE(ParseJobSection("Name(J) Schema(TABLE) ConvertText() Source(s) Destination()", other, strError));
    EXPECT_EQ(other.nSchema, 0);
    EXPECT_EQ(other.nConvertText, 0);
    EXPECT_EQ(other.nProcess, 0);
}

// A missing Name, Source or Destination rejects the section. The message names the element in
// angle brackets and quotes the body without its surrounding line breaks. The first section's COPY
// schema must not leak into the next job.
TEST(ProfileReader, RejectedSectionsAreReportedAndSkipped) {
    const std::string text =
        "//\nKOLDAR{\nName(first) Schema(COPY) Destination(table=A)\n}\n"
        "KOLDAR{\nName(second) Source(s2) Destination(table=B)\n}\n"
        "KOLDAR{\nSource(s3) Destination(table=C)\n}\n"
        "KOLDAR{\nName(fourth) Source(s4)\n}\n"
        "KOLDAR{\nName(fifth) Source(s5\n}\n";
    _PPL_DATA data;
    std::vector<std::string> rejected;
    ParseProfileText(text, data, &rejected);
    ASSERT_EQ(data.arrJobs.size(), 1u);
    EXPECT_EQ(data.arrJobs[0].strJobName, "second");
    EXPECT_EQ(data.arrJobs[0].nSchema, SCHEMA_COLUMNS);  // nothing of the first section
    EXPECT_EQ(data.arrJobs[0].strTable, "B");
    ASSERT_EQ(rejected.size(), 4u);
    EXPECT_EQ(rejected[0], "Ошибка в описании:\n<Source>:\nName(first) Schema(COPY) Destination(table=A)");
    EXPECT_EQ(rejected[1], "Ошибка в описании:\n<Name>:\nSource(s3) Destination(table=C)");
    EXPECT_EQ(rejected[2], "Ошибка в описании:\n<Destination>:\nName(fourth) Source(s4)");
    // The unbalanced Source( makes the element missing.
    EXPECT_EQ(rejected[3], "Ошибка в описании:\n<Source>:\nName(fifth) Source(s5");
}

// The body ends at the "}" of "{fn now()}", leaving Source( unbalanced. That section is rejected,
// and the remainder after the cut yields no job.
TEST(ProfileReader, BraceInsideJobCutsTheSection) {
    const std::string text =
        "//\nKOLDAR{\nName(J)\nSource(select {fn now()} from t)\nDestination(table=T)\n}\n"
        "KOLDAR{\nName(K)\nSource(s)\nDestination(table=U)\n}\n";
    _PPL_DATA data;
    std::vector<std::string> rejected;
    ParseProfileText(text, data, &rejected);
    // The first body ends at the brace of the escape: its Source( is not balanced.
    ASSERT_EQ(rejected.size(), 1u);
    ASSERT_EQ(data.arrJobs.size(), 1u);
    EXPECT_EQ(data.arrJobs[0].strJobName, "K");
}

// Parenthesised lookup matches the keyword in any case, anywhere (even inside a word), at its
// first occurrence. The value is trimmed of all whitespace and keeps nested balanced parentheses.
// Key lookup is a substring search as well, so "subtable=S" answers "table". Every failed lookup
// leaves the value as it was.
TEST(ProfileLookup, ParenthesisedAndKeyLookups) {
    struct Case {
        const char* szText;
        const char* szKeyword;
        bool bFound;
        const char* szValue;
    };
    const Case paren[] = {
        {"Name( a b )", "name", true, "a b"},
        {"xname(a) name(b)", "NAME", true, "a"},  // anywhere, also inside a word
        {"Name (a)", "Name", false, "old"},       // "(" must follow directly
        {"Name(a(b)c)", "Name", true, "a(b)c"},
        {"Name(a(b", "Name", false, "old"},
        {"Name(()", "Name", false, "old"},
        {"Name())", "Name", true, ""},
        {"Name(\t\r\n\v\f)", "Name", true, ""},
        {"Name(", "Name", false, "old"},
        {"", "Name", false, "old"},
    };
    for (const Case& c : paren) {
        SCOPED_TRACE(c.szText);
        std::string value = "old";
        EXPECT_EQ(GetParenValue(c.szText, c.szKeyword, value), c.bFound);
        EXPECT_EQ(value, c.szValue);
    }
    const Case key[] = {
        {"table=T owner=o", "TABLE", true, "T"},    {"table=", "table", true, ""},
        {"table=a.b", "table", true, "a"},          {"table=a\tb", "table", true, "a"},
        {"table=a=b", "table", true, "a"},          {"table =a", "table", false, "old"},
        {"subtable=S table=T", "table", true, "S"}, {"TaBlE=Ivan", "table", true, "Ivan"},
    };
    for (const Case& c : key) {
        SCOPED_TRACE(c.szText);
        std::string value = "old";
        EXPECT_EQ(GetKeyValue(c.szText, c.szKeyword, value), c.bFound);
        EXPECT_EQ(value, c.szValue);
    }
}

// The "s" literals keep the bytes after an embedded NUL.
TEST(ProfileReader, OddBytesDoNotBreakIt) {
    using namespace std::string_literals;
    const std::string cases[] = {
        "//\nKOLDAR{Name(\0a) Source(\0) Destination(table=\0T)\n}"s,
        "//\nKOLDAR{",
        "//\nKOLDAR{}",
        "KOLDAR{\n}",
        "//\nPARAMETERS{",
        "//\nCONNECT{Source(",
        "}}}}{{{{((((()))))",
        "//\nKOLDAR{Name())))) Source((((( Destination(table=T)\n}",
        "\0"s,
        "",
    };
    for (const std::string& text : cases) {
        _PPL_DATA data;
        std::vector<std::string> rejected;
        ParseProfileText(text, data, &rejected);
        EXPECT_LE(data.arrJobs.size(), 1u);
    }
    _PPL_DATA data;
    ParseProfileText(cases[0], data);
    ASSERT_EQ(data.arrJobs.size(), 1u);
    // The NUL survives into the job name, which is two bytes long.
    EXPECT_EQ(data.arrJobs[0].strJobName, std::string("\0a", 2));
}

// A large file must read in about linear time; these inputs make a quadratic
// search or balancing unbearably slow, so the test would not finish.
TEST(ProfileReader, LargeInputs) {
    // 50 MiB of input.
    constexpr size_t kSize = 50u << 20;
    std::string huge = "// big\nKOLDAR{\nName(big)\nSource(";
    while (huge.size() < kSize) huge += "f(x) ";
    // The Source is a long run of balanced "f(x) " groups.
    huge += ")\nDestination(table=T)\n}\n";
    const std::string strPath = TempPath("huge.ppl");
    WriteBytes(strPath, huge);
    _PPL_DATA data;
    ASSERT_TRUE(ReadProfile(strPath, data));
    ASSERT_EQ(data.arrJobs.size(), 1u);
    EXPECT_GT(data.arrJobs[0].strSource.size(), kSize - 100);
    // Removes the file so a 50 MiB leftover does not stay in the temporary directory.
    std::remove(strPath.c_str());

    // A nesting depth of kSize / 2 that the balancing must follow to its end; the whole run
    // becomes the Source value of exactly kSize characters.
    std::string nested = "//\nKOLDAR{Name(a) Source(";
    nested.append(kSize / 2, '(');
    nested.append(kSize / 2, ')');
    nested += ")\nDestination(table=T)\n}";
    // data still holds the previous job, and the expected count of 1 shows that parsing replaces
    // the job list.
    ParseProfileText(nested, data);
    ASSERT_EQ(data.arrJobs.size(), 1u);
    EXPECT_EQ(data.arrJobs[0].strSource.size(), kSize);
    EXPECT_EQ(data.arrJobs[0].strTable, "T");
    // Frees the 50 MiB before the next input is built.
    nested.clear();
    nested.shrink_to_fit();

    std::string many;
    while (many.size() < kSize / 16) many += "KOLDAR{Name(j) Source(s) Destination(table=T)\n}";
    ParseProfileText(many, data);
    EXPECT_EQ(data.arrJobs.size(), many.size() / 47);

    std::string keywords = "//\nKOLDAR{";
    while (keywords.size() < kSize / 4) keywords += "nAmE sOuRcE DeStInAtIoN ";
    keywords += "}";
    std::vector<std::string> rejected;
    ParseProfileText(keywords, data, &rejected);
    EXPECT_TRUE(data.arrJobs.empty());
    EXPECT_EQ(rejected.size(), 1u);
}

}  // namespace
}  // namespace koldar
