// Which source selects can be read in steps by a key, and the statements
// of the steps: a select qualifies only where its steps give exactly its
// own rows.
#include <gtest/gtest.h>

#include "db/keyed_steps.h"

namespace koldar {
namespace {

// SplitKeyedSelect fills the table, the head and the condition only when it returns true. The head
// runs up to the select's own "where" or "order by", trailing space kept, and an "order by" is
// dropped because each step adds its own. Distinct, aggregates, computed or literal columns, more
// than one table, a schema prefix, group by, descending or multi-column order, limit, locking,
// union, comments, semicolons and window functions all return false.
TEST(KeyedSteps, OnlyPlainSelectsOfOneTableQualify) {
    struct Case {
        const char* szSelect;
        // Only a case expected to split gives the head and condition it expects.
        const char* szTable;  // nullptr: read as it is
        const char* szHead;
        const char* szCondition;
    };
    for (const Case& c : {
             Case{"select id, name from goods", "goods", "select id, name from goods", ""},
             Case{"SELECT * FROM goods ORDER BY id", "goods", "SELECT * FROM goods ", ""},
             Case{"select g.id, g.name as title from `Goods` as g where (a = 1 or b = ')') and c = ? order by g.id asc",
                  "`Goods`", "select g.id, g.name as title from `Goods` as g ", "(a = 1 or b = ')') and c = ? "},
             Case{"select g.*, name from goods g where x in (select y from z group by y)", "goods",
                  "select g.*, name from goods g ", "x in (select y from z group by y)"},
             Case{"select distinct id from goods", nullptr, "", ""},
             Case{"select id, count(*) from goods", nullptr, "", ""},
             Case{"select id + 1 as id from goods", nullptr, "", ""},
             Case{"select 1 as id, name from goods", nullptr, "", ""},
             Case{"select id, 'x' from goods", nullptr, "", ""},
             Case{"select id from goods, other", nullptr, "", ""},
             Case{"select id from goods join other on goods.id = other.id", nullptr, "", ""},
             Case{"select id from db.goods", nullptr, "", ""},
             Case{"select id from goods where a = 1 group by id", nullptr, "", ""},
             Case{"select id from goods order by id desc", nullptr, "", ""},
             Case{"select id from goods order by id, name", nullptr, "", ""},
             Case{"select id from goods limit 10", nullptr, "", ""},
             Case{"select id from goods where a = 1 limit 10", nullptr, "", ""},
             Case{"select id from goods for update", nullptr, "", ""},
             Case{"select id from goods union select id from other", nullptr, "", ""},
             Case{"select id from goods -- note", nullptr, "", ""},
             Case{"select id from goods where a = 'it''s", nullptr, "", ""},
             Case{"select id from goods;", nullptr, "", ""},
             Case{"select id, row_number() over (order by id) from goods", nullptr, "", ""},
         }) {
        // The trace puts the select's text on every failure inside this iteration, since the cases
        // share one loop.
        SCOPED_TRACE(c.szSelect);
        std::string strTable;
        KeyedSelect keyed;
        // strTable and keyed start empty for each case, so nothing carries over from the one
        // before.
        const bool bSplit = SplitKeyedSelect(c.szSelect, strTable, keyed);
        EXPECT_EQ(bSplit, c.szTable != nullptr);
        // A case expected to fail is not checked further. The null test also stops an unexpected
        // split from passing a null pointer to EXPECT_EQ, whose failure was already recorded just
        // above.
        if (!bSplit || !c.szTable) continue;
        EXPECT_EQ(strTable, c.szTable);
        EXPECT_EQ(keyed.strHead, c.szHead);
        EXPECT_EQ(keyed.strCondition, c.szCondition);
    }
}

// The count of a select's rows for the progress: only where running the
// select again reads tables and nothing more, with its literals as written.
TEST(KeyedSteps, RowCountOnlyWhereTheSelectReadsTables) {
    // The count keeps the select's text from its FROM onward, case as written, and puts "select
    // count(*)" in place of the columns while dropping any order by. So take_it(id) in the column
    // list does not stop a count. The words "order by" and "from" inside a literal or a column
    // name are not read as clauses. Table functions, lateral, calls such as pop_id() or nextval()
    // after FROM, "with", union, no FROM and comments give no count.
    const struct {
        const char* szSelect;
        const char* szCount;  // nullptr: not counted
    } cases[] = {
        {"select id, name from goods where name = 'Apple' order by id",
         "select count(*) from goods where name = 'Apple'"},
        {"SELECT take_it(id), Name FROM Goods g WHERE upper(g.name) IN (select Code from \"Codes\") ORDER BY 1",
         "select count(*) FROM Goods g WHERE upper(g.name) IN (select Code from \"Codes\")"},
        {"select f.from_date, t.id from t join u on (t.id = u.id) where t.note = 'order by from'",
         "select count(*) from t join u on (t.id = u.id) where t.note = 'order by from'"},
        {"select * from take_jobs()", nullptr},
        {"select * from public.take_jobs() j order by j.id", nullptr},
        {"select * from goods g, lateral (select g.id) x", nullptr},
        {"select * from goods g join \"Take\"(1) t on t.id = g.id", nullptr},
        {"select * from goods where id in (select pop_id())", nullptr},
        {"select * from goods where id > nextval('s')", nullptr},
        {"with d as (delete from q returning *) select * from d", nullptr},
        {"with d as (select 1) select * from d", nullptr},
        {"select id from a union select id from b", nullptr},
        {"select 1", nullptr},
        {"select * from goods -- the goods\n", nullptr},
    };
    for (const auto& c : cases) {
        std::string strCount;
        EXPECT_EQ(RowCountSql(c.szSelect, strCount), c.szCount != nullptr) << c.szSelect;
        // strCount is compared only where a count is expected; after a false return its text is
        // not checked.
        if (c.szCount) {
            EXPECT_EQ(strCount, c.szCount) << c.szSelect;
        }
    }
    // SelectReadsTablesOnly looks at the whole select, columns included: upper() passes there,
    // take_it() does not.
    EXPECT_TRUE(SelectReadsTablesOnly("select id, upper(name) from goods"));
    EXPECT_FALSE(SelectReadsTablesOnly("select take_it(id) from goods"));
}

// Only a "with" one of whose parts changes data is such a select; a word
// "delete" anywhere else (a name, a literal, a plain select's subquery) is not.
TEST(KeyedSteps, SelectThatChangesDataIsTold) {
    // A change counts when a "with" part holds delete, update or insert, in any case, after a
    // column list or a materialized hint, or inside a nested "with". The same words in a literal,
    // a quoted name or a plain subquery do not count. A comment anywhere makes the select unread,
    // so false.
    const struct {
        const char* szSelect;
        bool bChanges;
    } cases[] = {
        {"with d as (delete from q returning *) select * from d", true},
        {"WITH a AS (select 1), d AS MATERIALIZED (UPDATE q SET n = 1 RETURNING id) SELECT id FROM d", true},
        {"with i (id) as not materialized (insert into q values (1) returning id) select id from i", true},
        {"with x as (with d as (delete from q returning *) select * from d) select * from x", true},
        {"with d as (select id, 'delete' as delete_flag from q) select * from d", false},
        {"select * from (select 1 as \"delete\") d", false},
        {"select id from goods where note = 'with d as (delete from q)'", false},
        {"with d as (select 1) select * from d", false},
        {"with d as (delete from q returning *) -- note\nselect * from d", false},  // not read: comments
    };
    for (const auto& c : cases) EXPECT_EQ(SelectChangesData(c.szSelect), c.bChanges) << c.szSelect;
}

TEST(KeyedSteps, StepsGoOnAfterTheLastKeyWithTheSelectsOwnCondition) {
    KeyedSelect keyed;
    keyed.strHead = "select id, name from goods ";
    keyed.strKey = "id";
    // Without a last key, the first step only orders by the key and limits: head + "order by id
    // limit 500".
    EXPECT_EQ(KeyedStepSql(keyed, false, 500), "select id, name from goods order by id limit 500");
    EXPECT_EQ(KeyedStepSql(keyed, true, 500), "select id, name from goods where id > ? order by id limit 500");
    // The condition's trailing space is trimmed and the condition is bracketed, so its "or" cannot
    // take in the key test. The select's own "?" comes before the key's "?", so its parameters are
    // bound first and the last key after them.
    keyed.strCondition = "a = 1 or b = ? ";
    keyed.strKey = "`key`";
    EXPECT_EQ(KeyedStepSql(keyed, false, 7),
              "select id, name from goods where (a = 1 or b = ?) order by `key` limit 7");
    EXPECT_EQ(KeyedStepSql(keyed, true, 7),
              "select id, name from goods where (a = 1 or b = ?) and `key` > ? order by `key` limit 7");
}

}  // namespace
}  // namespace koldar
