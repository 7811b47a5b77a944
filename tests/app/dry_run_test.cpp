// koldar-run --dry-run: every row is read, looked up and compared, nothing in
// the destination changes, and the CSV names exactly the rows a real run
// changes; a real run afterwards leaves nothing for a second dry run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_db.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;
using test::FileText;
using test::TestDatabase;
namespace fs = std::filesystem;

// Each instantiation runs the same checks against one destination kind, while the source is always
// SQLite; the test body only works on `dst` and the files under `dir`.
class DryRunTest : public ::testing::TestWithParam<DbKind> {
protected:
    TestDatabase src{DbKind::SQLite};
    TestDatabase dst{GetParam()};
    fs::path dir;
    std::string strOut, strErr;

    void SetUp() override {
        ASSERT_TRUE(src.Ok()) << src.Problem();
        ASSERT_TRUE(dst.Ok()) << dst.Problem();
        // The folder name carries the kind name, so the three instantiations never share files.
        // Removing it first clears anything an earlier, interrupted run left behind.
        dir = fs::path(test::ProcessTempDir()) / ("dry run " + test::KindName(GetParam()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The settings file puts the protocol at `dir`/run.log; DirLog ends in a slash because the
        // protocol path is DirLog followed by FileLog.
        std::ofstream(dir / "koldar.conf", std::ios::binary) << FileText(
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n\"DirLog\"=\"" + dir.string() +
            "/\"\n\"FileLog\"=\"run.log\"\n\"WriteOpr\"=dword:00000001\n\"ShowErr\"=dword:00000000\n");
        Exec(src, "create table goods (id integer not null, name varchar(20), qty integer)");
        Exec(src, "create unique index goods_pk on goods (id)");
        // The source differs from the destination on purpose. Row 2's name gains a comma, which
        // tests CSV quoting; row 3's qty goes from 30 to 31; rows 5 and 6 exist only in the
        // source, and row 6 has a NULL qty. Rows 7 and 8 exist only in the destination. REPLACE
        // therefore adds 2 and changes 2, and FULL also deletes 7 and 8.
        for (const char* r : {"1, 'apple', 10", "2, 'pear, green', 20", "3, 'plum', 31", "4, 'fig', 40",
                              "5, 'lime', 50", "6, 'kiwi', NULL"})
            Exec(src, std::string("insert into goods values (") + r + ")");
        Exec(dst, "create table goods (id integer not null, name varchar(20), qty integer)");
        Exec(dst, "create unique index goods_pk on goods (id)");
        for (const char* r :
             {"1, 'apple', 10", "2, 'pear', 20", "3, 'plum', 30", "4, 'fig', 40", "7, 'old', 70", "8, 'older', 80"})
            Exec(dst, std::string("insert into goods values (") + r + ")");
    }
    void TearDown() override { fs::remove_all(dir); }

    // ASSERT_TRUE here returns only from Exec, so a failed statement marks the test failed but the
    // caller carries on.
    static void Exec(TestDatabase& db, const std::string& sql) {
        std::string err;
        ASSERT_TRUE(db.Exec(sql, &err)) << sql << ": " << err;
    }
    // The profile: the synchronisation of `goods`, and a copy into a table
    // that does not exist yet.
    std::string Profile(const std::string& strProcess, bool bWithCopy = true) {
        const fs::path path = dir / "sync.ppl";
        std::ofstream(path, std::ios::binary) << FileText(
            "// sync\nPARAMETERS{\n}\nCONNECT{\nSource(" + src.ConnectString() + ")\nDestination(" +
            dst.ConnectString() +
            ")\n}\nKOLDAR{\nName(Товары)\nSource(select id, name, qty from goods order by id)\n"
            "Destination(process=" +
            strProcess + " owner= table=goods columns(K:id=$id;name=$name;qty=$qty))\n}\n" +
            (bWithCopy ? "KOLDAR{\nName(Копия)\nSchema(COPY)\nSource(select id, name from goods order by id)\n"
                         "Destination(process=REPLACE owner= table=fresh)\n}\n"
                       : ""));
        return path.string();
    }
    int Run(const std::string& strArgs) {
        // Every path is wrapped in single quotes because `dir` contains a space. Standard output
        // and standard error go to files that are read back after the process ends.
        const std::string cmd = "LC_ALL=C.UTF-8 KOLDAR_CONFIG='" + (dir / "koldar.conf").string() + "' '" +
                                KOLDAR_RUN_BINARY + "' " + strArgs + " >'" + (dir / "out").string() + "' 2>'" +
                                (dir / "err").string() + "'";
        const int rc = std::system(cmd.c_str());
        strOut = test::ReadFile((dir / "out").string());  // the terminal's UTF-8
        strErr = test::ReadFile((dir / "err").string());
        // The exit status is returned only for a normal exit; a run ended by a signal gives -1.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // Every row of the destination, compared by the database itself.
    std::string DestRows() {
        // Each dialect builds one string: `id|name|qty` per row, NULL shown as `~`, rows joined by
        // commas in id order, e.g. "6|kiwi|~" for row 6. The SQLite branch sorts in a subquery
        // before group_concat.
        const std::string sql =
            GetParam() == DbKind::PostgreSQL
                ? "select string_agg(id || '|' || coalesce(name, '~') || '|' || coalesce(qty::text, '~'), ',' "
                  "order by id) from goods"
            : GetParam() == DbKind::MariaDB
                ? "select group_concat(concat(id, '|', coalesce(name, '~'), '|', coalesce(qty, '~')) order by id "
                  "separator ',') from goods"
                : "select group_concat(r, ',') from (select id || '|' || coalesce(name, '~') || '|' || "
                  "coalesce(qty, '~') as r from goods order by id)";
        std::string s, err;
        EXPECT_TRUE(dst.QueryText(sql, s, &err)) << err;
        return s;
    }
    bool FreshExists() {
        std::string s;
        // Only whether the query succeeds is used, so a missing table reads as false and the count
        // itself is ignored.
        return dst.QueryText("select count(*) from fresh", s);
    }
};

TEST_P(DryRunTest, ShowsWhatTheRunWouldChangeAndChangesNothing) {
    struct Case {
        const char* process;
        std::string strCsv;
        const char* counts;
    };
    // UTF-8 with a byte order mark; each row's values in fields of their
    // own, under a header line naming the columns wherever they change.
    const auto Csv = [](std::string strText) {
        // The three bytes start the file with a UTF-8 byte order mark; each LF in the expected
        // text becomes CRLF.
        std::string strCsv = "\xEF\xBB\xBF";
        for (char ch : strText) strCsv += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        return strCsv;
    };
    // An update's changes field names the column with its old and new value; an insert leaves it
    // empty. A NULL qty is an empty last field, and any field with a comma is quoted.
    const std::string strChanges =
        "job,action,key,changes,id,name,qty\n"
        "Товары,update,id=2,\"name: 'pear' -> 'pear, green'\",2,\"pear, green\",20\n"
        "Товары,update,id=3,qty: 30 -> 31,3,plum,31\n"
        "Товары,insert,id=5,,5,lime,50\n"
        "Товары,insert,id=6,,6,kiwi,\n";
    const std::string strCopy =
        "job,action,key,changes,id,name\n"
        "Копия,insert,id=1,,1,apple\nКопия,insert,id=2,,2,\"pear, green\"\nКопия,insert,id=3,,3,plum\n"
        "Копия,insert,id=4,,4,fig\nКопия,insert,id=5,,5,lime\nКопия,insert,id=6,,6,kiwi\n";
    for (const Case& c :
         {Case{"REPLACE", Csv(strChanges + strCopy), "добавить 2, изменить 2, удалить 0"},
          Case{"FULL",
               Csv("job,action,key,changes,id\nТовары,delete,id=7,,7\nТовары,delete,id=8,,8\n" + strChanges + strCopy),
               "добавить 2, изменить 2, удалить 2"}}) {
        SCOPED_TRACE(c.process);
        // The destination is captured per case, so each dry run is compared with the state just
        // before it.
        const std::string strBefore = DestRows();
        const std::string path = Profile(c.process);
        const fs::path csv = dir / "changes.csv";
        ASSERT_EQ(Run("--dry-run '" + csv.string() + "' -f '" + path + "'"), 0)
            << strOut << strErr << ToUtf8(test::ReadFile((dir / "run.log").string()));
        EXPECT_EQ(DestRows(), strBefore);
        EXPECT_FALSE(FreshExists());
        EXPECT_EQ(test::ReadFile(csv.string()), c.strCsv);
        EXPECT_NE(strOut.find(std::string("Товары: без изменений в приемнике; ") + c.counts), std::string::npos)
            << strOut;
        EXPECT_NE(strOut.find("Копия: без изменений в приемнике; добавить 6, изменить 0, удалить 0"), std::string::npos)
            << strOut;
        // The protocol is passed through ToUtf8 before the counts are searched for in it.
        EXPECT_NE(ToUtf8(test::ReadFile((dir / "run.log").string())).find(c.counts), std::string::npos);
    }
    // The real run, then a dry run that finds nothing left to change.
    const std::string path = Profile("FULL", false);
    ASSERT_EQ(Run("--dry-run '" + (dir / "before.csv").string() + "' -f '" + path + "'"), 0) << strOut << strErr;
    EXPECT_NE(strOut.find("Товары: без изменений в приемнике; добавить 2, изменить 2, удалить 2"), std::string::npos)
        << strOut;
    ASSERT_EQ(Run("-f '" + path + "'"), 0) << strOut << strErr;
    // The real run changed what the dry runs said it would.
    EXPECT_NE(strOut.find("Товары: добавлено 2, изменено 2, удалено 2"), std::string::npos) << strOut;
    // After the real run the destination equals the source: rows 7 and 8 are gone, and row 6 keeps
    // its NULL qty as `~`.
    EXPECT_EQ(DestRows(), "1|apple|10,2|pear, green|20,3|plum|31,4|fig|40,5|lime|50,6|kiwi|~");
    ASSERT_EQ(Run("--dry-run='" + (dir / "again.csv").string() + "' -f '" + path + "'"), 0) << strOut << strErr;
    // With nothing to change, the CSV holds only the byte order mark and the bare header line.
    EXPECT_EQ(test::ReadFile((dir / "again.csv").string()), "\xEF\xBB\xBFjob,action,key,changes\r\n");
    EXPECT_NE(strOut.find("Товары: без изменений в приемнике; добавить 0, изменить 0, удалить 0"), std::string::npos)
        << strOut;
}

// A file that cannot be made stops before anything is connected.
TEST_P(DryRunTest, FileThatCannotBeWritten) {
    const std::string path = Profile("REPLACE");
    // The CSV's folder does not exist, so the run stops with exit code 2 and names the file on
    // standard error.
    EXPECT_EQ(Run("--dry-run '" + (dir / "missing" / "x.csv").string() + "' -f '" + path + "'"), 2);
    EXPECT_NE(strErr.find("x.csv"), std::string::npos) << strErr;
    // "-f" is taken as the file's name: the profile is a stray argument.
    EXPECT_EQ(Run("--dry-run -f '" + path + "'"), 2);
}

// The name generator gives each instantiation its kind's name, so failures show which destination
// they came from.
INSTANTIATE_TEST_SUITE_P(Drivers, DryRunTest, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL, DbKind::MariaDB),
                         [](const auto& param) { return test::KindName(param.param); });

}  // namespace
}  // namespace koldar
