// A fresh database per test, opened through the connection object under
// test, on every driver of the suite: SQLite, PostgreSQL and MariaDB.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/connect_info.h"
#include "db/connection.h"
#include "tests/support/test_db.h"

namespace koldar {

class DbTest : public ::testing::TestWithParam<test::DbKind> {
protected:
    void SetUp() override {
        m_db = std::make_unique<test::TestDatabase>(GetParam());
        ASSERT_TRUE(m_db->Ok()) << m_db->Problem();
        std::string strError;
        // The test's own connection writes and reads UTF-8, as the program's does.
        if (IsPg()) {
            ASSERT_TRUE(m_db->Exec("set client_encoding to 'UTF8'", &strError)) << strError;
        }
        ASSERT_TRUE(m_conn.OpenConnection(m_db->ConnectString(), strError)) << strError;
        CollectConnectionInfo(m_conn.Handle(), m_info);
        m_info.hdbc = m_conn.Handle();
    }
    void TearDown() override {
        m_conn.CloseConnection();
        m_db.reset();
    }

    bool IsPg() const { return GetParam() == test::DbKind::PostgreSQL; }
    bool IsMaria() const { return GetParam() == test::DbKind::MariaDB; }
    // What the test expects of each driver.
    template <typename T>
    T ByDriver(T sqlite, T pg, T maria) const {
        return IsPg() ? pg : IsMaria() ? maria : sqlite;
    }
    // Runs set-up SQL on the test's own connection.
    void Exec(const std::string& strSql) {
        std::string strError;
        ASSERT_TRUE(m_db->Exec(strSql, &strError)) << strSql << ": " << strError;
    }
    std::string Query(const std::string& strSql) {
        std::string strOut, strError;
        EXPECT_TRUE(m_db->QueryText(strSql, strOut, &strError)) << strSql << ": " << strError;
        return strOut;
    }

    std::unique_ptr<test::TestDatabase> m_db;
    CDbConnection m_conn;
    _CONNECT_INFO m_info;
};

inline std::string DriverTestName(const ::testing::TestParamInfo<test::DbKind>& info) {
    return test::KindName(info.param);
}

}  // namespace koldar

#define KOLDAR_ON_ALL_DRIVERS(Suite)                                                                               \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite,                                                                       \
                             ::testing::Values(::koldar::test::DbKind::SQLite, ::koldar::test::DbKind::PostgreSQL, \
                                               ::koldar::test::DbKind::MariaDB),                                   \
                             ::koldar::DriverTestName)
