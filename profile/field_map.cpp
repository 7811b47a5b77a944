/*
 * Reads and writes the field map, a ";"-separated list of items
 * "flag:column(type,size,decimals)=prefix value". ParseFieldMap splits the text and ParseItem
 * turns each item into a _FLD_INFO through FlagOfText, ParseTypePart and KindOfPrefix;
 * MapRowFromField turns an entry into the text cells of a _MAP_ROW, and ComposeFieldMap writes
 * such rows back as map text. A prefix character's position in kPrefixes is its reference kind
 * both ways.
 */
#include "profile/field_map.h"

#include <exception>

#include "profile/parameters.h"
#include "profile/text.h"
#include "values/type_catalog.h"

namespace koldar {

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kPrefixes = "^+:&$~#!<%@";  // index = kind, "^" is kind 0

// Flag letters are matched after trimming and in any case, so " k " is FLAG_KEY; any other text,
// empty included, gives FLAG_NONE, which TextOfFlag writes as "*".
int FlagOfText(std::string_view text) {
    const std::string flag = ToUpperText(Trim(text));
    if (flag == "K") return FLAG_KEY;
    if (flag == "N") return FLAG_NOUPDATE;
    if (flag == "F") return FLAG_DIRECTION;
    if (flag == "T") return FLAG_REPLACE_ROW;
    return FLAG_NONE;
}

const char* TextOfFlag(int nFlag) {
    switch (nFlag) {
        case FLAG_KEY: return "K";
        case FLAG_NOUPDATE: return "N";
        case FLAG_DIRECTION: return "F";
        case FLAG_REPLACE_ROW: return "T";
        default: return "*";
    }
}

// Type part "type[,size[,decimals]]" (already trimmed and in capitals).
void ParseTypePart(std::string_view part, _FLD_INFO& field) {
    // Example: "NUMERIC,10,2" gives name NUMERIC, size 10, decimals 2; "CHAR" sets name and type
    // only, leaving size and decimals as they were.
    const size_t comma = part.find(',');
    const std::string_view word = TrimRight(part.substr(0, comma));
    field.strTypeName.assign(word);
    field.nType = TypeFromName(word);
    if (comma == npos) return;
    const std::string_view rest = TrimLeft(part.substr(comma + 1));
    const size_t comma2 = rest.find(',');
    field.nSize = ParseInt32(rest.substr(0, comma2));
    if (comma2 != npos) field.nDecimals = ParseInt32(rest.substr(comma2 + 1));
}

// Appends the entry of one item; false when its type part is not closed.
bool ParseItem(std::string_view item, std::vector<_FLD_INFO>& arrFields) {
    // The entry is appended before parsing, so an item that fails stays in the array as a partial
    // entry.
    arrFields.emplace_back();
    _FLD_INFO& field = arrFields.back();

    // The value comes first, so that it may hold ":", "(", ")" and ",".
    const size_t eq = item.find('=');
    if (eq != npos) {
        std::string_view value = item.substr(eq + 1);
        // Only a prefix character directly after "=" counts: "K:ID(INT)=$x" gives kind 4 and value
        // "x", while "= $x" keeps "$x" as the value.
        const int nKind = value.empty() ? -1 : KindOfPrefix(value[0]);
        if (nKind >= 0) {
            field.nRefKind = nKind;
            value.remove_prefix(1);
        }
        field.strValue.assign(Trim(value));
        item = TrimRight(item.substr(0, eq));
    }

    const size_t colon = item.find(':');
    if (colon != npos) {
        field.nFlag = FlagOfText(item.substr(0, colon));
        item = TrimLeft(item.substr(colon + 1));
    }

    const size_t open = item.find('(');
    if (open == npos) {
        field.strColumn.assign(item);
        field.strTypeName = "*";
        return true;
    }
    field.strColumn.assign(TrimRight(item.substr(0, open)));
    const size_t close = item.find(')', open + 1);
    if (close == npos) return false;
    ParseTypePart(ToUpperText(Trim(item.substr(open + 1, close - open - 1))), field);
    return true;
}

}  // namespace

char PrefixOfKind(int nRefKind) {
    // Kinds outside the list, such as -1, give '\0', which MapRowFromField takes as no prefix.
    return nRefKind >= 0 && static_cast<size_t>(nRefKind) < kPrefixes.size() ? kPrefixes[nRefKind] : '\0';
}

int KindOfPrefix(char c) {
    const size_t pos = c == '\0' ? npos : kPrefixes.find(c);
    return pos == npos ? -1 : static_cast<int>(pos);
}

bool ParseFieldMap(std::string_view text, std::vector<_FLD_INFO>& arrFields) {
    try {
        arrFields.clear();
        text = Trim(text);
        size_t pos = 0;
        while (pos < text.size()) {
            // A ";" always ends an item, even inside a value; a trailing ";" adds no entry, but
            // ";;" adds one with an empty column and type "*".
            const size_t semicolon = text.find(';', pos);
            const size_t end = semicolon == npos ? text.size() : semicolon;
            if (!ParseItem(Trim(text.substr(pos, end - pos)), arrFields)) return false;
            if (semicolon == npos) break;
            pos = semicolon + 1;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

_MAP_ROW MapRowFromField(const _FLD_INFO& field) {
    _MAP_ROW row;
    row.strFlag = TextOfFlag(field.nFlag);
    row.strColumn = field.strColumn;
    // An unset or "*" type name writes "*", and size and decimals are then left empty even when
    // set.
    if (field.strTypeName.empty() || field.strTypeName == "*") {
        row.strType = "*";
    } else {
        const std::string code = ShortCodeOf(field.nType);
        // The type's short code is preferred; a type without one keeps the name as written in the
        // map.
        row.strType = code.empty() ? field.strTypeName : code;
        if (field.nSize != 0) row.strSize = std::to_string(field.nSize);
        if (field.nDecimals != 0) row.strDecimals = std::to_string(field.nDecimals);
    }
    const char prefix = PrefixOfKind(field.nRefKind);
    if (prefix != '\0') row.strPrefix.assign(1, prefix);
    row.strValue = field.strValue;
    return row;
}

std::string ComposeFieldMap(const std::vector<_MAP_ROW>& arrRows) {
    std::vector<std::string> arrItems;
    arrItems.reserve(arrRows.size());
    // An empty value with a prefix other than "+" is dropped with its prefix; a value without a
    // prefix is written with "^", which reads back as kind 0.
    for (size_t i = 0; i < arrRows.size(); ++i) {
        const _MAP_ROW& row = arrRows[i];
        std::string item;
        // Flag and type are left out when empty or "*", the forms MapRowFromField uses for none.
        if (!row.strFlag.empty() && row.strFlag != "*") item += row.strFlag + ":";
        item += row.strColumn;
        if (!row.strType.empty() && row.strType != "*") {
            item += "(" + row.strType;
            // A decimals cell without a size keeps its place, so that the
            // decimals are not read back as the size.
            if (!row.strSize.empty() || !row.strDecimals.empty()) item += "," + row.strSize;
            if (!row.strDecimals.empty()) item += "," + row.strDecimals;
            item += ")";
        }
        // "+" is a value of its own (the current date and time, or a count).
        if (!row.strValue.empty() || row.strPrefix == "+")
            item += "=" + (row.strPrefix.empty() ? std::string("^") : row.strPrefix) + row.strValue;
        if (i + 1 < arrRows.size()) item += ";";
        arrItems.push_back(std::move(item));
    }
    return WrapItems(arrItems);
}

}  // namespace koldar
