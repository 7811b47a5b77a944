/*
 * Checks the driver's type list as LoadTypeInfo reads it over a live connection, and how
 * MapToSupportedType picks a listed type for each catalogue type, on each driver DbTest runs.
 * GetTypeInfo and FindType look entries up by SQL type code, and FindType gives -1 when no entry
 * has that code.
 */
#include <gtest/gtest.h>

#include "db/connect_info.h"
#include "db_fixture.h"

namespace koldar {
namespace {

using TypeInfo = DbTest;

// A freshly loaded list must be as long as the one already held in m_info. The varchar entry
// carries the driver's own name for it, a quote as literal prefix, and nullability.
TEST_P(TypeInfo, LoadsTheDriversListInItsOrder) {
    TypeInfoList arrTypes;
    LoadTypeInfo(m_conn.Handle(), arrTypes);
    ASSERT_FALSE(arrTypes.empty());
    EXPECT_EQ(arrTypes.size(), m_info.arrTypes.size());
    const _TYPE_INFO varchar = GetTypeInfo(arrTypes, SQL_VARCHAR);
    EXPECT_EQ(varchar.strTypeName, IsMaria() ? "VARCHAR" : "varchar");
    EXPECT_GT(varchar.nColumnSize, 0);
    EXPECT_EQ(varchar.strLiteralPrefix, "'");
    EXPECT_TRUE(varchar.bNullable);
    // ODBC 2 environment: dates come as 9, 10, 11, never as 91, 92, 93.
    EXPECT_GE(FindType(arrTypes, SQL_DATE), 0);
    EXPECT_GE(FindType(arrTypes, SQL_TIMESTAMP), 0);
    for (const _TYPE_INFO& t : arrTypes) EXPECT_LT(t.nDataType, 91) << t.strTypeName;

    // On PostgreSQL int8 comes first, so the list keeps the driver's own order.
    if (IsPg()) {
        EXPECT_EQ(GetTypeInfo(arrTypes, SQL_BIGINT).strTypeName, "int8");
        EXPECT_EQ(GetTypeInfo(arrTypes, SQL_INTEGER).strTypeName, "int4");
        EXPECT_EQ(GetTypeInfo(arrTypes, SQL_LONGVARBINARY).strTypeName, "bytea");
        EXPECT_EQ(arrTypes[0].strTypeName, "int8");
    } else if (IsMaria()) {
        EXPECT_EQ(GetTypeInfo(arrTypes, SQL_INTEGER).strTypeName, "INTEGER");
        EXPECT_EQ(GetTypeInfo(arrTypes, SQL_TIMESTAMP).strTypeName, "DATETIME");
        EXPECT_EQ(GetTypeInfo(arrTypes, SQL_LONGVARBINARY).strTypeName, "LONG VARBINARY");  // 16 MB
    } else {
        // SQLite lists no NUMERIC or DECIMAL entry, and the mapping test below expects both to
        // become DOUBLE there.
        EXPECT_EQ(GetTypeInfo(arrTypes, SQL_INTEGER).strTypeName, "integer");
        EXPECT_EQ(GetTypeInfo(arrTypes, SQL_DOUBLE).strTypeName, "double");
        EXPECT_EQ(FindType(arrTypes, SQL_NUMERIC), -1);
        EXPECT_EQ(FindType(arrTypes, SQL_DECIMAL), -1);
    }
}

// Each catalogue type maps to a listed type, by driver. Where a type is missing it falls to
// another: REAL to FLOAT, BINARY to VARBINARY, and GUID to VARCHAR except on PostgreSQL. The ODBC
// 3 codes 93 and 92 map to the ODBC 2 timestamp and time codes.
TEST_P(TypeInfo, MapsEveryCatalogueTypeOntoTheList) {
    struct Case {
        int nRequested;
        int nSqlite;
        int nPg;
        int nMaria;
    } cases[] = {
        {SQL_CHAR, SQL_CHAR, SQL_CHAR, SQL_CHAR},
        {SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR},
        {SQL_LONGVARCHAR, SQL_LONGVARCHAR, SQL_LONGVARCHAR, SQL_LONGVARCHAR},
        {SQL_NUMERIC, SQL_DOUBLE, SQL_NUMERIC, SQL_NUMERIC},
        {SQL_DECIMAL, SQL_DOUBLE, SQL_DECIMAL, SQL_DECIMAL},
        {SQL_INTEGER, SQL_INTEGER, SQL_INTEGER, SQL_INTEGER},
        {SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT},
        {SQL_FLOAT, SQL_FLOAT, SQL_FLOAT, SQL_FLOAT},
        {SQL_REAL, SQL_FLOAT, SQL_REAL, SQL_FLOAT},
        {SQL_DOUBLE, SQL_DOUBLE, SQL_DOUBLE, SQL_DOUBLE},
        {SQL_DATE, SQL_DATE, SQL_DATE, SQL_DATE},
        {93, SQL_TIMESTAMP, SQL_TIMESTAMP, SQL_TIMESTAMP},
        {92, SQL_TIME, SQL_TIME, SQL_TIME},
        {SQL_BIT, SQL_BIT, SQL_BIT, SQL_BIT},
        {SQL_TINYINT, SQL_TINYINT, SQL_TINYINT, SQL_TINYINT},
        {SQL_BIGINT, SQL_BIGINT, SQL_BIGINT, SQL_BIGINT},
        {SQL_BINARY, SQL_VARBINARY, SQL_VARBINARY, SQL_BINARY},
        {SQL_VARBINARY, SQL_VARBINARY, SQL_VARBINARY, SQL_VARBINARY},
        {SQL_LONGVARBINARY, SQL_LONGVARBINARY, SQL_LONGVARBINARY, SQL_LONGVARBINARY},
        {SQL_GUID, SQL_VARCHAR, SQL_GUID, SQL_VARCHAR},  // a uuid, or its text
    };
    for (const Case& c : cases) {
        int nMapped = 0;
        EXPECT_TRUE(MapToSupportedType(m_info.arrTypes, c.nRequested, nMapped)) << c.nRequested;
        EXPECT_EQ(nMapped, ByDriver(c.nSqlite, c.nPg, c.nMaria)) << c.nRequested;
    }
    int nMapped = 0;
    // A code outside the catalogue is refused rather than mapped to some type.
    EXPECT_FALSE(MapToSupportedType(m_info.arrTypes, -150, nMapped));  // not in the catalogue
}

KOLDAR_ON_ALL_DRIVERS(TypeInfo);

}  // namespace
}  // namespace koldar
