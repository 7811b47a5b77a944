// One database value tagged with the ODBC C type under which it is exchanged
// with the driver. The storage of the value is what the driver reads and
// writes: `buffer` points at it, `length` is its size and `indicator` the
// ODBC length/indicator, so a value binds directly with SQLBindCol and
// SQLBindParameter. On top of that storage the class offers typed reads and
// writes, conversion into another value's type, a text form and equality.
//
// Kinds of value beyond the basic ODBC set, so that no data is lost:
//  - BIGINT travels as a 64-bit integer (`SQL_C_SBIGINT`, `bigintValue`).
//  - NUMERIC and DECIMAL columns wider than 15 digits travel as exact decimal
//    text: `type` is `SQL_C_CHAR` (the driver exchanges the number as text)
//    and `isDecimal` is 1. Such a value compares and orders by its numeric
//    value and converts to and from the other types as a double does.
//  - INTEGER, SMALLINT and TINYINT columns travel as 64-bit integers too: a data
//    source such as SQLite keeps 64-bit numbers whatever the declared type,
//    and a narrower buffer would cut them without a word. The destination
//    refuses a number that does not fit its column.
//  - NULL is a state of its own (`isNull`), not the empty value of the type:
//    a NULL read from a column stays NULL through Copy and Convert, is sent
//    to the driver as NULL and equals only another NULL.
//  - Texts and binary values are never cut: storing a longer text or more
//    bytes than the buffer holds re-sizes the buffer. A binary value is
//    exactly as long as its bytes.
//  - Timestamps keep their fraction of a second, and so do times: a TIME
//    value's fraction lives in `timeFraction` (TIME_STRUCT has none).
//  - A UUID (SQL type GUID) is a value of its own (`SQL_C_GUID`,
//    `guidValue`): it converts to and from its text
//    "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" and into nothing else.
//
// Only the class changes `type`, `length`, `isLong`, `isDecimal` and
// `buffer`; the driver writes the storage under `buffer` and `indicator`.
// Copying or moving a value re-points `buffer` at the new object's storage.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "values/conversion_table.h"

namespace koldar {

// Widest NUMERIC / DECIMAL precision still carried as a double.
constexpr int kMaxDoublePrecision = 15;

// Directions of the code-page conversion of texts (a job's text conversion).
constexpr int kConvertOemToAnsi = 1;
constexpr int kConvertAnsiToOem = 2;

class CDataValue {
public:
    CDataValue();
    CDataValue(const CDataValue& other);
    CDataValue(CDataValue&& other) noexcept;
    CDataValue& operator=(const CDataValue& other);
    CDataValue& operator=(CDataValue&& other) noexcept;
    virtual ~CDataValue();

    // --- storage management -------------------------------------------

    // Frees the owned buffer; type 0, every field zero.
    void Reset();
    // Reset, then storage for a C type (text and binary buffers of `nSize`
    // bytes, zero-filled). Returns `buffer`; null for an unknown C type.
    void* Allocate(int nCType, size_t nSize);
    // Storage for an ODBC SQL type (91..93 count as 9..11). With `bReAllocate`
    // the storage is allocated anew; without it the current storage is
    // returned when it already is the storage of that SQL type (else null).
    // The long flag is set for LONGVARCHAR / LONGVARBINARY in both cases.
    // A SQL type outside the catalogue leaves the value alone and returns
    // its current storage.
    void* PrepareForSqlType(int nSqlType, int nColumnSize, bool bReAllocate);

    // --- typed reads ----------------------------------------------------

    // The text of a `SQL_C_CHAR` value, else null.
    const char* GetText() const;
    // The text or binary buffer, else null.
    const void* GetBuffer() const;
    // Numeric value of a numeric type (byte as signed char, short, long,
    // bigint, bit, float, double, decimal text); 0 for the other types.
    // Integer reads truncate toward zero and keep the low bits.
    int AsInt() const;
    signed char AsChar() const;
    short AsShort() const;
    long long AsBigint() const;
    float AsFloat() const;
    double AsDouble() const;
    // A copy of the struct when the type matches, else `def` unchanged.
    DATE_STRUCT GetDate(DATE_STRUCT def = {}) const;
    TIME_STRUCT GetTime(TIME_STRUCT def = {}) const;
    TIMESTAMP_STRUCT GetTimestamp(TIMESTAMP_STRUCT def = {}) const;
    SQLGUID GetGuid(SQLGUID def = {}) const;
    bool IsDecimal() const { return type == SQL_C_CHAR && isDecimal != 0; }
    bool IsNull() const { return isNull != 0; }

    // --- retyping writes: the value takes the argument's type -----------

    int SetBit(int nValue);
    int SetByte(char nValue);
    int SetShort(short nValue);
    int SetLong(int nValue);
    int SetBigint(long long nValue);
    int SetFloat(float fValue);
    int SetDouble(double dValue);
    int SetDate(const DATE_STRUCT& value);
    int SetTime(const TIME_STRUCT& value);
    int SetTimestamp(const TIMESTAMP_STRUCT& value);
    int SetGuid(const SQLGUID& value);
    // Plain text (a decimal value becomes plain text too).
    int SetText(const char* szText);
    // Exact decimal number; returns 0 (value empty) when the text holds no number.
    int SetDecimal(const char* szText);
    int SetBinary(const void* pBytes, long nBytes);
    // Stores into the text buffer without changing the type: a long buffer is
    // re-sized to fit, a fixed one grows when the text is longer than it
    // holds (a text is never cut). For a decimal value the text is read as a
    // number; returns 0 when the number does not fit the buffer (the value
    // is then unchanged).
    int StoreText(const char* szText);
    // The NULL of the value's type: the storage emptied as by Clear, `isNull`
    // set. Every write of a value (Set..., ConvertFrom..., Clear, SetDefault)
    // clears `isNull`.
    int SetNull();
    // Grows the buffer of a plain text value to at least nSize bytes, keeping
    // the text (a bound result column that must take longer texts). 0 when
    // the value is not plain text or memory is short.
    int ReserveText(size_t nSize);

    // --- converting writes: the value keeps its type -----------------------
    // 1 on success; 0 when the conversion table refuses the pair, the value
    // has no type, or the argument is invalid (the value is then unchanged).
    // A conversion that changed the value on its way (a fraction cut off
    // for an integer, a bit from a number other than 0 and 1) says so in
    // LastChange; one that carried it as it is leaves ConversionRule::Exact.

    int ConvertFromInt(int nValue);
    int ConvertFromShort(short nValue);
    int ConvertFromLong(int nValue);
    int ConvertFromBigint(long long nValue);
    int ConvertFromFloat(float fValue);
    int ConvertFromDouble(double dValue);
    int ConvertFromDate(const DATE_STRUCT& value);
    int ConvertFromTime(const TIME_STRUCT& value);
    int ConvertFromTimestamp(const TIMESTAMP_STRUCT& value);
    // Into a text (its lower-case text form) or a UUID; every other receiver fails.
    int ConvertFromGuid(const SQLGUID& value);
    int ConvertFromChar(signed char nValue);
    int ConvertFromBinary(const void* pBytes, long nBytes);
    int ConvertFromText(const char* szText);
    int ConvertFromDecimal(const char* szNumber);

    // The rule that changed the value in the last conversion, or Exact.
    ConversionRule LastChange() const { return static_cast<ConversionRule>(m_nChange); }

    // --- whole-value operations ------------------------------------------

    // This value becomes a copy of the source, with the source's type.
    // 0 when the source has no value.
    int Copy(const CDataValue& source);
    // The source converted into this value's own type; a NULL source makes
    // this value the NULL of its type.
    int Convert(const CDataValue& source);
    // Display and log form of the value.
    std::string ToText() const;
    void ToText(std::string& strOut) const;
    // Equality for change detection: different types never equal, binary
    // values equal byte for byte, NULL equals only NULL, decimals compare by
    // numeric value.
    bool IsEqual(const CDataValue& other) const;
    bool Differs(const CDataValue& other) const { return !IsEqual(other); }
    // Appends the bytes that decide IsEqual: two values whose appended bytes
    // are the same are equal. False (nothing appended) for a value that can
    // be equal to nothing this way: no type, a float that is not a number.
    bool AppendIdentity(std::string& out) const;
    // Empty value of the type (NULL columns): 0, empty text, 1970-01-01,
    // the nil UUID.
    int Clear();
    // Initial value of the type: 0, empty text, the current date and time.
    int SetDefault();

    // --- the record layout (see the comment at the top) ------------------

    int type = 0;                 // C type code, 0 = no value
    std::uint32_t length = 0;     // size of the current storage in bytes
    SQLLEN indicator = 0;         // ODBC length/indicator
    unsigned char isLong = 0;     // LONGVARCHAR / LONGVARBINARY: grows, moves by SQLGetData/SQLPutData
    unsigned char isDecimal = 0;  // SQL_C_CHAR holding an exact decimal number
    unsigned char isNull = 0;     // the value is NULL (storage holds the empty value)
    int bitValue = 0;
    unsigned char byteValue = 0;
    short shortValue = 0;
    int longValue = 0;
    long long bigintValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    DATE_STRUCT date{};
    TIME_STRUCT time{};
    std::uint32_t timeFraction = 0;  // billionths of the second of `time`
    TIMESTAMP_STRUCT timestamp{};
    SQLGUID guidValue{};
    void* buffer = nullptr;  // storage of `type`, handed to the driver

private:
    // Owned text / binary buffer (at most one, the one of `type`).
    std::unique_ptr<char[]> m_pData;
    size_t m_nCapacity = 0;
    unsigned char m_nChange = 0;  // ConversionRule of the last conversion

    // A conversion begins: nothing changed yet.
    void BeginConversion() { m_nChange = static_cast<unsigned char>(ConversionRule::Exact); }
    void NoteChange(ConversionRule rule) { m_nChange = static_cast<unsigned char>(rule); }
    // Whether the table lets a value of this kind into this receiver.
    bool Admits(ValueKind kind) const;

    void RepointBuffer();
    // Every field but the owned buffer and `buffer` itself.
    void CopyInlineFields(const CDataValue& other);
    // Re-sizes the owned buffer of a long value to `nSize` bytes, zero-filled;
    // reuses the allocation when it is big enough.
    // The old allocation moves into `pOld` so that a source inside it stays
    // readable until the caller has copied it.
    void ResizeLong(size_t nSize, std::unique_ptr<char[]>& pOld);
    int StoreNumberText(const char* szNumber);
    int CopyContent(const CDataValue& source);
    int StoreBytes(const void* pBytes, size_t nBytes);
    enum class IntSource { Bit, Char, Other };
    int ConvertFromInteger(long long nValue, IntSource source);
    int StoreReal(double dValue);  // into the FLOAT or DOUBLE receiver
    int ConvertFromReal(double dValue, bool bFromFloat);
    int ConvertFromDecimalText(const char* szNumber);
    int ConvertFromDateValue(const DATE_STRUCT& value);
    int ConvertFromTimeValue(const TIME_STRUCT& value, std::uint32_t nFraction);
    int ConvertFromTimestampValue(const TIMESTAMP_STRUCT& value);
    int ConvertFromBinaryBytes(const void* pBytes, long nBytes);
    int ConvertFromTextValue(const char* szText);
    // A successful write clears the NULL state.
    int Written(int nResult) {
        if (nResult) isNull = 0;
        return nResult;
    }
};

// Characters of the text form of a UUID.
constexpr int kGuidTextLength = 36;
// The text form of a UUID: 36 characters, lower-case hex digits in groups of
// 8-4-4-4-12 joined by "-".
std::string GuidText(const SQLGUID& value);
// Reads that form (either case, optionally in braces "{...}"); false for any
// other text.
bool ParseGuidText(const char* szText, SQLGUID& value);

// Code-page conversion of a text value in place (`SQL_C_CHAR` only, decimal
// values excepted): direction 1 OEM 866 to Windows-1251, 2 the reverse.
// Returns 1 when the value was converted, 0 when it was left alone.
int ConvertValueText(CDataValue& value, int nDirection);

// Code-page conversion over a field list before a statement runs: every field
// filled from a source-table or source-subtable column (reference kinds 4, 5)
// whose value is text, except fields marked not updated (flag 2) during an
// update (operation 2). Works on any list of records with `nRefKind`,
// `nFlag` and `value`.
template <class FieldList>
void ConvertFieldText(FieldList& arrFields, int nOperation, int nDirection) {
    for (auto& field : arrFields) {
        if (field.nRefKind != 4 && field.nRefKind != 5) continue;
        if (nOperation == 2 && field.nFlag == 2) continue;
        ConvertValueText(field.value, nDirection);
    }
}

}  // namespace koldar
