/*
 * Decides how a table or column name is written into the SQL the program builds. ReservedWords
 * merges the fixed ODBC word list with a driver's comma-separated keyword string into one sorted,
 * duplicate-free, upper-case vector. QuotedName and QuotedTableName search that vector by binary
 * search, so it must come from ReservedWords, or keep the same order and case, before any name is
 * quoted. A name is wrapped in the data source's quote string when it is a reserved word, starts
 * with a digit, or holds ASCII punctuation or a space. With bKeepCase, it is also wrapped when it
 * holds a capital letter of any alphabet.
 */
#include "db/identifiers.h"

#include <algorithm>

#include "values/text_utf8.h"

namespace koldar {
namespace {

// The reserved words of the ODBC SQL grammar: every data source may read
// them as its own.
constexpr const char* kOdbcReserved[] = {"ABSOLUTE",
                                         "ACTION",
                                         "ADA",
                                         "ADD",
                                         "ALL",
                                         "ALLOCATE",
                                         "ALTER",
                                         "AND",
                                         "ANY",
                                         "ARE",
                                         "AS",
                                         "ASC",
                                         "ASSERTION",
                                         "AT",
                                         "AUTHORIZATION",
                                         "AVG",
                                         "BEGIN",
                                         "BETWEEN",
                                         "BIT",
                                         "BIT_LENGTH",
                                         "BOTH",
                                         "BY",
                                         "CASCADE",
                                         "CASCADED",
                                         "CASE",
                                         "CAST",
                                         "CATALOG",
                                         "CHAR",
                                         "CHAR_LENGTH",
                                         "CHARACTER",
                                         "CHARACTER_LENGTH",
                                         "CHECK",
                                         "CLOSE",
                                         "COALESCE",
                                         "COLLATE",
                                         "COLLATION",
                                         "COLUMN",
                                         "COMMIT",
                                         "CONNECT",
                                         "CONNECTION",
                                         "CONSTRAINT",
                                         "CONSTRAINTS",
                                         "CONTINUE",
                                         "CONVERT",
                                         "CORRESPONDING",
                                         "COUNT",
                                         "CREATE",
                                         "CROSS",
                                         "CURRENT",
                                         "CURRENT_DATE",
                                         "CURRENT_TIME",
                                         "CURRENT_TIMESTAMP",
                                         "CURRENT_USER",
                                         "CURSOR",
                                         "DATE",
                                         "DAY",
                                         "DEALLOCATE",
                                         "DEC",
                                         "DECIMAL",
                                         "DECLARE",
                                         "DEFAULT",
                                         "DEFERRABLE",
                                         "DEFERRED",
                                         "DELETE",
                                         "DESC",
                                         "DESCRIBE",
                                         "DESCRIPTOR",
                                         "DIAGNOSTICS",
                                         "DISCONNECT",
                                         "DISTINCT",
                                         "DOMAIN",
                                         "DOUBLE",
                                         "DROP",
                                         "ELSE",
                                         "END",
                                         "END-EXEC",
                                         "ESCAPE",
                                         "EXCEPT",
                                         "EXCEPTION",
                                         "EXEC",
                                         "EXECUTE",
                                         "EXISTS",
                                         "EXTERNAL",
                                         "EXTRACT",
                                         "FALSE",
                                         "FETCH",
                                         "FIRST",
                                         "FLOAT",
                                         "FOR",
                                         "FOREIGN",
                                         "FORTRAN",
                                         "FOUND",
                                         "FROM",
                                         "FULL",
                                         "GET",
                                         "GLOBAL",
                                         "GO",
                                         "GOTO",
                                         "GRANT",
                                         "GROUP",
                                         "HAVING",
                                         "HOUR",
                                         "IDENTITY",
                                         "IMMEDIATE",
                                         "IN",
                                         "INCLUDE",
                                         "INDEX",
                                         "INDICATOR",
                                         "INITIALLY",
                                         "INNER",
                                         "INPUT",
                                         "INSENSITIVE",
                                         "INSERT",
                                         "INT",
                                         "INTEGER",
                                         "INTERSECT",
                                         "INTERVAL",
                                         "INTO",
                                         "IS",
                                         "ISOLATION",
                                         "JOIN",
                                         "KEY",
                                         "LANGUAGE",
                                         "LAST",
                                         "LEADING",
                                         "LEFT",
                                         "LEVEL",
                                         "LIKE",
                                         "LOCAL",
                                         "LOWER",
                                         "MATCH",
                                         "MAX",
                                         "MIN",
                                         "MINUTE",
                                         "MODULE",
                                         "MONTH",
                                         "NAMES",
                                         "NATIONAL",
                                         "NATURAL",
                                         "NCHAR",
                                         "NEXT",
                                         "NO",
                                         "NONE",
                                         "NOT",
                                         "NULL",
                                         "NULLIF",
                                         "NUMERIC",
                                         "OCTET_LENGTH",
                                         "OF",
                                         "ON",
                                         "ONLY",
                                         "OPEN",
                                         "OPTION",
                                         "OR",
                                         "ORDER",
                                         "OUTER",
                                         "OUTPUT",
                                         "OVERLAPS",
                                         "PAD",
                                         "PARTIAL",
                                         "PASCAL",
                                         "POSITION",
                                         "PRECISION",
                                         "PREPARE",
                                         "PRESERVE",
                                         "PRIMARY",
                                         "PRIOR",
                                         "PRIVILEGES",
                                         "PROCEDURE",
                                         "PUBLIC",
                                         "READ",
                                         "REAL",
                                         "REFERENCES",
                                         "RELATIVE",
                                         "RESTRICT",
                                         "REVOKE",
                                         "RIGHT",
                                         "ROLLBACK",
                                         "ROWS",
                                         "SCHEMA",
                                         "SCROLL",
                                         "SECOND",
                                         "SECTION",
                                         "SELECT",
                                         "SESSION",
                                         "SESSION_USER",
                                         "SET",
                                         "SIZE",
                                         "SMALLINT",
                                         "SOME",
                                         "SPACE",
                                         "SQL",
                                         "SQLCA",
                                         "SQLCODE",
                                         "SQLERROR",
                                         "SQLSTATE",
                                         "SQLWARNING",
                                         "SUBSTRING",
                                         "SUM",
                                         "SYSTEM_USER",
                                         "TABLE",
                                         "TEMPORARY",
                                         "THEN",
                                         "TIME",
                                         "TIMESTAMP",
                                         "TIMEZONE_HOUR",
                                         "TIMEZONE_MINUTE",
                                         "TO",
                                         "TRAILING",
                                         "TRANSACTION",
                                         "TRANSLATE",
                                         "TRANSLATION",
                                         "TRIM",
                                         "TRUE",
                                         "UNION",
                                         "UNIQUE",
                                         "UNKNOWN",
                                         "UPDATE",
                                         "UPPER",
                                         "USAGE",
                                         "USER",
                                         "USING",
                                         "VALUE",
                                         "VALUES",
                                         "VARCHAR",
                                         "VARYING",
                                         "VIEW",
                                         "WHEN",
                                         "WHENEVER",
                                         "WHERE",
                                         "WITH",
                                         "WORK",
                                         "WRITE",
                                         "YEAR",
                                         "ZONE"};

// Latin letters only; NeedsQuotes lets bytes of 0x80 and above pass before this test, so letters
// of other alphabets never reach it.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// ASCII digits only, used both for the leading-digit rule and for the character scan in
// NeedsQuotes.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The rules without bKeepCase, in order: an empty name stays bare, a leading digit quotes, any
// ASCII byte other than a letter, digit or underscore quotes, and last a reserved word quotes.
// arrReserved must be sorted and in upper case, as ReservedWords returns it, or the binary search
// can miss a word that is there.
bool NeedsQuotes(std::string_view strName, const std::vector<std::string>& arrReserved) {
    // An empty name never gets quotes, so QuotedName hands it back as an empty string.
    if (strName.empty()) return false;
    // A name such as 1st would otherwise start like a number; the answer is already known, so the
    // character scan is skipped.
    if (IsDigit(strName.front())) return true;
    // Letters beyond ASCII (a Cyrillic column name) are letters to every
    // data source here; only ASCII punctuation and spaces make more of a name.
    for (char c : strName)
        if (static_cast<unsigned char>(c) < 0x80 && !IsAsciiLetter(c) && !IsDigit(c) && c != '_') return true;
    // Reached only by names made of letters, digits and underscores. The upper-case copy makes the
    // search blind to case, so order, Order and ORDER all find ORDER. A name in another alphabet
    // is compared the same way and is quoted only if it equals a listed word.
    return std::binary_search(arrReserved.begin(), arrReserved.end(), ToUpperText(std::string(strName)));
}

}  // namespace

// Parses strDriverKeywords as a comma-separated list: each piece loses its leading and trailing
// spaces, empty pieces are dropped, and the rest are upper-cased and appended to the ODBC words.
// Example: " lines, Rank ,," adds LINES and RANK, and the empty piece between the last two commas
// adds nothing. An empty string yields just the ODBC words, sorted.
std::vector<std::string> ReservedWords(std::string_view strDriverKeywords) {
    // Seeded from the fixed table, so a driver that reports no keywords still gets quoting for
    // every ODBC word.
    std::vector<std::string> words(std::begin(kOdbcReserved), std::end(kOdbcReserved));
    for (size_t pos = 0; pos < strDriverKeywords.size();) {
        size_t comma = strDriverKeywords.find(',', pos);
        // The last word has no comma after it; treating the end of the string as its comma keeps
        // that word.
        if (comma == std::string_view::npos) comma = strDriverKeywords.size();
        std::string word(strDriverKeywords.substr(pos, comma - pos));
        while (!word.empty() && word.back() == ' ') word.pop_back();
        while (!word.empty() && word.front() == ' ') word.erase(0, 1);
        // Only spaces were trimmed, so a tab stays part of the word; a piece made only of spaces
        // ends up empty and is skipped here.
        if (!word.empty()) words.push_back(ToUpperText(word));
        // Steps past the comma. After the last piece, comma equals the size, so pos becomes size
        // plus one and the loop ends without reading past the view.
        pos = comma + 1;
    }
    // Sorting is what lets NeedsQuotes use binary_search; the order is that of the upper-case text
    // compared byte by byte.
    std::sort(words.begin(), words.end());
    // unique removes only adjacent equal words, hence it runs after the sort. It drops a word
    // given both by the driver and by the ODBC table, or given twice by the driver.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// Returns strName unchanged when there is no usable quote string, when the name already starts
// with the quote, or when neither NeedsQuotes nor the capital test asks for quotes. Otherwise it
// returns the name between quotes, with each quote inside doubled. With bKeepCase false the
// capital test is off, so case alone never causes quoting.
std::string QuotedName(std::string_view strName, std::string_view strQuote, const std::vector<std::string>& arrReserved,
                       bool bKeepCase) {
    // A name the user quoted already is left as it is.
    // A capital of any alphabet ("КодТовара"): SQLite matches names without
    // regard to case for Latin letters only.
    const bool bCapital = bKeepCase && ToLowerText(strName) != strName;
    // ODBC reports a single space as the identifier quote when a data source supports none, and an
    // empty string gives nothing to wrap with, so either way the name goes bare. A name that
    // starts with the quote is taken as already quoted by the user and is not quoted again.
    if (strQuote.empty() || strQuote == " " || strName.substr(0, strQuote.size()) == strQuote ||
        (!bCapital && !NeedsQuotes(strName, arrReserved)))
        return std::string(strName);
    // The opening quote; the loop copies the name, and the closing quote is appended after it.
    std::string out(strQuote);
    for (size_t pos = 0; pos < strName.size();) {
        // The whole quote string is compared, so a quote of more than one character works too.
        // Near the end, compare sees only what is left, so a partial quote there does not match
        // and is copied as plain bytes.
        if (strName.compare(pos, strQuote.size(), strQuote) == 0) {
            out += strQuote;
            out += strQuote;
            pos += strQuote.size();
        } else {
            // Any other byte, including each byte of a multi-byte letter, is copied unchanged.
            out += strName[pos++];
        }
    }
    // Example with the quote ": the name a"b holds a quote, so NeedsQuotes asks for quotes and the
    // result is "a""b", which the data source reads back as a"b.
    return out + std::string(strQuote);
}

// Quotes each dot-separated part on its own under QuotedName's rules, so owner.table and
// catalog.owner.table both work. Example with the quote " and ORDER reserved: sales.order becomes
// sales."order", when sales itself needs no quotes. A name that starts with the quote is returned
// whole, dots and all.
std::string QuotedTableName(std::string_view strTable, std::string_view strQuote,
                            const std::vector<std::string>& arrReserved, bool bKeepCase) {
    // A name the user quoted stays whole: its dots may be its own.
    if (!strQuote.empty() && strQuote != " " && strTable.substr(0, strQuote.size()) == strQuote)
        return std::string(strTable);
    // Only the first dot splits here; any later dots are left to the recursive call on the rest of
    // the name.
    const size_t nDot = strTable.find('.');
    // With no dot left, the part is quoted just as a column name would be.
    if (nDot == std::string_view::npos) return QuotedName(strTable, strQuote, arrReserved, bKeepCase);
    // The rest goes back through QuotedTableName, so a later part that starts with the quote is
    // kept whole from there on, dots included, while the first part goes through QuotedName.
    return QuotedName(strTable.substr(0, nDot), strQuote, arrReserved, bKeepCase) + "." +
           QuotedTableName(strTable.substr(nDot + 1), strQuote, arrReserved, bKeepCase);
}

}  // namespace koldar
