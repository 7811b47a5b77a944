#include "db/keyed_steps.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "db/catalog.h"
#include "db/field_lists.h"
#include "db/identifiers.h"
#include "profile/text.h"

namespace koldar {
namespace {

// One part of a select at its top level: a word, a quoted name, a literal,
// a parenthesised part taken whole, or a single other character.
struct Token {
    enum Kind { Word, Quoted, Literal, Group, Punct } kind = Punct;
    size_t nBegin = 0, nEnd = 0;  // in the select
    std::string strLower;         // a word in lower case; other tokens as written
};

bool IsWordChar(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return std::isalnum(u) != 0 || ch == '_' || ch == '$' || u >= 0x80;
}

// The end of a quoted part that starts at i (a quote doubled, or one after
// a backslash in a literal, stands for itself); npos when it has none.
size_t QuotedEnd(std::string_view s, size_t i) {
    const char q = s[i];
    for (size_t j = i + 1; j < s.size(); ++j) {
        if (q != '`' && s[j] == '\\') {
            ++j;
            continue;
        }
        if (s[j] != q) continue;
        if (j + 1 < s.size() && s[j + 1] == q) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return std::string_view::npos;
}

bool StartsComment(std::string_view s, size_t i) {
    return s[i] == '#' || (s[i] == '-' && i + 1 < s.size() && s[i + 1] == '-') ||
           (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*');
}

// The top-level tokens of a select; nothing when it holds a comment or an
// unbalanced quote or parenthesis (such a select is read as it is).
std::optional<std::vector<Token>> Tokenize(std::string_view s) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < s.size()) {
        const char ch = s[i];
        if (IsWhite(ch)) {
            ++i;
            continue;
        }
        if (StartsComment(s, i)) return std::nullopt;
        Token t;
        t.nBegin = i;
        if (ch == '\'' || ch == '"' || ch == '`') {
            const size_t nEnd = QuotedEnd(s, i);
            if (nEnd == std::string_view::npos) return std::nullopt;
            t.kind = ch == '`' ? Token::Quoted : Token::Literal;
            i = nEnd;
        } else if (ch == '(') {
            int nDepth = 0;
            for (; i < s.size(); ++i) {
                if (s[i] == '\'' || s[i] == '"' || s[i] == '`') {
                    const size_t nEnd = QuotedEnd(s, i);
                    if (nEnd == std::string_view::npos) return std::nullopt;
                    i = nEnd - 1;
                } else if (StartsComment(s, i)) {
                    return std::nullopt;
                } else if (s[i] == '(') {
                    ++nDepth;
                } else if (s[i] == ')' && --nDepth == 0) {
                    break;
                }
            }
            if (i >= s.size()) return std::nullopt;
            ++i;
            t.kind = Token::Group;
        } else if (ch == ')') {
            return std::nullopt;
        } else if (IsWordChar(ch)) {
            while (i < s.size() && IsWordChar(s[i])) ++i;
            t.kind = Token::Word;
        } else {
            ++i;
        }
        t.nEnd = i;
        t.strLower = std::string(s.substr(t.nBegin, t.nEnd - t.nBegin));
        if (t.kind == Token::Word)
            for (char& c : t.strLower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// Words that are no column or table name here: a select that has one where
// a name stands is read as it is.
constexpr std::array kNotNames = {"all",
                                  "and",
                                  "as",
                                  "asc",
                                  "between",
                                  "binary",
                                  "by",
                                  "case",
                                  "collate",
                                  "cross",
                                  "desc",
                                  "distinct",
                                  "distinctrow",
                                  "else",
                                  "end",
                                  "except",
                                  "exists",
                                  "fetch",
                                  "for",
                                  "from",
                                  "group",
                                  "having",
                                  "high_priority",
                                  "in",
                                  "inner",
                                  "intersect",
                                  "interval",
                                  "into",
                                  "is",
                                  "join",
                                  "left",
                                  "like",
                                  "limit",
                                  "lock",
                                  "natural",
                                  "not",
                                  "null",
                                  "offset",
                                  "on",
                                  "or",
                                  "order",
                                  "outer",
                                  "over",
                                  "partition",
                                  "procedure",
                                  "returning",
                                  "right",
                                  "select",
                                  "sql_big_result",
                                  "sql_buffer_result",
                                  "sql_cache",
                                  "sql_calc_found_rows",
                                  "sql_no_cache",
                                  "sql_small_result",
                                  "straight_join",
                                  "then",
                                  "union",
                                  "using",
                                  "when",
                                  "where",
                                  "window",
                                  "with"};

bool IsNotName(const Token& t) {
    return t.kind == Token::Word &&
           std::find(kNotNames.begin(), kNotNames.end(), std::string_view(t.strLower)) != kNotNames.end();
}

// A name: a word that is no keyword and starts with no digit, or a quoted
// name.
bool IsName(const Token& t) {
    if (t.kind == Token::Quoted) return true;
    return t.kind == Token::Word && !IsNotName(t) && !std::isdigit(static_cast<unsigned char>(t.strLower[0]));
}

bool IsWord(const std::vector<Token>& tokens, size_t i, std::string_view word) {
    return i < tokens.size() && tokens[i].kind == Token::Word && tokens[i].strLower == word;
}

bool IsPunct(const std::vector<Token>& tokens, size_t i, char ch) {
    return i < tokens.size() && tokens[i].kind == Token::Punct && tokens[i].strLower.size() == 1 &&
           tokens[i].strLower[0] == ch;
}

// The name a token stands for: a quoted name without its quotes.
std::string NameOf(const Token& t) {
    if (t.kind != Token::Quoted) return t.strLower;
    std::string str;
    const std::string& q = t.strLower;
    for (size_t i = 1; i + 1 < q.size(); ++i) {
        str += q[i];
        if (q[i] == '`') ++i;
    }
    return str;
}

// One column of the select: a name of the table (or all of them), and the
// name it is given.
struct Item {
    bool bStar = false;
    std::string strColumn, strAlias;
};

// The parsed select: its columns, its table as written, and the column it
// is ordered by.
struct Parsed {
    std::vector<Item> items;
    std::string strTable;
    std::string strOrderKey;  // empty without "order by"
};

bool ParseSelect(std::string_view strSelect, const std::vector<Token>& t, Parsed& p, KeyedSelect& keyed) {
    if (!IsWord(t, 0, "select")) return false;
    size_t i = 1;
    // The columns: "*", "name", "q.name", "q.*", each with "[as] alias".
    for (;;) {
        Item item;
        if (IsPunct(t, i, '*')) {
            item.bStar = true;
            ++i;
        } else if (i < t.size() && IsName(t[i])) {
            item.strColumn = NameOf(t[i++]);
            if (IsPunct(t, i, '.')) {
                ++i;
                if (IsPunct(t, i, '*')) {
                    item.bStar = true;
                    item.strColumn.clear();
                    ++i;
                } else if (i < t.size() && IsName(t[i])) {
                    item.strColumn = NameOf(t[i++]);
                } else {
                    return false;
                }
            }
            if (!item.bStar) {
                if (IsWord(t, i, "as")) ++i;
                if (i < t.size() && IsName(t[i])) item.strAlias = NameOf(t[i++]);
                else if (IsWord(t, i - 1, "as")) return false;
            }
        } else {
            return false;
        }
        p.items.push_back(std::move(item));
        if (IsPunct(t, i, ',')) {
            ++i;
            continue;
        }
        break;
    }
    // One table of this catalog, with an alias or none.
    if (!IsWord(t, i, "from") || i + 1 >= t.size() || !IsName(t[i + 1])) return false;
    p.strTable = std::string(strSelect.substr(t[i + 1].nBegin, t[i + 1].nEnd - t[i + 1].nBegin));
    i += 2;
    if (IsPunct(t, i, '.')) return false;
    if (IsWord(t, i, "as")) ++i;
    if (i < t.size() && IsName(t[i])) ++i;
    else if (IsWord(t, i - 1, "as")) return false;
    const size_t nHeadEnd = i < t.size() ? t[i].nBegin : strSelect.size();
    keyed.strHead = std::string(strSelect.substr(0, nHeadEnd));
    keyed.strCondition.clear();
    // "where <condition>": anything but a word that groups, limits or joins
    // the rows at the top level.
    if (IsWord(t, i, "where")) {
        const size_t nFrom = ++i;
        while (i < t.size() && !IsWord(t, i, "order")) {
            if (IsWord(t, i, "group") || IsWord(t, i, "having") || IsWord(t, i, "limit") || IsWord(t, i, "union") ||
                IsWord(t, i, "into") || IsWord(t, i, "for") || IsWord(t, i, "lock") || IsWord(t, i, "window") ||
                IsWord(t, i, "procedure") || IsWord(t, i, "offset") || IsWord(t, i, "fetch") ||
                IsWord(t, i, "intersect") || IsWord(t, i, "except") || IsWord(t, i, "returning") || IsPunct(t, i, ';'))
                return false;
            ++i;
        }
        if (i == nFrom) return false;
        const size_t nEnd = i < t.size() ? t[i].nBegin : strSelect.size();
        keyed.strCondition = std::string(strSelect.substr(t[nFrom].nBegin, nEnd - t[nFrom].nBegin));
    }
    // "order by [q.]key [asc]" and nothing after it.
    if (IsWord(t, i, "order")) {
        if (!IsWord(t, i + 1, "by")) return false;
        i += 2;
        if (i >= t.size() || !IsName(t[i])) return false;
        p.strOrderKey = NameOf(t[i++]);
        if (IsPunct(t, i, '.')) {
            if (i + 1 >= t.size() || !IsName(t[i + 1])) return false;
            p.strOrderKey = NameOf(t[i + 1]);
            i += 2;
        }
        if (IsWord(t, i, "asc")) ++i;
    }
    return i == t.size();
}

bool IsWholeNumberType(int nType) {
    return nType == SQL_TINYINT || nType == SQL_SMALLINT || nType == SQL_INTEGER || nType == SQL_BIGINT;
}

// Whether the select's steps can go by strKey: the select orders by it if
// by anything, gives it once under its own name (no other column takes its
// name), as a whole number that is never NULL.
bool KeyQualifies(const Parsed& parsed, const std::string& strKey, const std::vector<_FLD_INFO>& arrColumns,
                  KeyedSelect& found) {
    if (!parsed.strOrderKey.empty() && !SameName(parsed.strOrderKey, strKey)) return false;
    for (const Item& item : parsed.items)
        if (!item.bStar && !item.strAlias.empty() && SameName(item.strAlias, strKey) &&
            !SameName(item.strColumn, strKey))
            return false;
    size_t nFound = 0;
    for (size_t c = 0; c < arrColumns.size(); ++c)
        if (SameName(arrColumns[c].strColumn, strKey)) {
            ++nFound;
            found.nKeyColumn = c;
        }
    return nFound == 1 && IsWholeNumberType(arrColumns[found.nKeyColumn].nType) &&
           arrColumns[found.nKeyColumn].nNullable == SQL_NO_NULLS;
}

bool Split(std::string_view strSelect, Parsed& parsed, KeyedSelect& keyed) {
    const auto tokens = Tokenize(strSelect);
    return tokens && ParseSelect(strSelect, *tokens, parsed, keyed);
}

// Functions of the databases themselves that only compute a value: a call of
// any other name may do anything (a function of the user's, nextval, a
// function that deletes the rows it returns).
constexpr std::array kPureFunctions = {
    "abs",      "any",      "avg",   "cast",    "ceil",  "ceiling",  "char_length", "coalesce",  "concat", "count",
    "date",     "datetime", "day",   "extract", "floor", "greatest", "ifnull",      "instr",     "isnull", "least",
    "left",     "length",   "lower", "ltrim",   "max",   "min",      "mod",         "month",     "nullif", "nvl",
    "position", "replace",  "right", "round",   "rtrim", "strftime", "substr",      "substring", "sum",    "to_char",
    "to_date",  "trim",     "trunc", "typeof",  "upper", "year"};

bool IsPureFunction(const Token& t) {
    return t.kind == Token::Word && std::find(kPureFunctions.begin(), kPureFunctions.end(),
                                              std::string_view(t.strLower)) != kPureFunctions.end();
}

// Whether the tokens t[nFirst..] of strText read tables only: no call of a
// function that is not pure, no "lateral", every parenthesised part alike.
bool ReadsOnly(std::string_view strText, const std::vector<Token>& t, size_t nFirst) {
    for (size_t i = nFirst; i < t.size(); ++i) {
        if (IsWord(t, i, "lateral") || IsWord(t, i, "with")) return false;
        if (t[i].kind != Token::Group) continue;
        if (i > 0) {
            // A name before "(": a call (a quoted name too).
            const Token& prev = t[i - 1];
            const bool bCall = prev.kind == Token::Quoted || (prev.kind == Token::Literal && prev.strLower[0] == '"') ||
                               (prev.kind == Token::Word && !IsNotName(prev));
            if (bCall && !IsPureFunction(prev)) return false;
        }
        const std::string_view strInner = strText.substr(t[i].nBegin + 1, t[i].nEnd - t[i].nBegin - 2);
        const auto inner = Tokenize(strInner);
        if (!inner || !ReadsOnly(strInner, *inner, 0)) return false;
    }
    return true;
}

}  // namespace

bool SelectReadsTablesOnly(std::string_view strSelect) {
    const auto tokens = Tokenize(strSelect);
    return tokens && IsWord(*tokens, 0, "select") && ReadsOnly(strSelect, *tokens, 0);
}

bool RowCountSql(std::string_view strSelect, std::string& strCount) {
    const auto tokens = Tokenize(strSelect);
    if (!tokens || !IsWord(*tokens, 0, "select")) return false;
    const std::vector<Token>& t = *tokens;
    size_t nFrom = 0, nOrder = t.size();
    for (size_t i = 1; i < t.size(); ++i) {
        if (IsWord(t, i, "union") || IsWord(t, i, "intersect") || IsWord(t, i, "except")) return false;
        if (nFrom == 0 && IsWord(t, i, "from")) nFrom = i;
        if (nFrom != 0 && nOrder == t.size() && IsWord(t, i, "order") && IsWord(t, i + 1, "by")) nOrder = i;
    }
    // The columns are not counted: only what follows them runs.
    if (nFrom == 0 || !ReadsOnly(strSelect, t, nFrom)) return false;
    const size_t nEnd = nOrder < t.size() ? t[nOrder].nBegin : strSelect.size();
    strCount = "select count(*) " + std::string(TrimRight(strSelect.substr(t[nFrom].nBegin, nEnd - t[nFrom].nBegin)));
    return true;
}

bool SelectChangesData(std::string_view strSelect) {
    const auto tokens = Tokenize(strSelect);
    if (!tokens || !IsWord(*tokens, 0, "with")) return false;
    const std::vector<Token>& t = *tokens;
    // The parts of a "with" at its top level: name [(columns)] as
    // [[not] materialized] (statement), ...
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i].kind != Token::Group || !(IsWord(t, i - 1, "as") || IsWord(t, i - 1, "materialized"))) continue;
        const std::string_view strInner = strSelect.substr(t[i].nBegin + 1,
                                                           t[i].nEnd - t[i].nBegin - 2);  // without its parentheses
        const auto inner = Tokenize(strInner);
        if (!inner || inner->empty()) continue;
        for (const char* szVerb : {"insert", "update", "delete", "merge"})
            if (IsWord(*inner, 0, szVerb)) return true;
        // A part may itself begin with a "with" of its own.
        if (IsWord(*inner, 0, "with") && SelectChangesData(strInner)) return true;
    }
    return false;
}

bool SplitKeyedSelect(std::string_view strSelect, std::string& strTable, KeyedSelect& keyed) {
    Parsed parsed;
    if (!Split(strSelect, parsed, keyed)) return false;
    strTable = parsed.strTable;
    return true;
}

bool FindKeyedSelect(const _CONNECT_INFO& info, std::string_view strOwner, std::string_view strSelect,
                     const std::vector<_FLD_INFO>& arrColumns, KeyedSelect& keyed) {
    Parsed parsed;
    KeyedSelect found;
    if (!Split(strSelect, parsed, found)) return false;
    // The key: the primary key, or else a unique index, of one column (the
    // table as written: a quoted name keeps its quotes for the catalog).
    std::vector<std::vector<std::string>> arrKeys(1);
    if (!PrimaryKeyOf(info, strOwner, parsed.strTable, arrKeys[0])) return false;
    if (arrKeys[0].empty() && !UniqueIndexesOf(info, strOwner, parsed.strTable, arrKeys)) return false;
    for (const std::vector<std::string>& key : arrKeys)
        if (key.size() == 1 && KeyQualifies(parsed, key[0], arrColumns, found)) {
            found.strKey = QuotedName(key[0], info.traits.strQuote, info.traits.arrReserved);
            keyed = std::move(found);
            return true;
        }
    return false;
}

std::string KeyedStepSql(const KeyedSelect& keyed, bool bAfter, size_t nRows) {
    std::string strSql(TrimRight(keyed.strHead));
    if (!keyed.strCondition.empty()) {
        strSql += " where (" + std::string(TrimRight(keyed.strCondition)) + ")";
        if (bAfter) strSql += " and " + keyed.strKey + " > ?";
    } else if (bAfter) {
        strSql += " where " + keyed.strKey + " > ?";
    }
    strSql += " order by " + keyed.strKey + " limit " + std::to_string(nRows);
    return strSql;
}

}  // namespace koldar
