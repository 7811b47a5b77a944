// The catalogue of the twenty SQL types the program knows: ODBC codes,
// short codes of profiles, standard names, labels of the job sheet and the
// suffixes of generated "create table" texts and key markers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koldar {

// What follows the destination's type name in a generated "create table".
enum class CreateSuffix {
    None,
    Size,          // "(%i)" with the column size
    SizeDecimals,  // "(%i,%i)" unless the destination type has fixed precision and scale
};

// Which numbers follow the short code in a key-marker type part.
enum class MarkerSuffix {
    Code,              // (I)
    CodeSize,          // (VA,40)
    CodeSizeDecimals,  // (DC,10,2)
};

struct SqlTypeEntry {
    const char* szName;       // standard name, e.g. "VARCHAR"
    short nCode;              // ODBC 2 SQL type code
    const char* szShortCode;  // profile short code, e.g. "VA"
    const char* szLabel;      // label of the job sheet's type list
    CreateSuffix create;
    MarkerSuffix marker;
};

// The catalogue in its fixed order (the order of the job sheet's type list).
constexpr int kSqlTypeCount = 20;
const SqlTypeEntry* SqlTypeCatalog();

// Catalogue row of an ODBC code (91, 92, 93 count as 9, 10, 11), or nullptr.
const SqlTypeEntry* FindSqlType(int nCode);

// ODBC 3 date/time codes 91, 92, 93 become 9, 10, 11; other codes are kept.
int NormalizeSqlType(int nCode);
// The text type of a wide (Unicode) text type as drivers report them
// (SQL_WCHAR -8, SQL_WVARCHAR -9, SQL_WLONGVARCHAR -10 become CHAR,
// VARCHAR, LONGVARCHAR): every text travels as the program's UTF-8.
int NarrowTextType(int nCode);

// Code of a short code or standard name, without regard to case; 0 when unknown.
int TypeFromName(std::string_view text);

// Short code of an ODBC code; empty for a code outside the catalogue.
std::string ShortCodeOf(int nCode);

// What follows the destination's type name in a generated "create table":
// "(40)", "(10,2)" or empty. `bFixedPrecScale` is the destination type's flag.
std::string CreateTableSuffix(int nCode, int nSize, int nDecimals, bool bFixedPrecScale);

// Type part of a key marker: "(VA,40)", "(DC,10,2)", "(I)"; empty for a code
// outside the catalogue.
std::string KeyMarkerType(int nCode, int nSize, int nDecimals);

// One row of a data source's type list, as SQLGetTypeInfo returns it.
struct _TYPE_INFO {
    std::string strTypeName;       // TYPE_NAME (at most 100 characters)
    std::string strLocalTypeName;  // LOCAL_TYPE_NAME (at most 100)
    std::string strLiteralPrefix;  // LITERAL_PREFIX (at most 10)
    std::string strLiteralSuffix;  // LITERAL_SUFFIX (at most 10)
    std::string strCreateParams;   // CREATE_PARAMS (at most 100)
    int nSearchable = 0;           // SEARCHABLE
    int nDataType = 0;             // DATA_TYPE, the lookup key
    int nMinScale = 0;             // MINIMUM_SCALE
    int nMaxScale = 0;             // MAXIMUM_SCALE
    int nColumnSize = 0;           // COLUMN_SIZE (PRECISION)
    bool bNullable = false;        // NULLABLE = 1
    bool bCaseSensitive = false;   // CASE_SENSITIVE = 1
    bool bUnsigned = false;        // UNSIGNED_ATTRIBUTE = 1
    bool bFixedPrecScale = false;  // FIXED_PREC_SCALE (MONEY) = 1
    bool bAutoIncrement = false;   // AUTO_UNIQUE_VALUE = 1
};

using TypeInfoList = std::vector<_TYPE_INFO>;

// Index of the first row whose data type is the code (91..93 match 9..11), or -1.
int FindType(const TypeInfoList& arrTypes, int nCode);

// Copy of that first row; a row of empty strings and zeros when absent.
_TYPE_INFO GetTypeInfo(const TypeInfoList& arrTypes, int nCode);

// A type the list supports for the code: the first candidate present in the
// list (CHAR: CHAR, VARCHAR; DECIMAL: DECIMAL, DOUBLE, FLOAT, REAL; ...).
// Returns false when no candidate is present; `nMapped` is then 0. The
// result is always an ODBC 2 code.
bool MapToSupportedType(const TypeInfoList& arrTypes, int nCode, int& nMapped);

}  // namespace koldar
