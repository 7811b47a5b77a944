// The catalogue of the nineteen SQL types the program knows: ODBC codes,
// short codes of profiles, standard names, labels of the job sheet and the
// suffixes of generated "create table" texts and key markers.
#pragma once

#include <string>
#include <string_view>

namespace koldar {

// What follows the destination's type name in a generated "create table".
enum class CreateSuffix {
    None,
    Size,           // "(%i)" with the column size
    SizeDecimals,   // "(%i,%i)" unless the destination type has fixed precision and scale
};

// Which numbers follow the short code in a key-marker type part.
enum class MarkerSuffix {
    Code,               // (I)
    CodeSize,           // (VA,40)
    CodeSizeDecimals,   // (DC,10,2)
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
constexpr int kSqlTypeCount = 19;
const SqlTypeEntry* SqlTypeCatalog();

// Catalogue row of an ODBC code (91, 92, 93 count as 9, 10, 11), or nullptr.
const SqlTypeEntry* FindSqlType(int nCode);

// ODBC 3 date/time codes 91, 92, 93 become 9, 10, 11; other codes are kept.
int NormalizeSqlType(int nCode);

// Code of a short code or standard name, without regard to case; 0 when unknown.
int TypeFromName(std::string_view text);

// Short code of an ODBC code; empty for a code outside the catalogue.
std::string ShortCodeOf(int nCode);

}  // namespace koldar
