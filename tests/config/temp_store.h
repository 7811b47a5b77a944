// A private settings store for one test: a fresh directory with the
// machine-wide and per-user files pointed to by the environment.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace koldar::test {

class TempStore : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/koldar-config-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_machine = m_dir + "/etc/koldar.conf";
        m_user = m_dir + "/home/koldar.conf";
        ::setenv("KOLDAR_CONFIG", m_machine.c_str(), 1);
        ::setenv("KOLDAR_USER_CONFIG", m_user.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        ::unsetenv("KOLDAR_CONFIG");
        ::unsetenv("KOLDAR_USER_CONFIG");
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string m_dir;
    std::string m_machine;
    std::string m_user;
};

}  // namespace koldar::test
