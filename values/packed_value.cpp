/*
 * Writes a value as a 16-bit type code and a flag byte for NULL and decimal, followed, for a
 * non-NULL value, by the bytes of its field. UnpackValue reads the same layout back through the
 * value's setters. Texts and binaries carry a 32-bit length before their bytes, and fixed-size
 * fields are copied byte for byte, so the packed form follows the machine's byte order and
 * structure layout. UnpackValue consumes from the front of the view, so values packed one after
 * another are read back by calling it repeatedly in the same order.
 */
#include "values/packed_value.h"

#include <cstdint>
#include <cstring>

namespace koldar {

namespace {

// Appends the object bytes of the field, exactly sizeof bytes, with no length or tag of its own.
template <typename T>
void Put(std::string& out, const T& field) {
    out.append(reinterpret_cast<const char*>(&field), sizeof field);
}

// Fails without consuming anything when too few bytes remain; memcpy copies into the field
// whatever the alignment of the view's data.
template <typename T>
bool Get(std::string_view& in, T& field) {
    if (in.size() < sizeof field) return false;
    std::memcpy(&field, in.data(), sizeof field);
    in.remove_prefix(sizeof field);
    return true;
}

// Bits of the flag byte; a NULL decimal text is written with both set, 3.
enum : unsigned char { kPackedNull = 1, kPackedDecimal = 2 };

}  // namespace

void PackValue(std::string& out, const CDataValue& value) {
    const auto nType = static_cast<int16_t>(value.type);
    // The type goes first so UnpackValue can reallocate a target of another type before reading
    // the field.
    Put(out, nType);
    const unsigned char nFlags = static_cast<unsigned char>((value.IsNull() ? kPackedNull : 0) |
                                                            (value.isDecimal ? kPackedDecimal : 0));
    Put(out, nFlags);
    // A NULL value is only its header: two bytes of type and one of flags.
    if (value.IsNull()) return;
    switch (value.type) {
        case SQL_C_CHAR: {
            const char* szText = value.GetText();
            // The length comes from strlen, so the text stops at its first zero byte; a value with
            // no text packs as length 0 and unpacks as an empty text.
            const auto nLength = static_cast<uint32_t>(szText ? std::strlen(szText) : 0);
            Put(out, nLength);
            if (nLength) out.append(szText, nLength);
            break;
        }
        case SQL_C_BINARY: {
            const auto nLength = static_cast<uint32_t>(value.buffer ? value.length : 0);
            Put(out, nLength);
            if (nLength) out.append(static_cast<const char*>(value.buffer), nLength);
            break;
        }
        case SQL_C_BIT: Put(out, value.bitValue); break;
        case SQL_C_UTINYINT: Put(out, value.byteValue); break;
        case SQL_C_SSHORT: Put(out, value.shortValue); break;
        case SQL_C_SLONG: Put(out, value.longValue); break;
        case SQL_C_SBIGINT: Put(out, value.bigintValue); break;
        case SQL_C_FLOAT: Put(out, value.floatValue); break;
        case SQL_C_DOUBLE: Put(out, value.doubleValue); break;
        case SQL_C_DATE: Put(out, value.date); break;
        // A time is its struct followed by its fraction, read back in that order.
        case SQL_C_TIME:
            Put(out, value.time);
            Put(out, value.timeFraction);
            break;
        case SQL_C_TIMESTAMP: Put(out, value.timestamp); break;
        case SQL_C_GUID: Put(out, value.guidValue); break;
        // Other types write only the header; UnpackValue then returns false for a non-NULL value
        // of such a type.
        default: break;
    }
}

bool UnpackValue(std::string_view& packed, CDataValue& value) {
    int16_t nType = 0;
    unsigned char nFlags = 0;
    // If the flag byte is missing, the view has already moved past the two type bytes.
    if (!Get(packed, nType) || !Get(packed, nFlags)) return false;
    // A value of another type takes the packed one's, as Copy would.
    if (nType != value.type && !value.Allocate(nType, 1)) return false;
    if (nFlags & kPackedNull) return value.SetNull() != 0;
    switch (value.type) {
        case SQL_C_CHAR:
        case SQL_C_BINARY: {
            uint32_t nLength = 0;
            // The length is checked against what remains, so a truncated text fails instead of
            // reading past the view.
            if (!Get(packed, nLength) || packed.size() < nLength) return false;
            // Copied so that SetText and the decimal setters receive a zero-terminated text.
            const std::string strBytes(packed.substr(0, nLength));
            packed.remove_prefix(nLength);
            if (value.type == SQL_C_BINARY) return value.SetBinary(strBytes.data(), static_cast<long>(nLength)) != 0;
            if ((nFlags & kPackedDecimal) == 0) return value.SetText(strBytes.c_str()) != 0;
            // A decimal text goes into a target that is already decimal through StoreText;
            // otherwise SetDecimal is used.
            return (value.isDecimal ? value.StoreText(strBytes.c_str()) : value.SetDecimal(strBytes.c_str())) != 0;
        }
        case SQL_C_BIT: {
            int n = 0;
            return Get(packed, n) && value.SetBit(n);
        }
        case SQL_C_UTINYINT: {
            unsigned char n = 0;
            return Get(packed, n) && value.SetByte(static_cast<char>(n));
        }
        case SQL_C_SSHORT: {
            short n = 0;
            return Get(packed, n) && value.SetShort(n);
        }
        case SQL_C_SLONG: {
            int n = 0;
            return Get(packed, n) && value.SetLong(n);
        }
        case SQL_C_SBIGINT: {
            long long n = 0;
            return Get(packed, n) && value.SetBigint(n);
        }
        case SQL_C_FLOAT: {
            float f = 0;
            return Get(packed, f) && value.SetFloat(f);
        }
        case SQL_C_DOUBLE: {
            double d = 0;
            return Get(packed, d) && value.SetDouble(d);
        }
        case SQL_C_DATE: {
            DATE_STRUCT d{};
            return Get(packed, d) && value.SetDate(d);
        }
        case SQL_C_TIME: {
            TIME_STRUCT t{};
            uint32_t nFraction = 0;
            if (!Get(packed, t) || !Get(packed, nFraction) || !value.SetTime(t)) return false;
            // SetTime takes only the struct, so the packed fraction is assigned after it.
            value.timeFraction = nFraction;
            return true;
        }
        case SQL_C_TIMESTAMP: {
            TIMESTAMP_STRUCT ts{};
            return Get(packed, ts) && value.SetTimestamp(ts);
        }
        case SQL_C_GUID: {
            SQLGUID g{};
            return Get(packed, g) && value.SetGuid(g);
        }
        // A type with no case here cannot be unpacked.
        default: return false;
    }
}

}  // namespace koldar
