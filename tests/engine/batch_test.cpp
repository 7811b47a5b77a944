// Rows carried in batches give exactly what the row-by-row run gives: the
// same destination rows, message-file lines, protocol text, counters and
// result, on source rows that fail in every way a row can fail, with keys
// that compare only as the database compares them.
#include <algorithm>
#include <functional>

#include "db/bulk_session.h"
#include "engine_fixture.h"

namespace koldar {
namespace {

class BatchTest : public EngineTest {
protected:
    using EngineTest::Job;
    // A job on the source select strSource into strTable, with a message
    // line where one is given.
    _KOLDAR_INFO Job(int nProcess, int nSchema, const std::string& columns, const std::string& strSource,
                     const std::string& strTable, const std::string& strMessage = "") {
        _KOLDAR_INFO job = EngineTest::Job(nProcess, nSchema, columns);
        job.strSource = strSource;
        job.strTable = strTable;
        job.strMessage = strMessage;
        return job;
    }

    // What one run leaves behind.
    struct Outcome {
        bool bResult = false;
        std::string strError;
        int32_t nWarnings = 0, nErrors = 0;
        Rows rows;
        std::string strMessages, strProtocol;
        size_t nBatched = 0;
        size_t nWrittenAhead = 0;  // batches committed on the writing thread
        size_t nBulk = 0;          // of them, batches loaded by the bulk session
        size_t nSnapshotHits = 0;
        size_t nClosedBySize = 0, nAloneBySize = 0, nLargestBatch = 0;
        size_t nLargestSourceFetch = 0;
        size_t nKeyedSteps = 0, nKeyedScanSteps = 0;
        bool bSnapshotUsed = false;
        DryRunCounts counts;
    };

    // The text-key destination: case-blind keys on SQLite, blank-padded keys
    // on PostgreSQL, both on MariaDB (its default collation), a name that must be there and is short, a date.
    void MakeTextDest(bool bWithRows) {
        dst.Exec("drop table if exists t");
        // A NOT NULL column takes a NULL as its empty value; the CHECK refuses a row.
        dst.Exec(dst.IsPg() ? "create table t (k char(4) not null, name varchar(12) not null check (name <> 'bad'), "
                              "d date, n integer)"
                 : dst.IsMaria() ? "create table t (k varchar(4) not null, name varchar(12) not null check (name <> "
                                   "'bad'), d date, n integer)"
                                 : "create table t (k varchar(4) collate nocase not null, name varchar(12) not null "
                                   "check (name <> 'bad'), d date, n integer)");
        dst.Exec("create unique index t_pk on t (k)");
        if (!bWithRows) return;
        dst.Exec("insert into t values ('A', 'old a', '2011-01-01', 0)");  // 'a' only where case does not count
        dst.Exec("insert into t values ('b', 'pear', '2012-02-02', 2)");   // equal
        dst.Exec("insert into t values ('c', 'old c', '2011-01-03', 0)");
        dst.Exec("insert into t values ('g', 'old g', '2011-01-07', 0)");
        dst.Exec("insert into t values ('h', 'h', '2012-02-08', 14)");  // equal
        for (const char* k : {"x1", "x2", "x3", "x4", "x5"})            // gone from the source
            dst.Exec(std::string("insert into t values ('") + k + "', 'gone', '2011-05-05', 99)");
    }
    void MakeTextSource() {
        src.Exec("create table s (k varchar(10), name varchar(40), d varchar(20), n integer)");
        const char* rows[] = {
            "'a', 'apple', '01.02.2012', 1",
            "'b', 'pear', '02.02.2012', 2",
            "'B', 'Pear big', '03.02.2012', 3",  // 'b' as a case-blind key compares
            "'c ', 'trail', '04.02.2012', 4",    // 'c' as a blank-padded key compares
            "'c', 'no trail', '05.02.2012', 5",
            "NULL, 'nokey', '06.02.2012', 6",
            "'d', 'a name far too long for it', '07.02.2012', 7",
            "'e', NULL, '08.02.2012', 8",
            "'f', 'bad date', '31.02.2012', 9",
            "'a', 'apple again', '09.02.2012', 10",  // the same key again
            "'i', 'i', '10.02.2012', 11",
            "'j', 'j', '11.02.2012', 12",
            "'g', 'new g', '12.02.2012', 13",
            "'h', 'h', '08.02.2012', 14",
            "'k', 'k', '13.02.2012', 15",
            "'toolongkey', 'k2', '14.02.2012', 16",
            "'l', 'l', '15.02.2012', 17",
            "'m', 'm', '16.02.2012', 18",
            "'q', 'bad', '17.02.2012', 19",  // refused by the destination's CHECK
        };
        for (const char* r : rows) src.Exec(std::string("insert into s values (") + r + ")");
        // FULL reads the source by its key: the rows with a key, once.
        // On MariaDB a key that tells case and trailing blanks apart.
        src.Exec(std::string("create table s2 (k varchar(10) ") + (src.IsMaria() ? "collate utf8mb4_nopad_bin " : "") +
                 "not null, name varchar(40), d varchar(20), n integer)");
        src.Exec("create unique index s2_pk on s2 (k)");
        src.Exec("insert into s2 select k, name, d, n from s where k is not null and n <> 10");
    }

    Outcome RunWith(_KOLDAR_INFO job, uint32_t nBatchRows, const std::function<void()>& resetDest,
                    const std::string& strRowsSql) {
        resetDest();
        static int nRun = 0;
        settings.BatchRows = nBatchRows;
        settings.Snapshot = bSnapshotOption;
        settings.FileLog = "protocol" + std::to_string(++nRun) + ".log";
        files = std::make_unique<CProtocolFiles>(settings);
        ctx.pFiles = files.get();
        OpenProtocol();
        OpenMessageFile();
        Outcome out;
        nWarnings = nErrors = 0;
        CKoldar k(0, &src.info, &dst.info, &job, &params, &ctx);
        out.bResult = k.Prepare(out.strError) && k.Execute(out.strError, nWarnings, nErrors);
        out.nBatched = k.BatchedRows();
        out.nWrittenAhead = k.BatchesWrittenAhead();
        out.nBulk = k.BulkBatches();
        out.nSnapshotHits = k.SnapshotHits();
        out.nClosedBySize = k.BatchesClosedBySize();
        out.nAloneBySize = k.RowsAloneBySize();
        out.nLargestBatch = k.LargestBatchBytes();
        out.nLargestSourceFetch = k.LargestSourceFetch();
        out.nKeyedSteps = k.KeyedSourceSteps();
        out.nKeyedScanSteps = k.KeyedScanSteps();
        out.bSnapshotUsed = k.SnapshotUsed();
        out.counts = k.Counts();
        out.nWarnings = nWarnings;
        out.nErrors = nErrors;
        out.rows = dst.Rows(strRowsSql);
        out.strMessages = MessageFile();
        out.strProtocol = Protocol();
        return out;
    }

    // Runs the job row by row, then in batches of 3 and of 500 (into
    // PostgreSQL and MariaDB: over ODBC, then with the bulk session), and
    // expects the same outcome each time; returns the row-by-row one.
    bool bSnapshotOption = true;
    size_t nSmallBatched = 0;  // rows that batches of 3 carried, over the test
    size_t nSnapshotHits = 0;  // rows the snapshot found unchanged, over the test
    size_t nWrittenAhead = 0;  // batches written ahead, over the test
    size_t nBulkBatches = 0;   // batches loaded by the bulk session, over the test
    Outcome ExpectSameOutcome(const _KOLDAR_INFO& job, const std::function<void()>& resetDest,
                              const std::string& strRowsSql) {
        Outcome single = RunWith(job, 1, resetDest, strRowsSql);
        EXPECT_EQ(single.nBatched, 0u);
        EXPECT_EQ(single.nSnapshotHits, 0u);
        EXPECT_EQ(single.nWrittenAhead, 0u);
        EXPECT_TRUE(single.bResult) << single.strError << single.strProtocol;
        std::vector<bool> arrBulk = {false};
        if (dst.IsPg() || dst.IsMaria()) arrBulk.push_back(true);
        for (const bool bBulk : arrBulk)
            for (uint32_t n : {3u, 500u}) {
                SCOPED_TRACE("BatchRows " + std::to_string(n) + (bBulk ? " by the bulk session" : ""));
                if (bBulk) {
                    dst.info.pBulk = MakeBulkSession(dst.info, dst.db->ConnectString());
                    std::string strWhy;
                    EXPECT_TRUE(dst.info.pBulk->Open(dst.info.hdbc, strWhy)) << strWhy;
                }
                Outcome batched = RunWith(job, n, resetDest, strRowsSql);
                dst.info.pBulk.reset();
                nBulkBatches += batched.nBulk;
                if (n == 3 && !bBulk) nSmallBatched += batched.nBatched;
                nSnapshotHits += batched.nSnapshotHits;
                nWrittenAhead += batched.nWrittenAhead;
                EXPECT_EQ(batched.bResult, single.bResult);
                EXPECT_EQ(batched.strError, single.strError);
                EXPECT_EQ(batched.nErrors, single.nErrors);
                EXPECT_EQ(batched.nWarnings, single.nWarnings);
                EXPECT_EQ(batched.rows, single.rows);
                EXPECT_EQ(batched.strMessages, single.strMessages);
                EXPECT_EQ(batched.strProtocol, single.strProtocol);
            }
        return single;
    }
};

TEST_P(BatchTest, TextKeysGiveTheRowByRowResultForEveryProcess) {
    MakeTextSource();
    struct Case {
        const char* name;
        int nProcess;
        bool bWithRows;
    };
    for (const Case& c : {Case{"ADD", PROCESS_ADD, false}, Case{"ADD onto rows", PROCESS_ADD, true},
                          Case{"REPLACE", PROCESS_REPLACE, true}, Case{"FULL", PROCESS_FULL, true}}) {
        SCOPED_TRACE(c.name);
        auto job = Job(c.nProcess, SCHEMA_COLUMNS, "K:k=$k;name=$name;d=$d;n=$n",
                       c.nProcess == PROCESS_FULL ? "select k, name, d, n from s2 order by n"
                                                  : "select k, name, d, n from s order by n",
                       "t", "$n $k");
        Outcome o = ExpectSameOutcome(
            job, [&] { MakeTextDest(c.bWithRows); }, "select k, name, d, n from t order by k");
        // Every kind of failing row was met.
        EXPECT_GE(o.nErrors, c.nProcess == PROCESS_FULL ? 2 : 3) << o.strProtocol;
    }
    // Small batches carried the rows between the failing ones.
    EXPECT_GT(nSmallBatched, 0u);
}

// FULL reads its source rows back by key through the job's own select: a
// renamed or computed column is found by the name the select gives it.
TEST_P(BatchTest, FullWithRenamedSourceColumns) {
    src.Exec("create table s (id integer not null, title varchar(20))");
    src.Exec("create unique index s_pk on s (id)");
    for (int i = 1; i <= 8; ++i)
        src.Exec("insert into s values (" + std::to_string(i) + ", 'item " + std::to_string(i) + "')");
    auto reset = [&] {
        dst.Exec("drop table if exists t");
        dst.Exec("create table t (id integer not null, name varchar(20), twice integer)");
        dst.Exec("create unique index t_pk on t (id)");
        dst.Exec("insert into t values (2, 'old', 4)");
        dst.Exec("insert into t values (9, 'gone', 18)");
        dst.Exec("insert into t values (10, 'gone', 20)");
    };
    auto job = Job(PROCESS_FULL, SCHEMA_COLUMNS, "K:id=$id;name=$name;twice=$twice",
                   "select id, title as name, id * 2 as twice from s order by id", "t");
    Outcome o = ExpectSameOutcome(job, reset, "select id, name, twice from t order by id");
    EXPECT_GT(nSmallBatched, 0u);
    EXPECT_TRUE(o.bResult) << o.strError;
    EXPECT_EQ(o.nErrors, 0) << o.strProtocol;
    ASSERT_EQ(o.rows.size(), 8u);
    EXPECT_EQ(o.rows[1], "2|item 2|4");
}

// Numeric destination keys from text source keys: '1' and '01' are one key,
// a text that is no number and a NULL fail their rows.
TEST_P(BatchTest, NumericKeysFromTexts) {
    src.Exec("create table s (k varchar(10), name varchar(20), n integer)");
    const char* rows[] = {"'1', 'one', 1",  "'01', 'one again', 2", "'x', 'no number', 3",  "NULL, 'null', 4",
                          "'2', 'two', 5",  "'3', 'three', 6",      "' 2', 'two again', 7", "'4', 'four', 8",
                          "'5', 'five', 9", "'6', 'six', 10"};
    for (const char* r : rows) src.Exec(std::string("insert into s values (") + r + ")");
    src.Exec("create unique index s_pk on s (k)");
    auto reset = [&] {
        dst.Exec("drop table if exists t");
        dst.Exec("create table t (k integer not null, name varchar(20))");
        dst.Exec("create unique index t_pk on t (k)");
        dst.Exec("insert into t values (3, 'old three')");
        dst.Exec("insert into t values (7, 'gone')");
    };
    for (int nProcess : {PROCESS_REPLACE, PROCESS_FULL}) {
        SCOPED_TRACE(nProcess);
        auto job = Job(nProcess, SCHEMA_COLUMNS, "K:k=$k;name=$name", "select k, name from s order by n", "t", "$k");
        Outcome o = ExpectSameOutcome(job, reset, "select k, name from t order by k");
        EXPECT_GE(o.nErrors, 2) << o.strProtocol;
        for (const std::string& row : o.rows) EXPECT_EQ(row.find("no number"), std::string::npos) << row;
    }
    EXPECT_GT(nSmallBatched, 0u);
}

// Integer keys: the rows the snapshot of the destination shows unchanged
// skip their lookups, every other row goes the usual way. Keys met twice in
// the source (equal first and changed after, and the other way round),
// NULLs, and on SQLite a key kept as text in the integer column (the lookup
// of 0 does not find 'abc').
TEST_P(BatchTest, SnapshotOfIntegerKeysGivesTheRowByRowResult) {
    src.Exec("create table s (n integer, id integer, name varchar(20), price double precision, qty integer)");
    std::vector<std::string> srcRows, dstRows;
    for (int i = 1; i <= 40; ++i) {
        const std::string row = std::to_string(i) + ", 'n" + std::to_string(i) + "', " + std::to_string(i) + ".25, " +
                                std::to_string(i % 3);
        srcRows.push_back(row);
        dstRows.push_back(i > 35 ? std::to_string(i) + ", 'old', 1.5, 0" : row);  // 36..40 changed
    }
    for (const char* r : {"46, NULL, NULL, 1", "47, NULL, 2.5, 2", "60, 'dup', 3.5, 3", "60, 'dup2', 3.5, 3",
                          "61, 'new', 4.5, 4", "61, 'orig', 4.5, 4", "70, 'fresh', 7.5, 7", "0, 'zero', 0.5, 0"})
        srcRows.push_back(r);
    for (const char* r :
         {"46, NULL, NULL, 1", "47, 'x', 2.5, 2", "60, 'dup', 3.5, 3", "61, 'orig', 4.5, 4", "90, 'gone', 9.5, 9"})
        dstRows.push_back(r);
    std::string strRows;
    for (size_t i = 0; i < srcRows.size(); ++i)
        strRows += (i ? ",(" : "(") + std::to_string(i) + ", " + srcRows[i] + ")";
    src.Exec("insert into s values " + strRows);
    // FULL reads the source by its key: each key once ("dup2" and "new" left out).
    src.Exec("create table s2 (n integer, id integer not null, name varchar(20), price double precision, qty integer)");
    src.Exec("create unique index s2_pk on s2 (id)");
    src.Exec("insert into s2 select n, id, name, price, qty from s where name is null or name not in ('dup2', 'new')");
    bool bTextKey = false;
    auto reset = [&] {
        dst.Exec("drop table if exists t");
        dst.Exec("create table t (id integer, name varchar(20), price double precision, qty integer)");
        dst.Exec("create unique index t_pk on t (id)");
        std::string strValues;
        for (const std::string& r : dstRows) strValues += (strValues.empty() ? "(" : ",(") + r + ")";
        dst.Exec("insert into t values " + strValues);
        if (!dst.IsPg() && !dst.IsMaria() && bTextKey) dst.Exec("insert into t values ('abc', 'zero', 0.5, 0)");
    };
    // A key kept as text stops FULL from taking the snapshot in its deletion
    // scan: the main phase then takes its own.
    for (int nProcess : {int{PROCESS_REPLACE}, int{PROCESS_FULL}, PROCESS_FULL + 10}) {
        SCOPED_TRACE(nProcess);
        bTextKey = nProcess != PROCESS_FULL;
        nProcess %= 10;
        auto job = Job(nProcess, SCHEMA_COLUMNS, "K:id=$id;name=$name;price=$price;qty=$qty",
                       nProcess == PROCESS_FULL ? "select id, name, price, qty from s2 order by n"
                                                : "select id, name, price, qty from s order by n",
                       "t", "$id");
        Outcome o = ExpectSameOutcome(job, reset, "select id, name, price, qty from t order by id, name");
        if (nProcess == PROCESS_REPLACE) {
            EXPECT_NE(std::find(o.rows.begin(), o.rows.end(), "60|dup2|3.5|3"), o.rows.end()) << o.strProtocol;
        }
        EXPECT_NE(std::find(o.rows.begin(), o.rows.end(), "61|orig|4.5|4"), o.rows.end());
        if (bTextKey) {
            EXPECT_NE(std::find(o.rows.begin(), o.rows.end(), "0|zero|0.5|0"), o.rows.end());
        }
    }
    // A text into a number column: the comparisons of FULL's deletion scan
    // warn, so every destination row is looked up there.
    auto job = Job(PROCESS_FULL, SCHEMA_COLUMNS, "K:id=$id;name=$name;price=$price;qty=$name",
                   "select id, name, price, qty from s2 order by n", "t");
    Outcome o = ExpectSameOutcome(job, reset, "select id, name, price, qty from t order by id, name");
    EXPECT_GT(o.nWarnings, 0);
    // Most of the unchanged rows skipped their lookups.
    EXPECT_GT(nSnapshotHits, 100u);

    // The option off: no view is taken, every row is looked up, and the
    // outcome stays the row-by-row one.
    auto replace = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, "K:id=$id;name=$name;price=$price;qty=$qty");
    replace.strSource = "select id, name, price, qty from s order by n";
    replace.strTable = "t";
    const std::string strSorted = "select id, name, price, qty from t order by id, name";
    EXPECT_TRUE(RunWith(replace, 500, reset, strSorted).bSnapshotUsed);
    bSnapshotOption = false;
    const size_t nHitsBefore = nSnapshotHits;
    ExpectSameOutcome(replace, reset, strSorted);
    EXPECT_EQ(nSnapshotHits, nHitsBefore);
    EXPECT_FALSE(RunWith(replace, 500, reset, strSorted).bSnapshotUsed);
}

// CREATE makes the table and carries every row in multi-row inserts.
TEST_P(BatchTest, CreateCarriesEveryRow) {
    src.Exec("create table u (id integer not null, name varchar(20), d date)");
    src.Exec("create unique index u_pk on u (id)");
    for (int i = 1; i <= 1100; ++i)
        src.Exec("insert into u values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "', " +
                 (i % 7 ? "'2012-03-04'" : "NULL") + ")");
    auto job = Job(PROCESS_CREATE, SCHEMA_COPY, "", "select id, name, d from u order by id", "u");
    Outcome o = ExpectSameOutcome(
        job, [&] { dst.Exec("drop table if exists u"); }, "select count(*), sum(id), count(d) from u");
    EXPECT_EQ(o.rows, (Rows{"1100|605550|943"}));
    EXPECT_GT(nSmallBatched, 0u);
    // Inserts alone are written beside the reading where the destination
    // takes that (not SQLite, whose writing is this process's work too).
    if (dst.info.traits.bWriteAhead) {
        EXPECT_GT(nWrittenAhead, 0u);
    } else {
        EXPECT_EQ(nWrittenAhead, 0u);
    }
    // Into PostgreSQL and MariaDB with their bulk sessions, they go by COPY
    // and by bulk execution.
    EXPECT_EQ(nBulkBatches > 0, dst.IsPg() || dst.IsMaria());
}

// A few failing rows among many: the batch around each is written again in
// halves, so that nearly every row still goes in a batch. ADD's batches of
// inserts are written while the next batch is read (into PostgreSQL): a
// failed one is written again after the next one was read.
TEST_P(BatchTest, FailingRowsAmongManyKeepTheRestBatched) {
    src.Exec("create table u (id integer not null, name varchar(20))");
    for (int i = 1; i <= 1200; ++i)
        src.Exec("insert into u values (" + std::to_string(i) + ", " +
                 (i % 97 ? "'n" + std::to_string(i) + "'" : std::string("'bad'")) + ")");
    // One row of the source is there before: a duplicate key for ADD.
    auto reset = [&] {
        dst.Exec("drop table if exists u");
        dst.Exec("create table u (id integer not null, name varchar(20) not null check (name <> 'bad'))");
        dst.Exec("create unique index u_pk on u (id)");
        dst.Exec("insert into u values (700, 'there')");
    };
    for (int nProcess : {PROCESS_REPLACE, PROCESS_ADD}) {
        SCOPED_TRACE(nProcess);
        auto job = Job(nProcess, SCHEMA_COLUMNS, "K:id=$id;name=$name", "select id, name from u order by id", "u",
                       "$id");
        Outcome single = ExpectSameOutcome(job, reset, "select count(*), sum(id), min(name) from u");
        EXPECT_EQ(single.nErrors, nProcess == PROCESS_ADD ? 13 : 12);
        Outcome batched = RunWith(job, 500, reset, "select count(*) from u");
        EXPECT_GT(batched.nBatched, 1000u);
    }
    // ADD's batches of 3 without a failing row were written ahead, into
    // PostgreSQL also by COPY: a batch that COPY refused went in halves over
    // ODBC, and COPY took the next batch again.
    if (dst.info.traits.bWriteAhead) {
        EXPECT_GT(nWrittenAhead, 100u);
    }
    if (dst.IsPg() || dst.IsMaria()) {
        EXPECT_GT(nBulkBatches, 100u);
    }
}

// A MariaDB table without transactions (MyISAM) keeps what a failed batch
// wrote before it was rolled back: such a table is written row by row, and
// a failing row leaves the others whole and is reported once.
TEST_P(BatchTest, ATableWithoutTransactionsIsWrittenRowByRow) {
    if (!dst.IsMaria()) GTEST_SKIP() << "tables without transactions are MariaDB's (MyISAM)";
    src.Exec("create table u (id integer not null, name varchar(20))");
    for (int i = 1; i <= 40; ++i)
        src.Exec("insert into u values (" + std::to_string(i) + ", " +
                 (i == 17 ? std::string("'bad'") : "'n" + std::to_string(i) + "'") + ")");
    auto reset = [&] {
        dst.Exec("drop table if exists u");
        dst.Exec(
            "create table u (id integer not null, name varchar(20) not null check (name <> 'bad')) "
            "engine=MyISAM");
        dst.Exec("create unique index u_pk on u (id)");
        dst.Exec("insert into u values (30, 'there')");
    };
    const std::string strRows = "select count(*), sum(id), min(name), max(name) from u";
    for (int nProcess : {PROCESS_ADD, PROCESS_REPLACE}) {
        SCOPED_TRACE(nProcess);
        auto job = Job(nProcess, SCHEMA_COLUMNS, "K:id=$id;name=$name", "select id, name from u order by id", "u",
                       "$id");
        Outcome single = ExpectSameOutcome(job, reset, strRows);
        EXPECT_EQ(single.nErrors, nProcess == PROCESS_ADD ? 2 : 1) << single.strProtocol;
        EXPECT_EQ(single.rows, (Rows{nProcess == PROCESS_ADD ? "39|803|n1|there" : "39|803|n1|n9"}));
        Outcome batched = RunWith(job, 500, reset, strRows);
        EXPECT_EQ(batched.nBatched, 0u);
        if (nProcess == PROCESS_REPLACE) {
            // Run again on what it left: only the failing row fails, nothing changes.
            Outcome again = RunWith(
                job, 500, [] {}, strRows);
            EXPECT_EQ(again.rows, single.rows);
            EXPECT_EQ(again.nErrors, 1);
            EXPECT_EQ(again.counts.nInserts + again.counts.nUpdates, 0);
        }
    }
}

// A job whose rows depend on each other stays row by row.
TEST_P(BatchTest, RowCommandsKeepTheRowByRowRun) {
    MakeDest();
    dst.MakeLog();
    auto job = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, "K:id=$id;name=$name;qty=$qty");
    job.strTabCommands = "OnInsert(insert into log (ev, id) values ('ins', #id))";
    Outcome o = RunWith(
        job, 500, [] {}, "select ev, id from log order by n");
    EXPECT_EQ(o.nBatched, 0u);
    EXPECT_EQ(o.rows, (Rows{"ins|1", "ins|2", "ins|3"}));

    // So does a job that reads destination columns in its field map, or
    // counts; a message line alone does not.
    auto reset = [&] { dst.Exec("delete from goods"); };
    for (const char* szMap : {"K:id=$id;name=#name;qty=$qty", "K:id=$id;name=$name;qty=+1"}) {
        SCOPED_TRACE(szMap);
        auto other = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, szMap);
        Outcome run = RunWith(other, 500, reset, "select count(*) from goods");
        EXPECT_EQ(run.nBatched, 0u);
        EXPECT_EQ(run.rows, (Rows{"3"})) << run.strError;
    }
    auto message = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, "K:id=$id;name=$name;qty=$qty");
    message.strMessage = "$id $qty";
    EXPECT_GT(RunWith(
                  message, 500, [&] { dst.Exec("delete from goods"); }, "select count(*) from goods")
                  .nBatched,
              0u);
}

// Wide rows, texts and binary values from a few bytes to 3.5 MB: a batch
// closes before what its rows hold (their values twice) passes the byte
// budget, a row holding more than half the budget runs alone, and
// destination, protocol, message file and counters are the row-by-row ones.
// A second REPLACE finds every row unchanged, binary values included.
TEST_P(BatchTest, WideRowsCloseBatchesByTheirBytes) {
    settings.BatchKB = 3072;
    src.Exec(src.IsPg()      ? "create table w (id integer not null, body text, data bytea)"
             : src.IsMaria() ? "create table w (id integer not null, body longtext, data longblob)"
                             : "create table w (id integer not null, body text, data blob)");
    src.Exec("create unique index w_pk on w (id)");
    // Half of each row's width in the text, half in the binary value (KB).
    const int widths[] = {1024, 1, 700, 3500, 600, 650, 500, 2, 1500, 1024, 5, 900, 1024, 4, 3, 2000};
    for (size_t i = 0; i < std::size(widths); ++i) {
        const std::string id = std::to_string(i + 1), n = std::to_string(widths[i] * 512);
        src.Exec(src.IsPg() ? "insert into w select " + id + ", substr(repeat(md5('" + id + "'), " + n +
                                  " / 32 + 1), 1, " + n + "), decode(substr(repeat(md5('x" + id + "'), " + n +
                                  " / 16 + 1), 1, 2 * " + n + "), 'hex')"
                 : src.IsMaria()
                     ? "insert into w select " + id + ", substr(repeat(md5('" + id + "'), " + n + " div 32 + 1), 1, " +
                           n + "), unhex(substr(repeat(md5('x" + id + "'), " + n + " div 16 + 1), 1, 2 * " + n + "))"
                     : "insert into w select " + id + ", substr(hex(randomblob(" + n + ")), 1, " + n +
                           "), randomblob(" + n + ")");
    }
    auto reset = [&] {
        dst.Exec("drop table if exists t");
        dst.Exec(dst.IsPg()      ? "create table t (id integer not null, body text, data bytea)"
                 : dst.IsMaria() ? "create table t (id integer not null, body longtext, data longblob)"
                                 : "create table t (id integer not null, body text, data blob)");
        dst.Exec("create unique index t_pk on t (id)");
        for (const char* id : {"2", "4", "9", "16"})
            dst.Exec(std::string("insert into t values (") + id + ", 'old', null)");
    };
    const std::string strRows =
        dst.IsPg()
            ? "select id, length(body), substr(body, 1, 12), right(body, 12), length(data), "
              "encode(substring(data from 1 for 6), 'hex'), encode(substring(data from greatest(length(data) - 5, 1)), "
              "'hex') from t order by id"
            : "select id, length(body), substr(body, 1, 12), substr(body, -12), length(data), "
              "hex(substr(data, 1, 6)), hex(substr(data, -6)) from t order by id";
    for (int nProcess : {PROCESS_ADD, PROCESS_REPLACE}) {
        SCOPED_TRACE(nProcess);
        auto job = Job(nProcess, SCHEMA_COLUMNS, "K:id=$id;body=$body;data=$data",
                       "select id, body, data from w order by id", "t", "$id");
        Outcome single = ExpectSameOutcome(job, reset, strRows);
        ASSERT_EQ(single.rows.size(), std::size(widths)) << single.strProtocol;
        // ADD fails the four rows there before; REPLACE carries the widest whole.
        EXPECT_EQ(single.nErrors, nProcess == PROCESS_ADD ? 4 : 0) << single.strProtocol;
        if (nProcess == PROCESS_REPLACE) {
            EXPECT_EQ(single.rows[3].substr(0, 10), "4|1792000|");
        }
        Outcome batched = RunWith(job, 500, reset, strRows);
        // REPLACE: the rows of 900 KB and more each hold more than half the
        // 3 MB (seven rows); those of 600, 650 and 500 KB close a batch by
        // their bytes. ADD: where a batch is written ahead (into a server),
        // each of the two in memory has half the budget, and the rows of
        // 500 KB and more run alone; into SQLite every row wider than 32 KB
        // is inserted alone: eleven rows either way, and the rows of 4 and
        // 3 KB go together.
        EXPECT_EQ(batched.nAloneBySize, nProcess == PROCESS_ADD ? 11u : 7u);
        if (nProcess == PROCESS_REPLACE) {
            EXPECT_GT(batched.nClosedBySize, 0u);
        }
        EXPECT_GT(batched.nLargestBatch, 0u);
        EXPECT_LE(batched.nLargestBatch, size_t{3072} * 1024);
        EXPECT_GT(batched.nBatched, 0u);
    }
    // The second REPLACE, row by row and in batches: nothing to write.
    auto job = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, "K:id=$id;body=$body;data=$data",
                   "select id, body, data from w order by id", "t");
    for (uint32_t n : {1u, 500u}) {
        SCOPED_TRACE(n);
        Outcome again = RunWith(
            job, n, [] {}, strRows);
        EXPECT_EQ(again.counts.nInserts + again.counts.nUpdates + again.counts.nDeletes, 0) << again.strProtocol;
        EXPECT_EQ(again.nErrors, 0);
    }
}

// A PostgreSQL source of wide rows is fetched by their bytes: after the
// first row, as many rows a fetch as a quarter of the budget takes at the
// widest row's width (one row of 768 KB against 512 KB), narrow rows a
// thousand at a time; every row arrives whole, row by row and in batches.
// A select the server keeps no cursor for (FOR UPDATE) is read as it is.
TEST_P(BatchTest, PostgreSqlSourceIsFetchedByTheBytesOfItsRows) {
    if (!src.IsPg()) GTEST_SKIP() << "the source's own cursor is PostgreSQL's";
    settings.BatchKB = 2048;
    src.Exec("create table w (id integer not null, body text, data bytea)");
    src.Exec(
        "insert into w select i, repeat(md5(i::text), 16384), decode(repeat(md5('x' || i), 8192), 'hex') "
        "from generate_series(1, 6) i");
    src.Exec("insert into w select i, 'narrow ' || i, null from generate_series(7, 1300) i");
    auto reset = [&] {
        dst.Exec("drop table if exists t");
        dst.Exec(dst.IsPg()      ? "create table t (id integer not null, body text, data bytea)"
                 : dst.IsMaria() ? "create table t (id integer not null, body longtext, data longblob)"
                                 : "create table t (id integer not null, body text, data blob)");
        dst.Exec("create unique index t_pk on t (id)");
    };
    const std::string strSums = "select count(*), sum(length(body)), sum(length(data)) from ";
    const Rows whole = src.Rows(strSums + "w");
    ASSERT_EQ(whole, (Rows{"1300|3158873|786432"}));
    struct Case {
        const char* szSource;
        size_t nLargestFetch;
    };
    for (const Case& c : {Case{"select id, body, data from w order by id", 1},
                          Case{"select id, body, data from w where id > 6 order by id", 1000},
                          Case{"select id, body, data from w order by id for update", 0}}) {
        SCOPED_TRACE(c.szSource);
        auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS, "K:id=$id;body=$body;data=$data", c.szSource, "t");
        Outcome single = ExpectSameOutcome(job, reset, strSums + "t");
        EXPECT_EQ(single.nErrors, 0) << single.strProtocol;
        EXPECT_EQ(single.nLargestSourceFetch, c.nLargestFetch);
        Outcome batched = RunWith(job, 500, reset, strSums + "t");
        EXPECT_EQ(batched.nLargestSourceFetch, c.nLargestFetch);
        if (c.nLargestFetch == 1000) {
            EXPECT_EQ(batched.rows, (Rows{"1294|13145|NULL"})) << batched.strProtocol;
        } else {
            EXPECT_EQ(batched.rows, whole) << batched.strProtocol;
        }
    }
}

// A MariaDB source (its driver would hold the whole result) is read in
// steps by its table's key where the select allows: every row once, as the
// select itself gives them; any other select is read as it is.
TEST_P(BatchTest, MariaDbSourceIsReadInStepsByItsKey) {
    if (!src.IsMaria()) GTEST_SKIP() << "the steps are for a driver that holds the whole result";
    settings.BatchKB = 16;  // steps of about a hundred rows
    src.Exec("create table w (id integer not null primary key, name varchar(40), n integer)");
    src.Exec(
        "insert into w with recursive r(i) as (select 1 union all select i + 1 from r where i < 700) "
        "select i * 3, concat('name ', i), i % 7 from r");
    src.Exec("create table u (`key` bigint not null, name varchar(40), n integer, unique key u_key (`key`))");
    src.Exec("insert into u select id - 3000, name, n from w");
    src.Exec("create table v (id integer, name varchar(40), n integer, unique key v_id (id))");
    src.Exec("insert into v select id, name, n from w");
    auto reset = [&] {
        dst.Exec("drop table if exists t");
        dst.Exec("create table t (id integer not null, name varchar(40), n integer)");
        dst.Exec("create unique index t_pk on t (id)");
    };
    const std::string strSums = "select count(*), sum(id), sum(length(name)), sum(n) from ";
    struct Case {
        const char* szSource;
        bool bSteps;
    };
    for (const Case& c : {
             Case{"select id, name, n from w", true},
             Case{"select * from w where n <> 3 order by id", true},
             // A condition with "or" stays whole beside the step's own.
             Case{"select x.id, x.name, x.n from w x where n = 1 or n = 2 order by x.id asc", true},
             Case{"select `key` as id, name, n from u", false},
             Case{"select `key`, name, n from u where name like 'name 1%'", true},
             Case{"select id, name, n from v", false},  // its key may be NULL
             Case{"select id, name, n from w order by name", false},
             Case{"select id + 0 as id, name, n from w", false},
             Case{"select id as n, name, n as id from w where id < 21", false},
             Case{"select id, name, n from w limit 1500", false},
         }) {
        SCOPED_TRACE(c.szSource);
        const bool bKeyNamed = std::string_view(c.szSource).starts_with("select `key`,");
        auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS,
                       bKeyNamed ? "K:id=$key;name=$name;n=$n" : "K:id=$id;name=$name;n=$n", c.szSource, "t");
        const std::string strSelectSums = bKeyNamed ? "select count(*), sum(`key`), sum(length(name)), sum(n) from ("
                                                    : strSums + "(";
        const Rows expected = src.Rows(strSelectSums + c.szSource + ") q");
        Outcome single = ExpectSameOutcome(job, reset, strSums + "t");
        EXPECT_EQ(single.nErrors, 0) << single.strProtocol;
        EXPECT_EQ(single.rows, expected) << single.strProtocol;
        if (c.bSteps) EXPECT_GT(single.nKeyedSteps, 2u);
        else EXPECT_EQ(single.nKeyedSteps, 0u);
        Outcome batched = RunWith(job, 500, reset, strSums + "t");
        EXPECT_EQ(batched.rows, expected) << batched.strProtocol;
        if (c.bSteps) EXPECT_GT(batched.nKeyedSteps, 2u);
        else EXPECT_EQ(batched.nKeyedSteps, 0u);
    }
}

// Rows that fail to be read tell no key: the step after them gives them
// again, and they are passed over there; each is reported once, wherever
// the steps begin and end.
TEST_P(BatchTest, MariaDbSourceStepsReportEachUnreadRowOnce) {
    if (!src.IsMaria()) GTEST_SKIP() << "the steps are for a driver that holds the whole result";
    settings.BatchKB = 16;
    src.Exec("create table w (id integer not null primary key, name varchar(40), n integer, t time)");
    // A time beyond a day fails its row while it is read: a run of them
    // longer than a step, and single ones.
    src.Exec(
        "insert into w with recursive r(i) as (select 1 union all select i + 1 from r where i < 600) "
        "select i, concat('name ', i), i % 7, if(i between 100 and 180 or i % 97 = 0, '838:59:59', '10:00:00') from r");
    auto reset = [&] {
        dst.Exec("drop table if exists t");
        dst.Exec("create table t (id integer not null, name varchar(40), n integer)");
        dst.Exec("create unique index t_pk on t (id)");
    };
    auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS, "K:id=$id;name=$name;n=$n", "select id, name, n, t from w", "t");
    const std::string strSums = "select count(*), sum(id), sum(n) from ";
    const Rows expected = src.Rows(strSums + "w where not (id between 100 and 180 or id % 97 = 0)");
    const Rows unread = src.Rows("select count(*) from w where id between 100 and 180 or id % 97 = 0");
    Outcome single = ExpectSameOutcome(job, reset, strSums + "t");
    EXPECT_GT(single.nKeyedSteps, 3u);
    EXPECT_EQ(single.rows, expected) << single.strProtocol;
    EXPECT_EQ(unread, (Rows{std::to_string(single.nErrors)})) << single.strProtocol;
}

// A MariaDB destination is scanned in steps by its key too (FULL's
// deletion scan, the snapshot): its rows are compared and deleted as from
// one select.
TEST_P(BatchTest, MariaDbDestinationIsScannedInStepsByItsKey) {
    if (!dst.IsMaria()) GTEST_SKIP() << "the steps are for a driver that holds the whole result";
    settings.BatchKB = 16;  // steps of a few hundred rows
    // Rows 1..nRows (MariaDB recurses a thousand times at most).
    auto numbers = [](const EngineSide& side, int nRows, const char* szName) {
        return "with recursive r(i) as (select 0 union all select i + 1 from r where i < 99) select n, " +
               (side.IsMaria() ? std::string("concat('n', ") + szName + ")" : "'n' || " + std::string(szName)) +
               " from (select a.i * 100 + b.i + 1 as n from r a, r b) q where n <= " + std::to_string(nRows);
    };
    src.Exec("create table s (id integer not null, name varchar(20))");
    src.Exec("create unique index s_pk on s (id)");
    src.Exec("insert into s " + numbers(src, 2300, "n"));
    auto reset = [&] {
        dst.Exec("drop table if exists t");
        dst.Exec("create table t (id integer not null primary key, name varchar(20))");
        dst.Exec("insert into t " + numbers(dst, 2600, "if(n % 10 = 0, n + 1, n)"));
    };
    auto job = Job(PROCESS_FULL, SCHEMA_COLUMNS, "K:id=$id;name=$name", "select id, name from s", "t");
    const std::string strSums = "select count(*), sum(id), sum(length(name)) from ";
    const Rows expected = src.Rows(strSums + "s");
    Outcome single = ExpectSameOutcome(job, reset, strSums + "t");
    EXPECT_EQ(single.nErrors, 0) << single.strProtocol;
    EXPECT_EQ(single.rows, expected);
    EXPECT_GE(single.nKeyedScanSteps, 3u);
    Outcome batched = RunWith(job, 500, reset, strSums + "t");
    EXPECT_EQ(batched.rows, expected);
    EXPECT_GE(batched.nKeyedScanSteps, 3u);
}

// A trigger that changes another row of the table (after an update, the
// next row; after a delete, a row further on): each row is compared with
// what its destination row holds when its turn comes, as row by row, in
// REPLACE and FULL.
TEST_P(BatchTest, TriggersThatChangeOtherRowsKeepTheRowByRowResult) {
    if (dst.IsMaria()) GTEST_SKIP() << "a MariaDB trigger cannot change the table it is on";
    src.Exec("create table s (id integer not null, name varchar(20))");
    src.Exec("create unique index s_pk on s (id)");
    Rows expected;
    for (int i = 1; i <= 12; ++i) {
        src.Exec("insert into s values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
        expected.push_back(std::to_string(i) + "|n" + std::to_string(i));
    }
    if (dst.IsPg())
        dst.Exec(
            "create or replace function t_touch() returns trigger language plpgsql as $$ begin "
            "if tg_op = 'UPDATE' then if new.name <> 'touched' then "
            "update t set name = 'touched' where id = new.id + 1; end if; "
            "else update t set name = 'touched' where id = old.id - 15; end if; return null; end $$");
    auto reset = [&] {
        dst.Exec("drop table if exists t");
        dst.Exec("create table t (id integer not null, name varchar(20))");
        dst.Exec("create unique index t_pk on t (id)");
        for (int i = 1; i <= 12; ++i)
            dst.Exec("insert into t values (" + std::to_string(i) + ", '" +
                     (i == 1 ? std::string("old") : "n" + std::to_string(i)) + "')");
        dst.Exec("insert into t values (20, 'gone')");
        dst.Exec("insert into t values (21, 'gone')");
        if (dst.IsPg()) {
            dst.Exec("create trigger t_up after update on t for each row execute procedure t_touch()");
            dst.Exec("create trigger t_del after delete on t for each row execute procedure t_touch()");
        } else {
            dst.Exec(
                "create trigger t_up after update on t when new.name <> 'touched' begin "
                "update t set name = 'touched' where id = new.id + 1; end");
            dst.Exec(
                "create trigger t_del after delete on t begin "
                "update t set name = 'touched' where id = old.id - 15; end");
        }
    };
    for (int nProcess : {PROCESS_REPLACE, PROCESS_FULL}) {
        SCOPED_TRACE(nProcess);
        auto job = Job(nProcess, SCHEMA_COLUMNS, "K:id=$id;name=$name", "select id, name from s order by id", "t",
                       "$id");
        Outcome single = ExpectSameOutcome(job, reset, "select id, name from t where id <= 12 order by id");
        EXPECT_EQ(single.rows, expected) << single.strProtocol;
        EXPECT_EQ(single.nErrors, 0);
    }
}

// The destination fills up in the middle of the rows (SQLite's page limit
// on the engine's own connection: a real "database or disk is full"), where
// SQLite may roll the transaction back itself: every row is counted and
// stored as the row-by-row run counts and stores it.
TEST_P(BatchTest, AFullDestinationCountsEveryRowAsRowByRow) {
    if (dst.IsPg() || dst.IsMaria()) GTEST_SKIP() << "the page limit is SQLite's";
    src.Exec("create table u (id integer not null, name varchar(200))");
    std::string strValues;
    for (int i = 1; i <= 1500; ++i)
        strValues += (i > 1 ? ",(" : "(") + std::to_string(i) + ", '" +
                     std::string(150, static_cast<char>('a' + i % 26)) + "')";
    src.Exec("insert into u values " + strValues);
    auto reset = [&] {
        dst.Exec("drop table if exists u");
        dst.Exec("vacuum");
        dst.Exec("create table u (id integer not null, name varchar(200))");
        dst.Exec("create unique index u_pk on u (id)");
        dst.Exec("insert into u values (700, 'there')");
        const std::string strPages = dst.One("pragma page_count");
        std::string strError;
        ASSERT_TRUE(
            dst.conn.ExecuteStatement("pragma max_page_count = " + std::to_string(std::stoi(strPages) + 25), strError))
            << strError;
    };
    for (int nProcess : {PROCESS_ADD, PROCESS_REPLACE}) {
        SCOPED_TRACE(nProcess);
        auto job = Job(nProcess, SCHEMA_COLUMNS, "K:id=$id;name=$name", "select id, name from u order by id", "u",
                       "$id");
        Outcome single = ExpectSameOutcome(job, reset, "select count(*), min(id), max(id), sum(id) from u");
        EXPECT_GT(single.nErrors, 100) << single.strProtocol.substr(0, 2000);
        ASSERT_EQ(single.rows.size(), 1u);
        const int nStored = std::stoi(single.rows[0]);  // some rows went in before it was full
        EXPECT_GT(nStored, 100);
        EXPECT_LT(nStored, 1500);
    }
}

// Columns named by reserved words in a table whose name has capitals: every
// statement of a batch (lookup, insert, update, deletion) quotes them as the
// row's statements do, for each process.
TEST_P(BatchTest, ReservedWordColumnsOfAMixedCaseTable) {
    const std::string q = dst.IsMaria() ? "`" : "\"";
    const std::string strTable = q + "Orders" + q;
    src.Exec("create table s (k integer not null, d varchar(20), o integer)");
    src.Exec("create unique index s_pk on s (k)");
    for (int i = 1; i <= 30; ++i)
        src.Exec("insert into s values (" + std::to_string(i) + ", " +
                 (i == 11 ? std::string("'bad'") : "'d" + std::to_string(i) + "'") + ", " + std::to_string(i * 2) +
                 ")");
    auto reset = [&] {
        dst.Exec("drop table if exists " + strTable);
        dst.Exec("create table " + strTable + " (" + q + "key" + q + " integer not null, " + q + "desc" + q +
                 " varchar(20) not null check (" + q + "desc" + q + " <> 'bad'), " + q + "order" + q + " integer)");
        dst.Exec("create unique index orders_pk on " + strTable + " (" + q + "key" + q + ")");
        dst.Exec("insert into " + strTable + " values (5, 'old', 0)");    // changed
        dst.Exec("insert into " + strTable + " values (6, 'd6', 12)");    // equal
        dst.Exec("insert into " + strTable + " values (99, 'gone', 0)");  // not in the source
    };
    const std::string strRows = "select count(*), sum(" + q + "key" + q + "), min(" + q + "desc" + q + "), sum(" + q +
                                "order" + q + ") from " + strTable;
    struct Case {
        int nProcess;
        const char* szRows;
        int nErrors;
    } cases[] = {
        {PROCESS_ADD, "30|553|d1|898", 3},  // row 11 (refused) and the keys 5 and 6 there before
        {PROCESS_REPLACE, "30|553|d1|908", 1},
        {PROCESS_FULL, "29|454|d1|908", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nProcess);
        auto job = Job(c.nProcess, SCHEMA_COLUMNS, "K:key=$k;desc=$d;order=$o", "select k, d, o from s order by k",
                       "Orders", "$k");
        Outcome single = ExpectSameOutcome(job, reset, strRows);
        EXPECT_EQ(single.rows, (Rows{c.szRows})) << single.strProtocol;
        EXPECT_EQ(single.nErrors, c.nErrors) << single.strProtocol;
        EXPECT_GT(RunWith(job, 500, reset, strRows).nBatched, 0u);
    }
}

// A value larger than MariaDB takes in one message, inside a batch: it
// fails its row once, as row by row; the rows before and after it arrive
// in batches, and the connection stays.
TEST_P(BatchTest, AValueOverTheServersMessageLimitFailsItsRowInABatch) {
    if (!dst.IsMaria() || src.IsMaria()) GTEST_SKIP() << "MariaDB's max_allowed_packet (16 MB), from another source";
    const size_t nLimit = dst.info.traits.nMessageLimit;
    ASSERT_GT(nLimit, 0u);
    src.Exec("create table notes (id integer not null, body text)");
    for (int i = 1; i <= 9; ++i)
        if (i != 5) src.Exec("insert into notes values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
    const std::string strBig = std::to_string(nLimit + 1);
    src.Exec(src.IsPg() ? "insert into notes values (5, repeat('x', " + strBig + "))"
                        : "insert into notes values (5, substr(hex(zeroblob(" + strBig + ")), 1, " + strBig + "))");
    auto reset = [&] {
        dst.Exec("drop table if exists notes");
        dst.Exec("create table notes (id integer not null, body longtext)");
        dst.Exec("create unique index notes_pk on notes (id)");
    };
    const std::string strRows = "select count(*), sum(id), max(length(body)) from notes";
    for (int nProcess : {PROCESS_ADD, PROCESS_REPLACE}) {
        SCOPED_TRACE(nProcess);
        auto job = Job(nProcess, SCHEMA_COLUMNS, "K:id=$id;body=$body", "select id, body from notes order by id",
                       "notes", "$id");
        Outcome single = ExpectSameOutcome(job, reset, strRows);
        EXPECT_EQ(single.rows, (Rows{"8|40|2"}));
        EXPECT_EQ(single.nErrors, 1);
        EXPECT_NE(single.strProtocol.find("body: значение длиной " + strBig + " байт больше предела сервера (" +
                                          std::to_string(nLimit) + " байт)"),
                  std::string::npos)
            << single.strProtocol.substr(0, 2000);
        EXPECT_GT(RunWith(job, 500, reset, strRows).nBatched, 0u);
    }
}

KOLDAR_ENGINE_ON_ALL_DRIVERS(BatchTest);

}  // namespace
}  // namespace koldar
