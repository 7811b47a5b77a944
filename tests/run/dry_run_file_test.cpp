// The dry run's CSV file: Windows-1251 with a character the code page lacks
// written by its number, or UTF-8 with the option LogUtf8; rows whole across
// the buffer's flushes.
#include "runio/dry_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "values/codepage.h"

namespace koldar {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(DryRunFile, Windows1251WithNumbersOrUtf8) {
    const std::string strPath = ::testing::TempDir() + "koldar_dry_run.csv";
    struct Case {
        bool bUtf8;
        std::string strExpected;
    };
    const Case cases[] = {
        {false, W1251("job,action,key,changes\r\nКафе,update,id=5,\"name: 'кофе' -> '") +
                    "caf<U+00E9>'; q: 1,5 -> 2\"\r\n" + W1251("Кафе,insert,id=<U+1F600>,\r\n")},
        {true,
         "job,action,key,changes\r\nКафе,update,id=5,\"name: 'кофе' -> 'café'; q: 1,5 -> 2\"\r\n"
         "Кафе,insert,id=😀,\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bUtf8);
        CDryRunFile file;
        std::string strError;
        ASSERT_TRUE(file.Open(strPath, strError, c.bUtf8)) << strError;
        file.WriteRow("Кафе", "update", {{"id", "5"}}, {{"name", "'кофе'", "'café'"}, {"q", "1,5", "2"}});
        file.WriteRow("Кафе", "insert", {{"id", "😀"}}, {});
        ASSERT_TRUE(file.Close(strError)) << strError;
        EXPECT_EQ(ReadFile(strPath), c.strExpected);
    }
}

// Enough rows to flush the buffer several times: every row arrives whole and
// every character in its place.
TEST(DryRunFile, RowsStayWholeAcrossFlushes) {
    const std::string strPath = ::testing::TempDir() + "koldar_dry_run_long.csv";
    for (bool bUtf8 : {false, true}) {
        SCOPED_TRACE(bUtf8);
        CDryRunFile file;
        std::string strError;
        ASSERT_TRUE(file.Open(strPath, strError, bUtf8)) << strError;
        std::string strExpected = "job,action,key,changes\r\n";
        for (int i = 0; i < 5000; ++i) {
            const std::string strKey = std::to_string(i);
            file.WriteRow("Товары", "delete", {{"id", strKey}}, {{"é", "ё", ""}});
            strExpected += (bUtf8 ? std::string("Товары") : W1251("Товары")) + ",delete,id=" + strKey + "," +
                           (bUtf8 ? std::string("é: ё -> ") : "<U+00E9>: " + W1251("ё") + " -> ") + "\r\n";
        }
        ASSERT_TRUE(file.Close(strError)) << strError;
        EXPECT_EQ(ReadFile(strPath), strExpected);
    }
}

}  // namespace
}  // namespace koldar
