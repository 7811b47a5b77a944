// The CSV files of a run (the dry run's, the failed rows'): UTF-8 with a byte
// order mark, or Windows-1251 with the option Csv1251 (a character the code
// page lacks written by its number); one field per value under a header line
// naming the columns, NULL apart from an empty text; rows whole across the
// buffer's flushes.
#include "runio/dry_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "runio/rejects.h"
#include "values/codepage.h"

namespace koldar {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A field as a spreadsheet reads it: its text, and whether it was quoted
// (an unquoted empty field is NULL).
struct Field {
    std::string strText;
    bool bQuoted = false;
};

// The records of a CSV text by RFC 4180: fields split at commas outside
// quotes, records at CR LF outside quotes, "" inside quotes one quote.
std::vector<std::vector<Field>> ParseCsv(const std::string& strText) {
    std::vector<std::vector<Field>> records(1, std::vector<Field>(1));
    bool bInQuotes = false;
    for (size_t i = 0; i < strText.size(); ++i) {
        const char c = strText[i];
        Field& field = records.back().back();
        if (bInQuotes) {
            if (c == '"' && i + 1 < strText.size() && strText[i + 1] == '"') {
                field.strText += '"';
                ++i;
            } else if (c == '"') {
                bInQuotes = false;
            } else {
                field.strText += c;
            }
        } else if (c == '"') {
            EXPECT_TRUE(field.strText.empty()) << "a quote inside an unquoted field";
            bInQuotes = field.bQuoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (strText.compare(i, 2, "\r\n") == 0) {
            records.emplace_back(1);
            ++i;
        } else {
            EXPECT_NE(c, '\n') << "a bare line feed outside quotes";
            field.strText += c;
        }
    }
    EXPECT_FALSE(bInQuotes);
    EXPECT_EQ(records.back().size(), 1u);
    EXPECT_TRUE(records.back()[0].strText.empty()) << "the last line has no CR LF";
    records.pop_back();
    return records;
}

// Values a spreadsheet must get back whole, each in its own column.
struct Awkward {
    const char* szColumn;
    std::optional<std::string> value;
};
const Awkward kAwkward[] = {
    {"plain", "Сыр"},
    {"comma", "1,5"},
    {"quotes", "say \"hi\""},
    {"lines", "one\r\ntwo\nthree\r"},
    {"empty", ""},
    {"null", std::nullopt},
    {"blanks", "  padded  "},
    {"long", std::string(5000, 'x') + "ё"},
    {"имя, с запятой", "\"\""},
};

CsvColumns AwkwardColumns() {
    CsvColumns columns;
    for (const Awkward& a : kAwkward) columns.Add(a.szColumn, a.value);
    return columns;
}

void ExpectAwkwardRow(const std::vector<Field>& header, const std::vector<Field>& row, size_t nFixed) {
    ASSERT_EQ(header.size(), nFixed + std::size(kAwkward));
    ASSERT_EQ(row.size(), header.size());
    for (size_t i = 0; i < std::size(kAwkward); ++i) {
        SCOPED_TRACE(kAwkward[i].szColumn);
        EXPECT_EQ(header[nFixed + i].strText, kAwkward[i].szColumn);
        const Field& f = row[nFixed + i];
        if (!kAwkward[i].value) {
            EXPECT_TRUE(f.strText.empty() && !f.bQuoted);
        } else {
            EXPECT_EQ(f.strText, *kAwkward[i].value);
            EXPECT_TRUE(f.bQuoted || !f.strText.empty()) << "an empty text reads as NULL";
        }
    }
}

// Both files, opened back as a spreadsheet would: the byte order mark, one
// column per value, the fixed fields as before.
TEST(CsvFiles, Utf8WithBomAndOneColumnPerValue) {
    const std::string strDry = ::testing::TempDir() + "koldar_dry_values.csv";
    const std::string strRejects = ::testing::TempDir() + "koldar_rejects_values.csv";
    std::string strError;
    CDryRunFile dry;
    ASSERT_TRUE(dry.Open(strDry, strError)) << strError;
    dry.WriteRow("Кафе", "update", {{"id", "5"}}, {{"name", "'кофе'", "'café'"}}, AwkwardColumns());
    ASSERT_TRUE(dry.Close(strError)) << strError;
    CRejectsFile rejects;
    ASSERT_TRUE(rejects.Open(strRejects, strError)) << strError;
    rejects.WriteRow("Кафе", {{"id", "5"}}, {{"id", "5"}}, "Ошибка\nвторая строка", AwkwardColumns());
    ASSERT_TRUE(rejects.Close(strError)) << strError;

    for (const auto& [strPath, strFixed] : {std::pair(strDry, std::string("job,action,key,changes")),
                                            std::pair(strRejects, std::string("job,key,values,message"))}) {
        SCOPED_TRACE(strPath);
        const std::string strFile = ReadFile(strPath);
        ASSERT_EQ(strFile.rfind(kBom + strFixed + ",", 0), 0u) << strFile.substr(0, 80);
        const auto records = ParseCsv(strFile.substr(kBom.size()));
        ASSERT_EQ(records.size(), 2u);
        ExpectAwkwardRow(records[0], records[1], 4);
        EXPECT_EQ(records[1][0].strText, "Кафе");
    }
    const auto dryRecords = ParseCsv(ReadFile(strDry).substr(kBom.size()));
    EXPECT_EQ(dryRecords[1][3].strText, "name: 'кофе' -> 'café'");
    EXPECT_EQ(ParseCsv(ReadFile(strRejects).substr(kBom.size()))[1][3].strText, "Ошибка\r\nвторая строка");
}

// A header line before the first row and again where the columns change
// (another job, a delete keeping fewer columns); a row without values of its
// own stays under the header above; a file without rows holds the header
// alone.
TEST(CsvFiles, HeaderLinesWhereTheColumnsChange) {
    const std::string strPath = ::testing::TempDir() + "koldar_dry_headers.csv";
    std::string strError;
    CRejectsFile file;
    ASSERT_TRUE(file.Open(strPath, strError)) << strError;
    CsvColumns ab, b;
    ab.Add("a", "1");
    ab.Add("b", std::nullopt);
    b.Add("b", "");
    file.WriteRow("J1", {}, {}, "m1", ab);
    file.WriteRow("J1", {}, {}, "m2", ab);
    file.WriteRow("J1", {}, {}, "unread", {});
    file.WriteRow("J2", {}, {}, "m3", b);
    ASSERT_TRUE(file.Close(strError)) << strError;
    EXPECT_EQ(ReadFile(strPath), kBom +
                                     "job,key,values,message,a,b\r\nJ1,,,m1,1,\r\nJ1,,,m2,1,\r\nJ1,,,unread\r\n"
                                     "job,key,values,message,b\r\nJ2,,,m3,\"\"\r\n");

    ASSERT_TRUE(file.Open(strPath, strError)) << strError;
    ASSERT_TRUE(file.Close(strError)) << strError;
    EXPECT_EQ(ReadFile(strPath), kBom + "job,key,values,message\r\n");
    CDryRunFile dry;
    ASSERT_TRUE(dry.Open(strPath, strError, true)) << strError;
    ASSERT_TRUE(dry.Close(strError)) << strError;
    EXPECT_EQ(ReadFile(strPath), "job,action,key,changes\r\n");
}

// With Csv1251 the file is Windows-1251 without a byte order mark, a
// character the code page lacks written by its number.
TEST(CsvFiles, Windows1251WithNumbersOrUtf8WithBom) {
    const std::string strPath = ::testing::TempDir() + "koldar_dry_run.csv";
    struct Case {
        bool bWin1251;
        std::string strExpected;
    };
    const Case cases[] = {
        {true, W1251("job,action,key,changes,name\r\nКафе,update,id=5,\"name: 'кофе' -> '") +
                   "caf<U+00E9>'; q: 1,5 -> 2\",caf<U+00E9>\r\n" + W1251("Кафе,insert,id=<U+1F600>,,кофе\r\n")},
        {false, kBom +
                    "job,action,key,changes,name\r\nКафе,update,id=5,\"name: 'кофе' -> 'café'; q: 1,5 -> 2\",café\r\n"
                    "Кафе,insert,id=😀,,кофе\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bWin1251);
        CDryRunFile file;
        std::string strError;
        ASSERT_TRUE(file.Open(strPath, strError, c.bWin1251)) << strError;
        CsvColumns cafe, coffee;
        cafe.Add("name", "café");
        coffee.Add("name", "кофе");
        file.WriteRow("Кафе", "update", {{"id", "5"}}, {{"name", "'кофе'", "'café'"}, {"q", "1,5", "2"}}, cafe);
        file.WriteRow("Кафе", "insert", {{"id", "😀"}}, {}, coffee);
        ASSERT_TRUE(file.Close(strError)) << strError;
        EXPECT_EQ(ReadFile(strPath), c.strExpected);
    }
}

// Enough rows to flush the buffer several times: every row arrives whole and
// every character in its place.
TEST(CsvFiles, RowsStayWholeAcrossFlushes) {
    const std::string strPath = ::testing::TempDir() + "koldar_dry_run_long.csv";
    for (bool bWin1251 : {false, true}) {
        SCOPED_TRACE(bWin1251);
        CDryRunFile file;
        std::string strError;
        ASSERT_TRUE(file.Open(strPath, strError, bWin1251)) << strError;
        std::string strExpected = (bWin1251 ? "" : kBom) + "job,action,key,changes,id\r\n";
        for (int i = 0; i < 5000; ++i) {
            const std::string strKey = std::to_string(i);
            CsvColumns id;
            id.Add("id", strKey);
            file.WriteRow("Товары", "delete", {{"id", strKey}}, {{"é", "ё", ""}}, id);
            strExpected += (bWin1251 ? W1251("Товары") : std::string("Товары")) + ",delete,id=" + strKey + "," +
                           (bWin1251 ? "<U+00E9>: " + W1251("ё") + " -> " : std::string("é: ё -> ")) + "," + strKey +
                           "\r\n";
        }
        ASSERT_TRUE(file.Close(strError)) << strError;
        EXPECT_EQ(ReadFile(strPath), strExpected);
    }
}

}  // namespace
}  // namespace koldar
