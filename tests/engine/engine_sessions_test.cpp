// What a connection's own settings do to a job: a PostgreSQL source read
// through the program's cursor or without one, and a set named with
// TextCharset beside the job's ConvertText.
#include "engine_fixture.h"

namespace koldar {
namespace {

using SessionTest = EngineTest;

// Opens the side's connection again with more options in its string.
void Reopen(EngineSide& side, const std::string& strOptions) {
    side.conn.CloseConnection();
    std::string strError;
    ASSERT_TRUE(side.conn.OpenConnection(side.db->ConnectString() + strOptions, strError)) << strError;
    side.info = _CONNECT_INFO();
    CollectConnectionInfo(side.conn.Handle(), side.info);
    side.info.hdbc = side.conn.Handle();
    ApplyConnectionChoices(side.info, side.db->ConnectString() + strOptions);
    ASSERT_TRUE(ApplySessionSettings(side.conn, side.info, strError)) << strError;
}

// A select that no cursor can be declared for (it changes data) is read as
// it is: its rows arrive once. (The run gives such a source no driver
// steps either: StreamingOptions.)
TEST_P(SessionTest, SourceThatCannotBeACursorIsReadPlainly) {
    if (!src.IsPg()) GTEST_SKIP() << "the program's source cursor is PostgreSQL's";
    const char* arrOptions[] = {"", ";UseDeclareFetch=0"};
    for (const char* szOptions : arrOptions) {
        SCOPED_TRACE(szOptions);
        Reopen(src, szOptions);
        src.Exec("drop table if exists q");
        // An unbounded text makes the rows wide: the program would read them
        // through a cursor of its own.
        src.Exec("create table q (id integer primary key, name text)");
        src.Exec("insert into q values (1, 'apple'), (2, 'pear'), (3, 'plum')");
        dst.Exec("drop table if exists goods");
        dst.Exec("create table goods (id integer primary key, name varchar(20))");
        auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS, "K:id=$id;name=$name");
        job.strSource = "with d as (delete from q returning *) select id, name from d";
        std::string strError;
        ASSERT_TRUE(Run(job, strError)) << strError;
        EXPECT_EQ(nErrors, 0);
        EXPECT_EQ(dst.Rows("select id, name from goods order by id"), (Rows{"1|apple", "2|pear", "3|plum"}));
        EXPECT_EQ(src.Rows("select count(*) from q"), Rows{"0"});
    }
}

// A source that takes its rows off a queue (a function that deletes what it
// returns) runs once: the progress goes without a total, every row it gives
// is carried, and the queue keeps what it did not give. A select of a table
// still gets its total, its literals counted as written; row by row and in
// batches.
TEST_P(SessionTest, SourceThatChangesDataIsNeverCounted) {
    if (!src.IsPg()) GTEST_SKIP() << "a function that changes data is PostgreSQL's";
    src.Exec("create table q (id integer primary key, name varchar(20))");
    src.Exec(
        "create function take_jobs() returns setof q language sql as "
        "'delete from q where id <= 3 returning *'");
    const struct {
        const char* szSource;
        const char* szTotal;  // the total the progress shows; empty: none
        Rows carried, left;   // the destination's rows, the queue's after the run
    } cases[] = {
        {"select id, name from take_jobs() order by id", "", Rows{"1|a", "2|b", "3|c"}, Rows{"4", "5"}},
        {"select j.id, j.name from goods g join take_jobs() j on j.id = g.id", "", Rows{"1|a", "2|b", "3|c"},
         Rows{"4", "5"}},
        {"select id, name from goods where name <> 'APPLE' order by id", "  из  3", Rows{"1|apple", "2|pear", "3|plum"},
         Rows{"1", "2", "3", "4", "5"}},
    };
    for (int nBatchRows : {1, 500}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.szSource) + ", BatchRows " + std::to_string(nBatchRows));
            src.Exec("delete from q");
            src.Exec("insert into q values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')");
            dst.Exec("drop table if exists goods");
            dst.Exec("create table goods (id integer primary key, name varchar(20))");
            ui.arrCalls.clear();
            settings.BatchRows = static_cast<uint32_t>(nBatchRows);
            auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS, "K:id=$id;name=$name");
            job.strSource = c.szSource;
            std::string strError;
            ASSERT_TRUE(Run(job, strError)) << strError;
            EXPECT_EQ(nErrors, 0);
            EXPECT_EQ(dst.Rows("select id, name from goods order by id"), c.carried);
            EXPECT_EQ(src.Rows("select id from q order by id"), c.left);
            std::string strFirst;  // the counter line of the first row
            for (const std::string& s : ui.Texts("SetBottomText"))
                if (strFirst.empty() && s.starts_with("Строка:  1")) strFirst = s;
            EXPECT_EQ(strFirst, std::string("Строка:  1") + c.szTotal);
        }
    }
}

// An explicit UseDeclareFetch=0 is the user's word against every cursor,
// the program's own too; the driver's steps (1) leave the program's.
TEST_P(SessionTest, ExplicitUseDeclareFetchZeroTurnsTheProgramsCursorOff) {
    if (!src.IsPg()) GTEST_SKIP() << "PostgreSQL's option";
    const struct {
        const char* szOptions;
        bool bCursor;
    } cases[] = {{"", true}, {";UseDeclareFetch=1", true}, {";usedeclarefetch=0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szOptions);
        Reopen(src, c.szOptions);
        EXPECT_EQ(src.info.traits.bServerCursorScan, c.bCursor);
    }
}

// A set named in the connection string converts the texts already: the
// job's ConvertText as well gets one warning in the protocol, and the job
// runs.
TEST_P(SessionTest, TextCharsetWithConvertTextWarnsOnce) {
    const struct {
        const char* szSourceOptions;
        int32_t nConvert;
        int nWarnings;
    } cases[] = {{";TextCharset=CP866", CONVERT_OEMTOANSI, 1},
                 {";TextCharset=cp866", CONVERT_ANSITOOEM, 1},
                 {";TextCharset=CP866", CONVERT_UNCHANGED, 0},
                 {"", CONVERT_OEMTOANSI, 0}};
    OpenProtocol();
    int nExpected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szSourceOptions) + " " + std::to_string(c.nConvert));
        Reopen(src, c.szSourceOptions);
        dst.Exec("drop table if exists goods");
        MakeDest();
        auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS, "K:id=$id;name=$name;qty=$qty");
        job.nConvertText = c.nConvert;
        const int32_t nBefore = nWarnings;
        std::string strError;
        ASSERT_TRUE(Run(job, strError)) << strError;
        EXPECT_EQ(nWarnings - nBefore, c.nWarnings);
        EXPECT_EQ(dst.Rows("select count(*) from goods"), Rows{"3"});
        nExpected += c.nWarnings;
    }
    const std::string strProtocol = Protocol();
    EXPECT_EQ(Count(strProtocol, "TextCharset=CP866 и ConvertText(OEMTOANSI)"), 1) << strProtocol;
    EXPECT_EQ(Count(strProtocol, "TextCharset=cp866 и ConvertText(ANSITOOEM)"), 1) << strProtocol;
    EXPECT_EQ(Count(strProtocol, "перекодируют тексты дважды"), nExpected) << strProtocol;
}

INSTANTIATE_TEST_SUITE_P(Drivers, SessionTest,
                         ::testing::Values(DriverPair{test::DbKind::SQLite, test::DbKind::SQLite},
                                           DriverPair{test::DbKind::PostgreSQL, test::DbKind::PostgreSQL},
                                           DriverPair{test::DbKind::PostgreSQL, test::DbKind::SQLite}),
                         DriverPairName);

}  // namespace
}  // namespace koldar
