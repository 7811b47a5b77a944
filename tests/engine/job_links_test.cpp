/*
 * Tests FindMainTable, which takes the table or alias after "from" in a one-table select and
 * otherwise fails with error 38. It also tests LinkSourceKeysToDestination, which ties source key
 * columns to the destination columns that reference them, and MarkChangeCommandColumns, which
 * flags the columns named by OnChange commands.
 */
#include <gtest/gtest.h>

#include "engine/job_links.h"
#include "errors/errors.h"

namespace koldar {
namespace {

TEST(FindMainTable, Cases) {
    struct Case {
        const char* szQuery;
        const char* szTable;  // null: code 38
    } cases[] = {
        {"select a, b from orders where a > 1", "orders"},
        {"select o.* from orders o", "o"},
        {"select o.*, p.x from orders o, p", nullptr},
        {"select a, b from orders, items", nullptr},
        {"SELECT a FROM t", nullptr},
        {"select datefrom, x from t", nullptr},
        {"select a from owner.table", "owner"},
        {"select a\r\nfrom\tdetail d", "detail"},
        {"update t set a=1", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string strTable, strError;
        const bool bOk = FindMainTable(c.szQuery, strTable, strError);
        if (c.szTable) {
            EXPECT_TRUE(bOk) << c.szQuery;
            EXPECT_EQ(strTable, c.szTable) << c.szQuery;
        } else {
            EXPECT_FALSE(bOk) << c.szQuery << " gave " << strTable;
            EXPECT_EQ(strError, GetErrorText(38)) << c.szQuery;
        }
    }
}

TEST(FieldLists, LinkSourceKeysAndChangeCommands) {
    std::vector<_FLD_INFO> src(2), dest(2);
    src[0].strColumn = "code";
    src[0].nFlag = FLAG_KEY;
    src[1].strColumn = "x";
    dest[0].strColumn = "a";
    dest[1].strColumn = "b";
    dest[1].nRefKind = REF_SOURCE;
    dest[1].strValue = "CODE";
    std::string strError;
    // The key "code" is found through dest[1]'s REF_SOURCE value "CODE" despite the case. It is
    // then linked to index 1 and that column's name.
    ASSERT_TRUE(LinkSourceKeysToDestination(src, dest, false, strError)) << strError;
    EXPECT_EQ(src[0].nRefKind, REF_DEST);
    EXPECT_EQ(src[0].nRefIndex, 1);
    EXPECT_EQ(src[0].strValue, "b");
    // With the third argument true, the same lists fail with error 85 naming the key column.
    EXPECT_FALSE(LinkSourceKeysToDestination(src, dest, true, strError));
    EXPECT_EQ(strError, GetErrorText(85, "code"));

    std::vector<_CMD_INFO> cmds(1);
    cmds[0].nEvent = EVENT_ONCHANGE;
    cmds[0].strField = "A";
    // The field "A" matches column "a" despite the case. A column already flagged FLAG_NOUPDATE is
    // refused with error 95.
    ASSERT_TRUE(MarkChangeCommandColumns(dest, cmds, strError));
    EXPECT_EQ(dest[0].nFlag, FLAG_ONCHANGE);
    dest[0].nFlag = FLAG_NOUPDATE;
    EXPECT_FALSE(MarkChangeCommandColumns(dest, cmds, strError));
    EXPECT_EQ(strError, GetErrorText(95, "a"));
}

}  // namespace
}  // namespace koldar
