// The desktop tests run on the offscreen platform, with a settings store of
// their own: one QApplication for the whole run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("koldar_ui_tests_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("KOLDAR_CONFIG", (dir / "koldar.conf").c_str(), 1);
    setenv("KOLDAR_USER_CONFIG", (dir / "user.conf").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int nResult = RUN_ALL_TESTS();
    std::filesystem::remove_all(dir);
    return nResult;
}
