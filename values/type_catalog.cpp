/*
 * Keeps a fixed table of SQL types and answers lookups by code or name. Each entry holds a name,
 * type code, short code, display name, and which size parts a CREATE TABLE column and a key marker
 * carry. Codes are normalized before lookup (91, 92, 93 to the DATE, TIME and TIMESTAMP entries'
 * 9, 10, 11), and NarrowTextType maps -8, -9, -10 to the CHAR, VARCHAR and LONGVARCHAR codes.
 * MapToSupportedType walks a fallback list for the requested type and picks the first code the
 * destination's type list contains; FindType does the search in that list.
 */
#include "values/type_catalog.h"

#include <array>
#include <cctype>

namespace koldar {
namespace {

// TypeFromName checks entries in this order. FLOAT is the one entry whose key marker carries a
// size while its CREATE TABLE suffix does not.
constexpr std::array<SqlTypeEntry, kSqlTypeCount> kCatalog = {{
    {"CHAR", 1, "A", "Char", CreateSuffix::Size, MarkerSuffix::CodeSize},
    {"VARCHAR", 12, "VA", "VarChar", CreateSuffix::Size, MarkerSuffix::CodeSize},
    {"LONGVARCHAR", -1, "LVA", "LongVarChar", CreateSuffix::None, MarkerSuffix::Code},
    {"DECIMAL", 3, "DC", "Decimal", CreateSuffix::SizeDecimals, MarkerSuffix::CodeSizeDecimals},
    {"NUMERIC", 2, "N", "Numeric", CreateSuffix::SizeDecimals, MarkerSuffix::CodeSizeDecimals},
    {"SMALLINT", 5, "SI", "SmallInt", CreateSuffix::None, MarkerSuffix::Code},
    {"INTEGER", 4, "I", "Integer", CreateSuffix::None, MarkerSuffix::Code},
    {"REAL", 7, "R", "Real", CreateSuffix::None, MarkerSuffix::Code},
    {"FLOAT", 6, "F", "Float", CreateSuffix::None, MarkerSuffix::CodeSize},
    {"DOUBLE", 8, "DB", "Double", CreateSuffix::None, MarkerSuffix::Code},
    {"BIT", -7, "BT", "Bit", CreateSuffix::None, MarkerSuffix::Code},
    {"TINYINT", -6, "TI", "TinyInt", CreateSuffix::None, MarkerSuffix::Code},
    {"BIGINT", -5, "BI", "BigInt", CreateSuffix::None, MarkerSuffix::Code},
    {"BINARY", -2, "B", "Binary", CreateSuffix::Size, MarkerSuffix::CodeSize},
    {"VARBINARY", -3, "VB", "VarBinary", CreateSuffix::Size, MarkerSuffix::CodeSize},
    {"LONGVARBINARY", -4, "LVB", "LongVarBinary", CreateSuffix::None, MarkerSuffix::Code},
    {"DATE", 9, "D", "Date", CreateSuffix::None, MarkerSuffix::Code},
    {"TIME", 10, "T", "Time", CreateSuffix::None, MarkerSuffix::Code},
    {"TIMESTAMP", 11, "TS", "Timestamp", CreateSuffix::None, MarkerSuffix::Code},
    // PostgreSQL's uuid (SQL_GUID); where a data source has no such type it
    // becomes a text of 36 characters.
    {"GUID", -11, "UUID", "Uuid", CreateSuffix::None, MarkerSuffix::Code},
}};

// Each byte is cast to unsigned char before std::toupper, which is needed for bytes above 0x7F.
bool SameTypeName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

const SqlTypeEntry* SqlTypeCatalog() { return kCatalog.data(); }

int NarrowTextType(int nCode) {
    switch (nCode) {
        case -8: return 1;
        case -9: return 12;
        case -10: return -1;
        default: return nCode;
    }
}

int NormalizeSqlType(int nCode) {
    switch (nCode) {
        case 91: return 9;
        case 92: return 10;
        case 93: return 11;
        default: return nCode;
    }
}

// A linear search after normalizing, so 93 finds TIMESTAMP; codes not in the table, -8 included,
// give nullptr.
const SqlTypeEntry* FindSqlType(int nCode) {
    nCode = NormalizeSqlType(nCode);
    for (const SqlTypeEntry& e : kCatalog)
        if (e.nCode == nCode) return &e;
    return nullptr;
}

// Matches the full name or the short code, ignoring case, so "ts" and "Timestamp" both give 11. 0
// means no match; no entry has that code.
int TypeFromName(std::string_view text) {
    if (text.empty()) return 0;
    for (const SqlTypeEntry& e : kCatalog)
        if (SameTypeName(text, e.szName) || SameTypeName(text, e.szShortCode)) return e.nCode;
    return 0;
}

std::string ShortCodeOf(int nCode) {
    const SqlTypeEntry* e = FindSqlType(nCode);
    return e ? std::string(e->szShortCode) : std::string();
}

// Examples: VARCHAR of 40 gives "(40)"; NUMERIC 10,2 gives "(10,2)", or nothing when
// bFixedPrecScale is set. Types with no suffix, and unknown codes, give an empty text.
std::string CreateTableSuffix(int nCode, int nSize, int nDecimals, bool bFixedPrecScale) {
    const SqlTypeEntry* e = FindSqlType(nCode);
    if (!e) return {};
    switch (e->create) {
        case CreateSuffix::Size: return "(" + std::to_string(nSize) + ")";
        case CreateSuffix::SizeDecimals:
            if (bFixedPrecScale) return {};
            return "(" + std::to_string(nSize) + "," + std::to_string(nDecimals) + ")";
        case CreateSuffix::None: break;
    }
    return {};
}

// Examples: DECIMAL 10,2 gives "(DC,10,2)", FLOAT of 53 gives "(F,53)", INTEGER gives "(I)"; an
// unknown code gives an empty text.
std::string KeyMarkerType(int nCode, int nSize, int nDecimals) {
    const SqlTypeEntry* e = FindSqlType(nCode);
    if (!e) return {};
    std::string str = "(";
    str += e->szShortCode;
    if (e->marker != MarkerSuffix::Code) str += "," + std::to_string(nSize);
    if (e->marker == MarkerSuffix::CodeSizeDecimals) str += "," + std::to_string(nDecimals);
    str += ")";
    return str;
}

// Both sides are normalized, so a destination that lists 93 matches a request for 11. Returns the
// first matching index, or -1.
int FindType(const TypeInfoList& arrTypes, int nCode) {
    nCode = NormalizeSqlType(nCode);
    for (size_t i = 0; i < arrTypes.size(); ++i)
        if (NormalizeSqlType(arrTypes[i].nDataType) == nCode) return static_cast<int>(i);
    return -1;
}

// Gives a value-initialized _TYPE_INFO when the type is absent.
_TYPE_INFO GetTypeInfo(const TypeInfoList& arrTypes, int nCode) {
    int i = FindType(arrTypes, nCode);
    return i >= 0 ? arrTypes[static_cast<size_t>(i)] : _TYPE_INFO{};
}

namespace {

// Types tried, in order, when the destination lacks the requested one.
struct Candidates {
    short nCode;
    short arrCodes[7];
    // Only the first nCount codes of arrCodes are read.
    int nCount;
};

// Each list starts with the type itself, so an exact match wins. SMALLINT (5) then falls back to
// INTEGER, BIGINT, REAL, FLOAT and DOUBLE; GUID (-11) falls back to VARCHAR and then CHAR.
constexpr Candidates kCandidates[] = {
    {1, {1, 12}, 2},
    {12, {12, 1}, 2},
    {-1, {-1}, 1},
    {2, {2, 8, 6, 7}, 4},
    {3, {3, 8, 6, 7}, 4},
    {4, {4, -5, 7, 6, 8}, 5},
    {5, {5, 4, -5, 7, 6, 8}, 6},
    {6, {6, 8}, 2},
    {7, {7, 6, 8}, 3},
    {8, {8}, 1},
    {9, {9, 11}, 2},
    {10, {10, 11}, 2},
    {11, {11, 9, 10}, 3},
    {-7, {-7, -6, 5, 4, -5}, 5},
    {-6, {-6, 5, 4, -5, 7, 6, 8}, 7},
    {-5, {-5, 7, 6, 8}, 4},
    {-2, {-2, -3}, 2},
    {-3, {-3, -2}, 2},
    {-4, {-4, -3, -2}, 3},
    {-11, {-11, 12, 1}, 3},
};

}  // namespace

// Only the first row whose code matches is tried. Example: a request for 5 against a destination
// that has only 4 and 8 sets nMapped to 4. With no row or no candidate, nMapped stays 0 and the
// result is false.
bool MapToSupportedType(const TypeInfoList& arrTypes, int nCode, int& nMapped) {
    nMapped = 0;
    nCode = NormalizeSqlType(nCode);
    for (const Candidates& c : kCandidates) {
        if (c.nCode != nCode) continue;
        for (int i = 0; i < c.nCount; ++i) {
            if (FindType(arrTypes, c.arrCodes[i]) >= 0) {
                nMapped = c.arrCodes[i];
                return true;
            }
        }
        return false;
    }
    return false;
}

}  // namespace koldar
