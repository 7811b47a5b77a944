// A run of one profile between two databases of the suite's servers, through
// the run driver with the scripted run interface: the exact-value tests and
// the conversion matrix share it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "run/run_driver.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "tests/acceptance/scenario.h"
#include "tests/support/scripted_ui.h"
#include "values/codepage.h"

namespace koldar {

using test::DbKind;
using test::TestDatabase;

// A run between two databases of the suite's servers.
class ExactRun {
public:
    std::unique_ptr<TestDatabase> src, dst;
    std::filesystem::path dir;
    _APP_SETTINGS settings;
    std::unique_ptr<CProtocolFiles> files;
    ScriptedRunUi ui;
    RunContext ctx;

    bool Open(DbKind source, DbKind dest, const std::string& strName) {
        test::UseTestOdbcIni();
        src = std::make_unique<TestDatabase>(source);
        dst = std::make_unique<TestDatabase>(dest);
        if (!src->Ok() || !dst->Ok()) {
            ADD_FAILURE() << src->Problem() << dst->Problem();
            return false;
        }
        std::string err;
        if (!accept::SpeakUtf8(*src, &err) || !accept::SpeakUtf8(*dst, &err)) {
            ADD_FAILURE() << err;
            return false;
        }
        dir = std::filesystem::path(test::ProcessTempDir()) / strName;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        accept::SetUpRun(dir.string(), settings, files, ctx);
        ctx.pUi = &ui;
        return true;
    }
    ~ExactRun() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::string Log() const { return ToUtf8(accept::ReadFile((dir / "koldar.log").string())); }

    // Runs check row by row, then in batches of the default size with the
    // bulk load, as users run (into PostgreSQL and MariaDB the batches of
    // CREATE and ADD then go by the server's bulk path, and the protocol
    // must say so).
    template <typename Check>
    void RowByRowThenInBatches(Check check) {
        for (const bool bBatches : {false, true}) {
            SCOPED_TRACE(bBatches ? "in batches" : "row by row");
            settings.BatchRows = bBatches ? kDefaultBatchRows : 1;
            settings.BulkLoad = bBatches ? 1 : 0;
            check();
            if (bBatches && dst->Kind() != DbKind::SQLite) {
                EXPECT_NE(Log().find("пакетов загружено через"), std::string::npos) << Log().substr(0, 3000);
            }
        }
        settings.BatchRows = 0;
        settings.BulkLoad = 0;
    }

    static std::string Conn(const TestDatabase& db) {
        return db.ConnectString() + (db.Kind() == DbKind::PostgreSQL ? ";BoolsAsChar=0" : "");
    }
    // One COPY job from strQuery into strTable; expects nErrors failed rows.
    RunOutcome Copy(const char* szProcess, const std::string& strQuery, const std::string& strTable, int nErrors = 0) {
        RunOutcome out = Run(szProcess, strQuery, strTable);
        EXPECT_EQ(out.nErrors, nErrors) << Log().substr(0, 3000);
        return out;
    }
    // The same job, its outcome unchecked but for a run that reached its jobs.
    RunOutcome Run(const char* szProcess, const std::string& strQuery, const std::string& strTable) {
        const std::string strText = "// Типы\nPARAMETERS{\n}\nCONNECT{\nSource(" + Conn(*src) + ")\nDestination(" +
                                    Conn(*dst) + ")\n}\nKOLDAR{\nName(Типы)\nSchema(COPY)\nSource(" + strQuery +
                                    ")\nDestination(process=" + szProcess + " owner= table=" + strTable + ")\n}\n";
        const std::string path = (dir / "types.ppl").string();
        std::ofstream(path, std::ios::binary) << test::FileText(strText);
        RunRequest req;
        req.strPath = path;
        req.strTitle = "Типы";
        RunOutcome out;
        EXPECT_EQ(RunProfile(ctx, req, &out), 1) << out.strError;
        EXPECT_EQ(out.nPrepareFailures, 0) << Log().substr(0, 3000);
        return out;
    }
    static void ExpectNothingChanged(const RunOutcome& out) {
        ASSERT_EQ(out.arrJobCounts.size(), 1u);
        EXPECT_EQ(out.arrJobCounts[0], "Типы: добавлено 0, изменено 0, удалено 0, ошибок 0");
    }
    // The rows of a query on one side, "|" between columns, NULL as <NULL>.
    static std::vector<std::string> Rows(TestDatabase& db, const std::string& strSql) {
        std::vector<std::string> rows;
        std::string err;
        if (!accept::QueryRows(db.ConnectString(), strSql, rows, err)) ADD_FAILURE() << strSql << ": " << err;
        return rows;
    }
};

}  // namespace koldar
