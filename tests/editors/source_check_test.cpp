// The source page's check and the table list on a real SQLite database;
// an unreachable data source on a loopback port where nothing listens.
#include "editors/source_check.h"

#include <gtest/gtest.h>

#include "errors/errors.h"
#include "tests/support/test_db.h"

namespace koldar {
namespace {

// Connect string for a data source nobody answers on; the tests below check that its PWD value
// never appears in a shown message.
constexpr const char* kUnreachable = "DSN=koldar_pg_down;UID=nobody;PWD=Secret77";

class SourceCheck : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseTestOdbcIni();
        ASSERT_TRUE(m_db.Ok()) << m_db.Problem();
        // Every test starts from these two tables; TableList expects exactly "t" and "u", in that
        // order.
        ASSERT_TRUE(m_db.Exec("create table t (a integer, b varchar(10))"));
        ASSERT_TRUE(m_db.Exec("create table u (c integer)"));
    }
    // The job gets a non-empty name so the title check passes; an empty szSub means the job has no
    // sub-query.
    _KOLDAR_INFO Job(int nSchema, const char* szSource, const char* szSub = "") const {
        _KOLDAR_INFO job;
        job.strJobName = "job";
        job.nSchema = nSchema;
        job.strSource = szSource;
        job.strSubSQL = szSub;
        return job;
    }
    test::TestDatabase m_db{test::DbKind::SQLite};
};

TEST_F(SourceCheck, MainTableRule) {
    struct {
        const char* szQuery;
        bool bMain;
    } const cases[] = {{"select a, b from t", false}, {"select t.* from t", true},       {"select * from t", true},
                       {"select *, a from t", false}, {"select x.*, a from t x", false}, {"update t set a = 1", true}};
    // An explicit column list, a star beside another column, or an aliased star with a column all
    // fail the rule; a lone "*" or "t.*" passes, and so does a non-select statement.
    for (const auto& c : cases) EXPECT_EQ(HasMainTableSelect(c.szQuery), c.bMain) << c.szQuery;
}

TEST_F(SourceCheck, QueryCheckOnTheSource) {
    CCheckConnection source(m_db.ConnectString());
    // COPY needs the select list of the main table.
    _CHECK_RESULT r = CheckSourceQuery("SELECT a, b FROM t", SCHEMA_COPY, source);
    EXPECT_FALSE(r.bPassed);
    EXPECT_EQ(r.nError, kErrNoMainTable);
    // The failed main-table rule did not open the connection, so that rule is decided from the
    // text alone.
    EXPECT_FALSE(source.IsOpen());
    EXPECT_TRUE(CheckSourceQuery("SELECT a, b FROM t", SCHEMA_COLUMNS, source).bPassed);
    // A check that reaches the driver opens the connection and leaves it open for the next check.
    EXPECT_TRUE(source.IsOpen());
    // Mixed-case keywords and names, a ":Par" reference and a "$x(VA,10)" reference still pass
    // with no message.
    r = CheckSourceQuery("Select T.* From T Where a = :Par and b = $x(VA,10)", SCHEMA_COPY, source);
    EXPECT_TRUE(r.bPassed);
    EXPECT_FALSE(r.HasMessage());
    // The query is checked as it will run: a table whose name has
    // capitals the database tells apart (SQLite folds ASCII letters only).
    ASSERT_TRUE(m_db.Exec("create table \"Товары\" (a integer)"));
    r = CheckSourceQuery("select * from \"Товары\"", SCHEMA_COPY, source);
    EXPECT_TRUE(r.bPassed) << r.strText;
    // A text the driver refuses fails with the driver's own message.
    r = CheckSourceQuery("select * from nosuch", SCHEMA_COLUMNS, source);
    EXPECT_FALSE(r.bPassed);
    // An error number of 0 marks a driver refusal, as opposed to one of the numbered errors.
    EXPECT_EQ(r.nError, 0);
    EXPECT_NE(r.strText.find("nosuch"), std::string::npos) << r.strText;
}

TEST_F(SourceCheck, BadReferenceIsShownAndPassesWithoutPreparing) {
    // Would the text be prepared, the unreachable source would answer 24.
    CCheckConnection source(kUnreachable);
    // The reference ":p(I" is unterminated.
    const _CHECK_RESULT r = CheckSourceQuery("select * from t where a = :p(I", SCHEMA_COLUMNS, source);
    // The syntax message is shown but the check still passes, and the connection is never opened.
    EXPECT_TRUE(r.bPassed);
    EXPECT_EQ(r.strText, GetErrorText(kErrParameterSyntax, "p"));
    EXPECT_FALSE(source.IsOpen());
}

TEST_F(SourceCheck, UnreachableSourceIsShownWithItsPasswordHidden) {
    CCheckConnection source(kUnreachable);
    const _CHECK_RESULT r = CheckSourceQuery("select * from t", SCHEMA_COLUMNS, source);
    // An unreachable source does not block the page: the check passes while carrying
    // kErrSourceConnect.
    EXPECT_TRUE(r.bPassed);
    EXPECT_EQ(r.nError, kErrSourceConnect);
    EXPECT_EQ(r.strText.rfind(GetErrorText(kErrSourceConnect, "DSN=koldar_pg_down"), 0), 0u) << r.strText;
    EXPECT_EQ(r.strText.find("Secret77"), std::string::npos) << r.strText;
    EXPECT_NE(r.strText.find("*****"), std::string::npos);
}

TEST_F(SourceCheck, PageCheck) {
    CCheckConnection source(m_db.ConnectString());
    struct {
        _KOLDAR_INFO job;
        std::vector<int> arrErrors;  // the outcomes shown, in order
        bool bLeaves;
    } cases[] = {
        {Job(SCHEMA_COLUMNS, "select a from t"), {}, true},
        {Job(SCHEMA_COLUMNS, ""), {kErrEnterSourceQuery}, false},
        {Job(SCHEMA_COLUMNS, "select a from t", "select c from u"), {kErrSubQueryNotAllowed}, false},
        {Job(SCHEMA_COMPLEX, "select * from t"), {kErrEnterSubSourceQuery}, false},
        {Job(SCHEMA_COMPLEX, "select * from t", "select * from u where c = $a"), {}, true},
        {Job(SCHEMA_COMPLEX, "select * from t", "select c from u"), {kErrNoMainTable}, false},
        // The source query's message is shown, the sub-query still checked.
        {Job(SCHEMA_COMPLEX, "select * from t where a = :p(", "select c from u"),
         {kErrParameterSyntax, kErrNoMainTable},
         false},
        {Job(SCHEMA_COPY, "select a, b from t"), {kErrNoMainTable}, false},
    };
    // A different non-empty name leaves this case's expected outcome, the empty-query error,
    // unchanged.
    cases[1].job.strJobName = "x";
    for (auto& c : cases) {
        const std::vector<_CHECK_RESULT> arrShown = CheckSourcePage(c.job, source);
        std::vector<int> arrErrors;
        for (const _CHECK_RESULT& r : arrShown) arrErrors.push_back(r.nError);
        // Error 32 comes from the reference check with its own text.
        for (size_t i = 0; i < arrShown.size(); ++i)
            if (arrShown[i].strText == GetErrorText(kErrParameterSyntax, "p")) arrErrors[i] = kErrParameterSyntax;
        EXPECT_EQ(arrErrors, c.arrErrors) << c.job.strSource << " / " << c.job.strSubSQL;
        // bLeaves is true only where every shown result passed, including cases that show nothing.
        EXPECT_EQ(AllPassed(arrShown), c.bLeaves) << c.job.strSource;
    }
    _KOLDAR_INFO noName = Job(SCHEMA_COLUMNS, "select a from t");
    noName.strJobName.clear();
    const std::vector<_CHECK_RESULT> arrShown = CheckSourcePage(noName, source);
    ASSERT_EQ(arrShown.size(), 1u);
    // An empty title gives one result only, even though the query itself is valid.
    EXPECT_EQ(arrShown[0].nError, kErrEnterTitle);
}

TEST_F(SourceCheck, TableList) {
    CCheckConnection destination(m_db.ConnectString());
    std::vector<std::string> arrTables;
    std::string strError;
    // The names come back sorted, with "t" before "u".
    ASSERT_TRUE(ListDestinationTables(destination, "", arrTables, strError)) << strError;
    EXPECT_EQ(arrTables, (std::vector<std::string>{"t", "u"}));
    // The connection stays open for the next drop-down.
    EXPECT_TRUE(destination.IsOpen());
    ASSERT_TRUE(m_db.Exec("create table v (d integer)"));
    // On the still-open connection the list is read again, so "v", created after the first call,
    // is now counted.
    ASSERT_TRUE(ListDestinationTables(destination, "", arrTables, strError)) << strError;
    EXPECT_EQ(arrTables.size(), 3u);

    CCheckConnection down(kUnreachable);
    EXPECT_FALSE(ListDestinationTables(down, "", arrTables, strError));
    // A failed listing empties the vector, which held three names before this call.
    EXPECT_TRUE(arrTables.empty());
    // The error starts with the destination-connect text for the DSN part only; the next line
    // checks that the password is absent.
    EXPECT_EQ(strError.rfind(GetErrorText(kErrDestConnect, "DSN=koldar_pg_down"), 0), 0u) << strError;
    EXPECT_EQ(strError.find("Secret77"), std::string::npos) << strError;
}

}  // namespace
}  // namespace koldar
