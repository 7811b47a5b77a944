#include "values/type_catalog.h"

#include <array>
#include <cctype>

namespace koldar {
namespace {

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
}};

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

const SqlTypeEntry* SqlTypeCatalog() { return kCatalog.data(); }

int NormalizeSqlType(int nCode) {
    switch (nCode) {
        case 91: return 9;
        case 92: return 10;
        case 93: return 11;
        default: return nCode;
    }
}

const SqlTypeEntry* FindSqlType(int nCode) {
    nCode = NormalizeSqlType(nCode);
    for (const SqlTypeEntry& e : kCatalog)
        if (e.nCode == nCode) return &e;
    return nullptr;
}

int TypeFromName(std::string_view text) {
    if (text.empty()) return 0;
    for (const SqlTypeEntry& e : kCatalog)
        if (EqualNoCase(text, e.szName) || EqualNoCase(text, e.szShortCode)) return e.nCode;
    return 0;
}

std::string ShortCodeOf(int nCode) {
    const SqlTypeEntry* e = FindSqlType(nCode);
    return e ? std::string(e->szShortCode) : std::string();
}

}  // namespace koldar
