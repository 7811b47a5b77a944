// The one table of value conversions: for every kind of value and every kind
// of receiver, the rule by which the value arrives. `CDataValue::Convert`
// asks it before it converts, `FitToColumn` applies the column's own shape
// (scale, fraction digits, NOT NULL) after, and the README prints it
// (ConversionTableText; a test keeps the two the same).
//
// A rule either carries the value as it is, or changes it in a way a user
// of the program expects and can count (a number rounded to its column's
// scale, a fraction cut off for an integer, a NULL made the empty value of a
// NOT NULL column), or refuses it because it would arrive lost or corrupted.
// The changes are counted per job and column and named in the protocol;
// with the option StrictValues every change fails its row instead.
#pragma once

#include <string>

namespace koldar {

class CDataValue;

enum class ValueKind : int { Integer, Decimal, Real, Bit, Text, Date, Time, Timestamp, Binary, Uuid, Null };
constexpr int kValueKinds = 11;

enum class ReceiverKind : int { Integer, Decimal, Real, Bit, Text, Date, Time, Timestamp, Binary, Uuid };
constexpr int kReceiverKinds = 10;

enum class ConversionRule : int {
    Exact,              // carried as it is; beyond the receiver's range it is refused
    TextForm,           // the value's own text form (a number by its shortest exact text)
    ReadWhole,          // the whole text read as the receiver's kind, else refused; a number then as a decimal
    TextBytes,          // the text's own bytes
    RoundToScale,       // rounded to the column's scale, half away from zero
    RoundToPrecision,   // the nearest number of the receiver's binary precision
    TruncateToInteger,  // the fraction cut off toward zero
    BitAboveZero,       // 1 when above zero, else 0
    DatePart,           // the date of a date and time
    TimePart,           // the time of a date and time
    FractionToColumn,   // a fraction of a second cut to the column's digits
    ClearedValue,       // NULL into a NOT NULL column: the empty value of the type
    Refused,            // the value would be lost or corrupted: its row fails
    NullValue,          // NULL stays NULL
};
constexpr int kConversionRules = 14;

// The rule of a cell of the table.
ConversionRule RuleFor(ValueKind value, ReceiverKind receiver);

// The kind of a value and of a receiver by its C type; false for a value
// without a type.
bool ValueKindOf(const CDataValue& value, ValueKind& kind);
bool ReceiverKindOf(const CDataValue& value, ReceiverKind& kind);

// Whether a rule may change a value (such changes are counted).
bool RuleChanges(ConversionRule rule);
// What the protocol says of a change ("округлено до масштаба столбца").
const char* ChangeLabel(ConversionRule rule);
// The English name of a rule in the README's table.
const char* RuleName(ConversionRule rule);
const char* KindName(ValueKind kind);
const char* KindName(ReceiverKind kind);

// The table as the README shows it (Markdown).
std::string ConversionTableText();

// The shape of a destination column a value is fitted to: its SQL type, size
// (precision), decimal digits (scale, or a time's fraction digits) and
// whether it takes NULL. bLooseTypes: the database keeps any value whatever
// the column's declared shape (SQLite): only NULL is fitted there.
// The scale the catalog gives a NUMERIC declared without one (PostgreSQL's
// numeric keeps every place it is given).
constexpr int kUnboundedScale = 1000;

struct ColumnShape {
    int nSqlType = 0;
    int nSize = 0;
    int nDecimals = 0;
    bool bNotNull = false;
    bool bLooseTypes = false;
    // The column fills its texts with blanks (CHAR, also where a driver
    // describes it as VARCHAR: MariaDB's CHAR).
    bool bBlankPadded = false;
};

// The fraction digits of a TIME or TIMESTAMP column of that SQL type, size
// and decimal digits; -1 where the description does not tell them.
int ColumnFractionDigits(int nSqlType, int nSize, int nDecimals);

// The value as the column will hold it: a number rounded to the scale of a
// NUMERIC or DECIMAL column, a fraction of a second cut to the column's
// digits, a CHAR text without its trailing blanks (the column pads or trims
// them itself), NULL into a NOT NULL column the empty value (only with
// bWrite: a lookup keeps NULL). Returns the rule that changed the value, or
// ConversionRule::Exact when it arrived as it is (trailing blanks of CHAR
// are no change).
ConversionRule FitToColumn(CDataValue& value, const ColumnShape& shape, bool bWrite);

// A number into a bit(n) column of MariaDB, which holds it as nBytes bytes,
// high byte first (its driver hands the column over as binary): an integer,
// a bit, a whole decimal or double, or a text that is wholly such a number.
// False, with why, for a negative number, a fraction, a number that needs
// more bytes, or a value of another kind. NULL stays NULL.
bool BitsFromNumber(const CDataValue& source, size_t nBytes, CDataValue& receiver, std::string& strWhy);

// A value of a CHAR column without its trailing blanks, so that a padded
// value and its trimmed form compare equal. True when it trimmed.
bool TrimCharPadding(CDataValue& value);

// The value's text for a message, cut at 200 characters.
std::string MessageValueText(const CDataValue& value);
// Why a value was refused by a receiver: "'12abc' не число", "бит
// принимает 0 и 1", "дата не переводится в число".
std::string RefusalText(const CDataValue& source, const CDataValue& receiver);

}  // namespace koldar
