// UUID columns: read, compared, bound and used as the key, row by row and in
// batches. PostgreSQL keeps them as uuid; a data source without the type
// (SQLite) gets them as their 36-character text.
#include "engine_fixture.h"

namespace koldar {
namespace {

class UuidTest : public EngineTest {
protected:
    static constexpr const char* kA = "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11";
    static constexpr const char* kB = "00000000-0000-0000-0000-000000000000";
    static constexpr const char* kC = "ffffffff-ffff-ffff-ffff-ffffffffffff";
    static constexpr const char* kD = "123e4567-e89b-12d3-a456-426614174000";

    void MakeSource() {
        src.Exec(src.IsPg() ? "create table u (id uuid not null, name varchar(20), ref uuid)"
                            : "create table u (id varchar(36) not null, name varchar(20), ref varchar(36))");
        src.Exec("create unique index u_pk on u (id)");
        src.Exec(std::string("insert into u values ('") + kA + "', 'a', '" + kD + "')");
        src.Exec(std::string("insert into u values ('") + kB + "', 'b', NULL)");
        src.Exec(std::string("insert into u values ('") + kC + "', 'c', '" + kA + "')");
    }
    std::string Type() const { return dst.IsPg() ? "uuid" : "varchar(36)"; }
    void MakeDest() {
        dst.Exec("drop table if exists u");
        dst.Exec("create table u (id " + Type() + " not null, name varchar(20), ref " + Type() + ")");
        dst.Exec("create unique index u_pk on u (id)");
    }
    // Runs the job; the counts of what it wrote.
    DryRunCounts RunJob(_KOLDAR_INFO job, uint32_t nBatchRows) {
        settings.BatchRows = nBatchRows;
        nWarnings = nErrors = 0;
        CKoldar k(0, &src.info, &dst.info, &job, &params, &ctx);
        std::string strError;
        EXPECT_TRUE(k.Prepare(strError) && k.Execute(strError, nWarnings, nErrors)) << strError;
        EXPECT_EQ(nErrors, 0);
        EXPECT_EQ(nWarnings, 0);
        return k.Counts();
    }
    // The texts as the database writes them (PostgreSQL's driver hands a
    // uuid over in capitals).
    Rows DestRows() {
        return dst.Rows("select cast(id as varchar(36)), name, cast(ref as varchar(36)) from u order by name");
    }
    _KOLDAR_INFO UuidJob(int nProcess) {
        _KOLDAR_INFO job = Job(nProcess, SCHEMA_COLUMNS, "K:id=$id;name=$name;ref=$ref");
        job.strSource = "select id, name, ref from u order by name";
        job.strTable = "u";
        return job;
    }
};

TEST_P(UuidTest, CreateMakesTheTypeOrItsText) {
    MakeSource();
    _KOLDAR_INFO job = Job(PROCESS_CREATE, SCHEMA_COPY, "");
    job.strSource = "select id, name, ref from u order by name";
    job.strTable = "u";
    if (!src.IsPg()) GTEST_SKIP() << "a text source makes a text column";
    const DryRunCounts c = RunJob(job, 500);
    EXPECT_EQ(c.nInserts, 3);
    EXPECT_EQ(DestRows(),
              (Rows{std::string(kA) + "|a|" + kD, std::string(kB) + "|b|NULL", std::string(kC) + "|c|" + kA}));
    if (dst.IsPg()) {
        EXPECT_EQ(dst.One("select data_type from information_schema.columns where table_name = 'u' and "
                          "column_name = 'id'"),
                  "uuid");
    } else {
        EXPECT_EQ(dst.One("select typeof(id) || length(id) from u where name = 'a'"), "text36");
        EXPECT_NE(dst.One("select sql from sqlite_master where name = 'u'").find("(36)"), std::string::npos);
    }
}

// REPLACE and FULL with a UUID key, row by row and in batches: a second run
// finds every row equal and changes nothing.
TEST_P(UuidTest, KeyForReplaceAndFull) {
    MakeSource();
    for (uint32_t nBatch : {1u, 500u}) {
        SCOPED_TRACE("BatchRows " + std::to_string(nBatch));
        MakeDest();
        dst.Exec(std::string("insert into u values ('") + kB + "', 'b', '" + kC + "')");  // ref changes
        dst.Exec(std::string("insert into u values ('") + kD + "', 'd', NULL)");          // gone from the source
        DryRunCounts c = RunJob(UuidJob(PROCESS_REPLACE), nBatch);
        EXPECT_EQ(c.nInserts, 2);
        EXPECT_EQ(c.nUpdates, 1);
        c = RunJob(UuidJob(PROCESS_REPLACE), nBatch);
        EXPECT_EQ(c.nInserts + c.nUpdates, 0);

        c = RunJob(UuidJob(PROCESS_FULL), nBatch);
        EXPECT_EQ(c.nDeletes, 1);
        EXPECT_EQ(c.nInserts + c.nUpdates, 0);
        EXPECT_EQ(DestRows(),
                  (Rows{std::string(kA) + "|a|" + kD, std::string(kB) + "|b|NULL", std::string(kC) + "|c|" + kA}));
        c = RunJob(UuidJob(PROCESS_FULL), nBatch);
        EXPECT_EQ(c.nInserts + c.nUpdates + c.nDeletes, 0);
    }
}

// A text that is no UUID fails its row by name; the other rows go in.
TEST_P(UuidTest, TextThatIsNoUuidFailsItsRow) {
    if (!dst.IsPg() || src.IsPg()) GTEST_SKIP() << "a text into a uuid column";
    MakeSource();
    src.Exec("insert into u values ('not-a-uuid', 'x', NULL)");
    MakeDest();
    settings.BatchRows = 1;
    _KOLDAR_INFO job = UuidJob(PROCESS_REPLACE);
    CKoldar k(0, &src.info, &dst.info, &job, &params, &ctx);
    std::string strError;
    ASSERT_TRUE(k.Prepare(strError) && k.Execute(strError, nWarnings, nErrors)) << strError;
    EXPECT_EQ(nErrors, 1);
    EXPECT_EQ(DestRows().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Drivers, UuidTest,
                         ::testing::Values(DriverPair{test::DbKind::PostgreSQL, test::DbKind::PostgreSQL},
                                           DriverPair{test::DbKind::PostgreSQL, test::DbKind::SQLite},
                                           DriverPair{test::DbKind::SQLite, test::DbKind::PostgreSQL}),
                         DriverPairName);

}  // namespace
}  // namespace koldar
