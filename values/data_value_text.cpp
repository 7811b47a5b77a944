// CDataValue: the display text, equality for change detection and the
// code-page conversion of text values.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "values/data_value.h"
#include "values/date_text.h"
#include "values/number_text.h"
#include "values/text_utf8.h"

namespace koldar {

// Builds the display text of the value into strOut. It clears strOut first, so a NULL, an unknown
// type or a date or time that fails its check leaves it empty. Each type has one form: a decimal
// text in plain form, floats with at most six decimals and no trailing zeros, dates as dd.mm.yyyy,
// times as hh:mm without seconds, a bit as 0 or 1, and binary as 0x followed by two lowercase hex
// digits per byte.
void CDataValue::ToText(std::string& strOut) const {
    strOut.clear();
    if (isNull) return;  // NULL shows as nothing
    switch (type) {
        case SQL_C_CHAR: {
            const char* p = GetText();
            if (!p) return;
            // A decimal text is rewritten in its plain form, so "007.50" becomes "7.5". When the
            // text does not parse as a number, the raw text below is shown instead.
            if (isDecimal) {
                DecimalNumber number;
                if (ParseDecimal(p, number)) {
                    // This makes room for the digits and the terminating NUL that FormatDecimal
                    // writes. The second resize cuts the string to the count FormatDecimal
                    // returns.
                    strOut.resize(DecimalTextLength(number) + 1);
                    strOut.resize(FormatDecimal(number, strOut.data(), strOut.size()));
                    return;
                }
            }
            // The text is bounded by the buffer capacity, so a buffer with no NUL still ends after
            // m_nCapacity bytes.
            strOut.append(p, strnlen(p, m_nCapacity));
            return;
        }
        case SQL_C_FLOAT: AppendFixedTrimmed(strOut, floatValue); return;
        case SQL_C_DOUBLE: AppendFixedTrimmed(strOut, doubleValue); return;
        case SQL_C_DATE:
            // A zero year counts as no date and shows nothing. Dates outside the IsValidDate
            // ranges, such as year 1899, also show nothing.
            if (date.year == 0 || !IsValidDate(date)) return;
            AppendDateText(strOut, date.year, date.month, date.day);
            return;
        case SQL_C_TIME:
            if (!IsValidTime(time)) return;
            AppendTimeText(strOut, time.hour, time.minute);
            return;
        case SQL_C_TIMESTAMP:
            if (timestamp.year == 0 || !IsValidTimestamp(timestamp)) return;
            AppendDateText(strOut, timestamp.year, timestamp.month, timestamp.day);
            strOut += ' ';
            AppendTimeText(strOut, timestamp.hour, timestamp.minute);
            return;
        case SQL_C_UTINYINT:
            // The byte is a character; a zero byte ends the text at once.
            if (byteValue != 0) strOut += static_cast<char>(byteValue);
            return;
        case SQL_C_SLONG: AppendInteger(strOut, longValue); return;
        case SQL_C_SBIGINT: AppendInteger(strOut, bigintValue); return;
        case SQL_C_SSHORT: AppendInteger(strOut, shortValue); return;
        case SQL_C_BIT: strOut += bitValue != 0 ? '1' : '0'; return;
        case SQL_C_BINARY: {
            static const char kHex[] = "0123456789abcdef";
            const unsigned char* p = reinterpret_cast<const unsigned char*>(m_pData.get());
            // Two hex digits are written per byte after the two-character prefix, so bytes 0x0A
            // and 0xFF give "0x0aff". A null data pointer gives just "0x".
            strOut.reserve(2 + 2 * static_cast<size_t>(length));
            strOut += "0x";
            for (std::uint32_t i = 0; p && i < length; ++i) {
                strOut += kHex[p[i] >> 4];
                strOut += kHex[p[i] & 0x0F];
            }
            return;
        }
        case SQL_C_GUID: strOut = GuidText(guidValue); return;
        default: return;
    }
}

// Returns a new string, following the same rules as the overload that fills a caller's string.
std::string CDataValue::ToText() const {
    std::string str;
    ToText(str);
    return str;
}

// Decides by type whether two values hold the same content. Values of different types, or of type
// 0, are never equal, while two NULLs of the same type are equal. Floats compare with ==, so a NaN
// never equals itself.
bool CDataValue::IsEqual(const CDataValue& other) const {
    if (type != other.type || type == 0) return false;
    if (isNull || other.isNull) return isNull && other.isNull;
    switch (type) {
        case SQL_C_CHAR: {
            // A decimal and a plain text of the same type still differ, since their contents are
            // compared by different rules.
            if (isDecimal != other.isDecimal) return false;
            const char* a = GetText();
            const char* b = other.GetText();
            if (!a || !b) return false;
            if (isDecimal) {
                DecimalNumber na, nb;
                // Decimals compare as numbers, so "1.50" equals "1.5" and "-0" equals "0". A text
                // that does not parse counts as zero.
                if (!ParseDecimal(a, na)) ParseDecimal("0", na);
                if (!ParseDecimal(b, nb)) ParseDecimal("0", nb);
                return CompareDecimal(na, nb) == 0;
            }
            // Plain texts must match byte for byte up to the first NUL, each bounded by its own
            // capacity.
            const size_t la = strnlen(a, m_nCapacity);
            const size_t lb = strnlen(b, other.m_nCapacity);
            return la == lb && std::memcmp(a, b, la) == 0;
        }
        case SQL_C_FLOAT: return floatValue == other.floatValue;
        case SQL_C_DOUBLE: return doubleValue == other.doubleValue;
        case SQL_C_DATE:
            return date.year == other.date.year && date.month == other.date.month && date.day == other.date.day;
        case SQL_C_TIME:
            // Time equality also checks the seconds and timeFraction, which the display text
            // leaves out. Two values that both show the same "hh:mm" can therefore still differ.
            return time.hour == other.time.hour && time.minute == other.time.minute &&
                   time.second == other.time.second && timeFraction == other.timeFraction;
        case SQL_C_TIMESTAMP: {
            const TIMESTAMP_STRUCT& a = timestamp;
            const TIMESTAMP_STRUCT& b = other.timestamp;
            return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
                   a.minute == b.minute && a.second == b.second && a.fraction == b.fraction;
        }
        case SQL_C_UTINYINT: return byteValue == other.byteValue;
        case SQL_C_SSHORT: return shortValue == other.shortValue;
        case SQL_C_SLONG: return longValue == other.longValue;
        case SQL_C_SBIGINT: return bigintValue == other.bigintValue;
        case SQL_C_BIT: return bitValue == other.bitValue;
        case SQL_C_GUID: return std::memcmp(&guidValue, &other.guidValue, sizeof guidValue) == 0;
        case SQL_C_BINARY:
            // Byte for byte: a binary value read whole is the same value when
            // its bytes are the same.
            return length == other.length &&
                   (length == 0 || (buffer && other.buffer && std::memcmp(buffer, other.buffer, length) == 0));
        default: return false;
    }
}

// Appends a byte key built from the value's content to out. The key starts with the type as eight
// raw bytes, then N for NULL or V followed by the type's payload. Returns false when the value has
// no key: type 0, missing text or buffer, or NaN. When it fails after the type, out already holds
// part of the key.
bool CDataValue::AppendIdentity(std::string& out) const {
    if (type == 0) return false;
    auto put = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    // Every integer field is written as the eight raw bytes of a 64-bit integer. This gives each
    // field a fixed width, so adjacent fields cannot run into each other.
    auto putInt = [&put](std::int64_t n) { put(&n, sizeof n); };
    putInt(type);
    if (isNull) {
        out += 'N';
        return true;
    }
    out += 'V';
    switch (type) {
        case SQL_C_CHAR: {
            const char* a = GetText();
            if (!a) return false;
            // A decimal compares by its number; the same text is the same number.
            out += isDecimal ? 'D' : 'T';
            const size_t n = strnlen(a, m_nCapacity);
            // The length comes before the bytes, so a short text followed by more key data cannot
            // match a longer text.
            putInt(static_cast<std::int64_t>(n));
            put(a, n);
            return true;
        }
        case SQL_C_BINARY:
            out += 'B';
            putInt(static_cast<std::int64_t>(length));
            if (length > 0) {
                if (!buffer) return false;
                put(buffer, length);
            }
            return true;
        case SQL_C_FLOAT:
            // A NaN differs from itself; this test uses that to refuse a key.
            if (floatValue != floatValue) return false;
            put(&floatValue, sizeof floatValue);
            return true;
        case SQL_C_DOUBLE:
            if (doubleValue != doubleValue) return false;
            put(&doubleValue, sizeof doubleValue);
            return true;
        case SQL_C_DATE:
            for (std::int64_t n : {std::int64_t{date.year}, std::int64_t{date.month}, std::int64_t{date.day}})
                putInt(n);
            return true;
        case SQL_C_TIME:
            for (std::int64_t n : {std::int64_t{time.hour}, std::int64_t{time.minute}, std::int64_t{time.second},
                                   std::int64_t{timeFraction}})
                putInt(n);
            return true;
        case SQL_C_TIMESTAMP: {
            const TIMESTAMP_STRUCT& t = timestamp;
            for (std::int64_t n :
                 {std::int64_t{t.year}, std::int64_t{t.month}, std::int64_t{t.day}, std::int64_t{t.hour},
                  std::int64_t{t.minute}, std::int64_t{t.second}, std::int64_t{t.fraction}})
                putInt(n);
            return true;
        }
        case SQL_C_UTINYINT: putInt(byteValue); return true;
        case SQL_C_SSHORT: putInt(shortValue); return true;
        case SQL_C_SLONG: putInt(longValue); return true;
        case SQL_C_SBIGINT: putInt(bigintValue); return true;
        case SQL_C_BIT: putInt(bitValue); return true;
        case SQL_C_GUID: put(&guidValue, sizeof guidValue); return true;
        default: return false;
    }
}

// Writes the GUID as 8-4-4-4-12 lowercase hex digits: Data1, Data2 and Data3 as numbers, then the
// eight Data4 bytes in order. The 36 characters plus the NUL fit in the 40-byte buffer.
std::string GuidText(const SQLGUID& g) {
    char sz[40];
    std::snprintf(sz, sizeof sz, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(g.Data1),
                  static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return sz;
}

namespace {

// Returns the value 0..15 of a hex digit in either case, or -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads a GUID in the form GuidText writes, optionally wrapped in braces, with hex digits in
// either case. On failure value is untouched, because its fields are written only after all 16
// bytes have been read.
bool ParseGuidText(const char* szText, SQLGUID& value) {
    if (!szText) return false;
    std::string_view text(szText);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return false;
    unsigned char bytes[16];
    size_t nByte = 0;
    // Dashes must sit at offsets 8, 13, 18 and 23. Stepping two characters between them always
    // lands on those offsets, so a hex pair never straddles a dash and the 32 hex digits fill
    // exactly 16 bytes.
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[nByte++] = static_cast<unsigned char>(hi * 16 + lo);
        i += 2;
    }
    // The first eight bytes form Data1, Data2 and Data3 most significant byte first, which matches
    // the order GuidText prints them in.
    value.Data1 = (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
                  (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
    value.Data2 = static_cast<unsigned short>((bytes[4] << 8) | bytes[5]);
    value.Data3 = static_cast<unsigned short>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) value.Data4[i] = bytes[8 + i];
    return true;
}

// Converts a non-decimal text value between the OEM and ANSI code pages in the direction given.
// Returns 0 when the value is not such a text, has no buffer or the direction is unknown. Returns
// 1 when conversion changes nothing or when SetText accepts the converted text.
int ConvertValueText(CDataValue& value, int nDirection) {
    if (value.type != SQL_C_CHAR || value.isDecimal || !value.buffer) return 0;
    if (nDirection != kConvertOemToAnsi && nDirection != kConvertAnsiToOem) return 0;
    const char* p = static_cast<const char*>(value.buffer);
    // The text ends at its first NUL or after length bytes, whichever comes first.
    const std::string_view text(p, strnlen(p, value.length));
    const std::string strConverted = nDirection == kConvertOemToAnsi ? OemToAnsiText(text) : AnsiToOemText(text);
    // An unchanged text is not written back.
    if (strConverted == text) return 1;
    return value.SetText(strConverted.c_str()) != 0 ? 1 : 0;
}

}  // namespace koldar
