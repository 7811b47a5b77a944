// A private settings store for one test: a fresh directory with the
// machine-wide and per-user files pointed to by the environment.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
        for (const auto& [name, value] : m_savedEnv) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        m_savedEnv.clear();
    }

    // A HOME of the test's own that does not exist yet, and no XDG folders:
    // the user's folders of a first start. TearDown puts the variables back.
    void UseEmptyHome() {
        for (const char* name : {"HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}) {
            const char* value = ::getenv(name);
            m_savedEnv.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        m_home = m_dir + "/user";
        ::setenv("HOME", m_home.c_str(), 1);
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("XDG_DATA_HOME");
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
    std::string m_home;  // set by UseEmptyHome

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnv;
};

}  // namespace koldar::test
