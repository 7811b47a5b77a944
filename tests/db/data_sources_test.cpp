// The data-source list on the real driver manager, with ini files of the
// test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "db/data_sources.h"

namespace koldar {
namespace {

TEST(DataSources, ListsUserAndSystemSourcesAndCutsLongNames) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("koldar_dsn_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string str31(31, 'n');
    const std::string str40 = "long_" + std::string(35, 'x');
    std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=libsqlite3odbc.so\n";
    std::ofstream(dir / "odbc.ini") << "[system_one]\nDriver=SQLite3\nDatabase=/tmp/a.db\n";
    std::ofstream(dir / "user.ini") << "[user one]\nDriver=SQLite3\nDescription=" << std::string(600, 'd') << "\n\n["
                                    << str31 << "]\nDriver=SQLite3\n\n[" << str40 << "]\nDriver=SQLite3\n";
    ::setenv("ODBCSYSINI", dir.c_str(), 1);
    ::setenv("ODBCINI", (dir / "user.ini").c_str(), 1);

    std::vector<std::string> arrNames = ListDataSources();
    std::sort(arrNames.begin(), arrNames.end());
    // A name of 31 bytes fits whole; a longer one keeps its first 31; a
    // description longer than its buffer does not stop the list.
    std::vector<std::string> arrExpected = {"system_one", "user one", str31, str40.substr(0, 31)};
    std::sort(arrExpected.begin(), arrExpected.end());
    EXPECT_EQ(arrNames, arrExpected);
    // Asking again starts from the first source again.
    EXPECT_EQ(ListDataSources().size(), 4u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace koldar
