// CDataValue: storage, typed reads, retyping writes, copy and emptying.
// The converting writes live in data_value_convert.cpp, the text form and
// equality in data_value_text.cpp.
#include "values/data_value.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "values/number_text.h"
#include "values/type_catalog.h"

namespace koldar {
namespace {

// Owned buffers are zero-filled; a failed allocation gives null, never an exception.
std::unique_ptr<char[]> NewBuffer(size_t nSize) {
    // A size of zero still gets one byte, so an empty text always has room for its terminating
    // zero and every owned value has a non-null buffer.
    try {
        return std::make_unique<char[]>(nSize == 0 ? 1 : nSize);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

CDataValue::CDataValue() = default;

// Both constructors hand the work to the assignments below, so copying and moving share the same
// buffer and pointer handling.
CDataValue::CDataValue(const CDataValue& other) { *this = other; }

CDataValue::CDataValue(CDataValue&& other) noexcept { *this = std::move(other); }

// A failed allocation does not throw: the target is emptied by Reset and the caller only sees a
// value of type 0.
CDataValue& CDataValue::operator=(const CDataValue& other) {
    if (this == &other) return *this;
    // The new buffer is built before anything of this value changes, so a self-referencing source
    // stays readable until the copy is done.
    std::unique_ptr<char[]> pData;
    size_t nCapacity = 0;
    if (other.m_pData) {
        // The copy gets exactly the storage the value uses: `length` bytes
        // (at least the terminating zero of an empty long text).
        nCapacity = other.length == 0 ? 1 : other.length;
        pData = NewBuffer(nCapacity);
        if (!pData) {
            Reset();
            return *this;
        }
        // Copies no more than both buffers hold, so a source whose length exceeds its capacity
        // cannot be read past its end.
        std::memcpy(pData.get(), other.m_pData.get(), std::min(nCapacity, other.m_nCapacity));
    }
    // The inline fields never include the data pointer or `buffer`; those are set right after from
    // this value's own storage.
    CopyInlineFields(other);
    m_pData = std::move(pData);
    m_nCapacity = nCapacity;
    // `buffer` must point into this object, not into `other`: a copied pointer would point at the
    // source's fields or at a buffer it may free.
    RepointBuffer();
    return *this;
}

// Takes over the owned buffer without allocating, then repoints `buffer` because inline values
// such as `doubleValue` live in this object, not in `other`.
CDataValue& CDataValue::operator=(CDataValue&& other) noexcept {
    if (this == &other) return *this;
    CopyInlineFields(other);
    m_pData = std::move(other.m_pData);
    m_nCapacity = other.m_nCapacity;
    RepointBuffer();
    // Leaves the source empty (type 0, no buffer), so destroying or reusing it cannot touch the
    // buffer now owned here.
    other.Reset();
    return *this;
}

CDataValue::~CDataValue() { Reset(); }

// Copies every inline field whatever the type; only the one matching `type` is meaningful, the
// rest are carried so the copy equals the source field by field.
void CDataValue::CopyInlineFields(const CDataValue& other) {
    type = other.type;
    length = other.length;
    indicator = other.indicator;
    isLong = other.isLong;
    isDecimal = other.isDecimal;
    isNull = other.isNull;
    bitValue = other.bitValue;
    byteValue = other.byteValue;
    shortValue = other.shortValue;
    longValue = other.longValue;
    bigintValue = other.bigintValue;
    floatValue = other.floatValue;
    doubleValue = other.doubleValue;
    date = other.date;
    time = other.time;
    timeFraction = other.timeFraction;
    timestamp = other.timestamp;
    guidValue = other.guidValue;
}

// `buffer` is the address a driver writes into for the current C type: the owned buffer for text
// and binary, else the matching inline field; an unknown type gets null.
void CDataValue::RepointBuffer() {
    switch (type) {
        case SQL_C_CHAR:
        case SQL_C_BINARY: buffer = m_pData.get(); break;
        case SQL_C_FLOAT: buffer = &floatValue; break;
        case SQL_C_DOUBLE: buffer = &doubleValue; break;
        case SQL_C_DATE: buffer = &date; break;
        case SQL_C_TIME: buffer = &time; break;
        case SQL_C_TIMESTAMP: buffer = &timestamp; break;
        case SQL_C_UTINYINT: buffer = &byteValue; break;
        case SQL_C_SLONG: buffer = &longValue; break;
        case SQL_C_SBIGINT: buffer = &bigintValue; break;
        case SQL_C_SSHORT: buffer = &shortValue; break;
        case SQL_C_BIT: buffer = &bitValue; break;
        case SQL_C_GUID: buffer = &guidValue; break;
        default: buffer = nullptr; break;
    }
}

// Frees the owned buffer and returns every field to zero, leaving a value of type 0 that the typed
// reads treat as empty.
void CDataValue::Reset() {
    m_pData.reset();
    m_nCapacity = 0;
    type = 0;
    length = 0;
    indicator = 0;
    isLong = 0;
    isDecimal = 0;
    isNull = 0;
    bitValue = 0;
    byteValue = 0;
    shortValue = 0;
    longValue = 0;
    bigintValue = 0;
    floatValue = 0;
    doubleValue = 0;
    date = DATE_STRUCT{};
    time = TIME_STRUCT{};
    timeFraction = 0;
    timestamp = TIMESTAMP_STRUCT{};
    guidValue = SQLGUID{};
    buffer = nullptr;
}

// Resets first, so the old content is gone even when this fails; the result is `buffer` for the
// new type, or null for an unknown type or a failed allocation.
void* CDataValue::Allocate(int nCType, size_t nSize) {
    Reset();
    switch (nCType) {
        case SQL_C_CHAR:
        case SQL_C_BINARY:
            // `length` is 32 bits wide, so a larger buffer is refused rather than having its
            // length cut.
            if (nSize > UINT32_MAX) return nullptr;
            m_pData = NewBuffer(nSize);
            if (!m_pData) return nullptr;
            // Capacity records the byte actually allocated for a zero size, while `length` keeps
            // the requested 0.
            m_nCapacity = nSize == 0 ? 1 : nSize;
            length = static_cast<std::uint32_t>(nSize);
            break;
        case SQL_C_FLOAT: length = 4; break;
        case SQL_C_DOUBLE: length = 8; break;
        case SQL_C_DATE: length = 6; break;
        case SQL_C_TIME: length = 6; break;
        case SQL_C_TIMESTAMP: length = 16; break;
        case SQL_C_UTINYINT: length = 1; break;
        case SQL_C_SLONG: length = 4; break;
        case SQL_C_SBIGINT: length = 8; break;
        case SQL_C_SSHORT: length = 2; break;
        // A bit is stored with a length of 4 bytes, the same as a 32-bit long.
        case SQL_C_BIT: length = 4; break;
        case SQL_C_GUID: length = sizeof(SQLGUID); break;
        default: return nullptr;
    }
    type = nCType;
    RepointBuffer();
    return buffer;
}

// Chooses the C type a column of that SQL type is read into; with bReAllocate false it only checks
// that the value already has that C type and decimal form.
void* CDataValue::PrepareForSqlType(int nSqlType, int nColumnSize, bool bReAllocate) {
    // A negative or zero column size counts as 0, so a CHAR of unknown size gets one byte for the
    // terminating zero.
    const size_t nSize = nColumnSize > 0 ? static_cast<size_t>(nColumnSize) : 0;
    int nCType = 0;
    size_t nStorage = 0;
    bool bLong = false;
    bool bDecimal = false;
    switch (NormalizeSqlType(nSqlType)) {
        case SQL_CHAR:
        case SQL_VARCHAR: nCType = SQL_C_CHAR, nStorage = nSize + 1; break;
        case SQL_LONGVARCHAR: nCType = SQL_C_CHAR, nStorage = 1, bLong = true; break;
        case SQL_BINARY:
        case SQL_VARBINARY: nCType = SQL_C_BINARY, nStorage = nSize; break;
        case SQL_LONGVARBINARY: nCType = SQL_C_BINARY, nStorage = 1, bLong = true; break;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            // Precision above what a double holds exactly is kept as decimal text; for example
            // NUMERIC(30) gets a 34-byte text buffer instead of a double.
            if (nColumnSize > kMaxDoublePrecision) {
                // Sign, leading "0", point and the terminating zero around the digits.
                nCType = SQL_C_CHAR, nStorage = nSize + 4, bDecimal = true;
            } else {
                nCType = SQL_C_DOUBLE;
            }
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE: nCType = SQL_C_DOUBLE; break;
        case SQL_REAL: nCType = SQL_C_FLOAT; break;
        // 64 bits whatever the declared width: some data sources keep wider
        // numbers in such columns, and a narrower buffer would cut them.
        case SQL_INTEGER:
        case SQL_BIGINT:
        case SQL_SMALLINT:
        case SQL_TINYINT: nCType = SQL_C_SBIGINT; break;
        case SQL_BIT: nCType = SQL_C_BIT; break;
        case SQL_DATE: nCType = SQL_C_DATE; break;
        case SQL_TIME: nCType = SQL_C_TIME; break;
        case SQL_TIMESTAMP: nCType = SQL_C_TIMESTAMP; break;
        case SQL_GUID: nCType = SQL_C_GUID; break;
        // An SQL type not in the list leaves the value as it is and returns its current buffer.
        default: return buffer;
    }
    // isDecimal is set only after Allocate, since Allocate's Reset would clear it.
    if (bReAllocate) {
        if (!Allocate(nCType, nStorage)) return nullptr;
        isDecimal = bDecimal ? 1 : 0;
    }
    // Long columns keep isLong even without reallocation, so StoreText later sizes their buffer to
    // each text.
    if (bLong) isLong = 1;
    // Without reallocation a value of another C type, or a decimal where a double is wanted, is
    // reported by null rather than converted.
    if (type != nCType || (isDecimal != 0) != bDecimal) return nullptr;
    return buffer;
}

// The replaced buffer goes to pOld instead of being freed, so a caller copying from that old
// memory can finish before it is released.
void CDataValue::ResizeLong(size_t nSize, std::unique_ptr<char[]>& pOld) {
    // Clamped so the size fits the 32-bit `length`.
    if (nSize > UINT32_MAX) nSize = UINT32_MAX;
    // A buffer is only ever grown; a smaller size keeps the existing allocation and just lowers
    // `length`.
    if (!m_pData || m_nCapacity < nSize) {
        std::unique_ptr<char[]> pNew = NewBuffer(nSize);
        // On a failed allocation `length` stays as it was, which is how the callers detect the
        // failure by comparing `length` with the size they wanted.
        if (!pNew) return;  // keeps the old buffer and length
        pOld = std::move(m_pData);
        m_pData = std::move(pNew);
        m_nCapacity = nSize == 0 ? 1 : nSize;
    }
    length = static_cast<std::uint32_t>(nSize);
    RepointBuffer();
}

// ---- typed reads -------------------------------------------------------

const char* CDataValue::GetText() const { return type == SQL_C_CHAR ? m_pData.get() : nullptr; }

const void* CDataValue::GetBuffer() const {
    return type == SQL_C_CHAR || type == SQL_C_BINARY ? m_pData.get() : nullptr;
}

// Each integer kind is widened; floats and doubles go through TruncToInt64; a decimal text is
// parsed; every other type, and an unparseable decimal, read as 0.
long long CDataValue::AsBigint() const {
    switch (type) {
        // The byte is read back as signed, so SetByte(-5), which stores 251, reads as -5 again.
        case SQL_C_UTINYINT: return static_cast<signed char>(byteValue);
        case SQL_C_SSHORT: return shortValue;
        case SQL_C_SLONG: return longValue;
        case SQL_C_SBIGINT: return bigintValue;
        case SQL_C_BIT: return bitValue;
        case SQL_C_FLOAT: return TruncToInt64(floatValue);
        case SQL_C_DOUBLE: return TruncToInt64(doubleValue);
        case SQL_C_CHAR:
            if (isDecimal) {
                DecimalNumber number;
                return ParseDecimal(m_pData.get(), number) ? DecimalToInt64(number) : 0;
            }
            return 0;
        default: return 0;
    }
}

int CDataValue::AsInt() const { return static_cast<int>(AsBigint()); }
signed char CDataValue::AsChar() const { return static_cast<signed char>(AsBigint()); }
short CDataValue::AsShort() const { return static_cast<short>(AsBigint()); }

// Floats, doubles and bigints convert directly, decimal text is parsed; every other type goes
// through AsBigint, so a date reads as 0.0.
double CDataValue::AsDouble() const {
    switch (type) {
        case SQL_C_FLOAT: return floatValue;
        case SQL_C_DOUBLE: return doubleValue;
        case SQL_C_SBIGINT: return static_cast<double>(bigintValue);
        case SQL_C_CHAR:
            if (isDecimal) {
                DecimalNumber number;
                return ParseDecimal(m_pData.get(), number) ? DecimalToDouble(number) : 0.0;
            }
            return 0.0;
        default: return static_cast<double>(AsBigint());
    }
}

// A float is returned as stored rather than passing through double and back.
float CDataValue::AsFloat() const { return type == SQL_C_FLOAT ? floatValue : static_cast<float>(AsDouble()); }

// The date, time, timestamp and GUID reads return the caller's default whenever the value holds
// another type.
DATE_STRUCT CDataValue::GetDate(DATE_STRUCT def) const { return type == SQL_C_DATE ? date : def; }
TIME_STRUCT CDataValue::GetTime(TIME_STRUCT def) const { return type == SQL_C_TIME ? time : def; }
TIMESTAMP_STRUCT CDataValue::GetTimestamp(TIMESTAMP_STRUCT def) const {
    return type == SQL_C_TIMESTAMP ? timestamp : def;
}
SQLGUID CDataValue::GetGuid(SQLGUID def) const { return type == SQL_C_GUID ? guidValue : def; }

// ---- retyping writes -------------------------------------------------------

#define KOLDAR_RETYPE(ctype)                                \
    if (type != (ctype) && !Allocate((ctype), 0)) return 0; \
    isNull = 0

// Each setter keeps the existing storage when the type already matches and only clears isNull;
// otherwise Allocate replaces it, and a failed Allocate returns 0.
int CDataValue::SetBit(int nValue) {
    KOLDAR_RETYPE(SQL_C_BIT);
    bitValue = nValue;
    return 1;
}
int CDataValue::SetByte(char nValue) {
    KOLDAR_RETYPE(SQL_C_UTINYINT);
    byteValue = static_cast<unsigned char>(nValue);
    return 1;
}
int CDataValue::SetShort(short nValue) {
    KOLDAR_RETYPE(SQL_C_SSHORT);
    shortValue = nValue;
    return 1;
}
int CDataValue::SetLong(int nValue) {
    KOLDAR_RETYPE(SQL_C_SLONG);
    longValue = nValue;
    return 1;
}
int CDataValue::SetBigint(long long nValue) {
    KOLDAR_RETYPE(SQL_C_SBIGINT);
    bigintValue = nValue;
    return 1;
}
int CDataValue::SetFloat(float fValue) {
    KOLDAR_RETYPE(SQL_C_FLOAT);
    floatValue = fValue;
    return 1;
}
int CDataValue::SetDouble(double dValue) {
    KOLDAR_RETYPE(SQL_C_DOUBLE);
    doubleValue = dValue;
    return 1;
}
int CDataValue::SetDate(const DATE_STRUCT& value) {
    KOLDAR_RETYPE(SQL_C_DATE);
    date = value;
    return 1;
}
int CDataValue::SetTime(const TIME_STRUCT& value) {
    KOLDAR_RETYPE(SQL_C_TIME);
    time = value;
    // A TIME carries no fraction field, so the separate fraction is zeroed; CopyContent restores
    // it afterward when copying a time.
    timeFraction = 0;
    return 1;
}
int CDataValue::SetTimestamp(const TIMESTAMP_STRUCT& value) {
    KOLDAR_RETYPE(SQL_C_TIMESTAMP);
    timestamp = value;
    return 1;
}
int CDataValue::SetGuid(const SQLGUID& value) {
    KOLDAR_RETYPE(SQL_C_GUID);
    guidValue = value;
    return 1;
}

#undef KOLDAR_RETYPE

// A null pointer is stored as the empty text.
int CDataValue::SetText(const char* szText) {
    if (!szText) szText = "";
    // A decimal value is retyped to plain text here; writing into it directly would parse the text
    // as a number.
    if (type != SQL_C_CHAR || isDecimal) {
        // The text may live in this value's own buffer, which Allocate frees.
        std::string strKeep;
        // Only a pointer inside this value's buffer is copied out first; a text from elsewhere is
        // used directly.
        if (m_pData && szText >= m_pData.get() && szText < m_pData.get() + m_nCapacity) {
            strKeep = szText;
            szText = strKeep.c_str();
        }
        if (!Allocate(SQL_C_CHAR, std::strlen(szText) + 1)) return 0;
        return StoreText(szText);
    }
    return StoreText(szText);
}

// A text that is no number fails without changing the value; any other text is stored in its
// formatted form, not as given.
int CDataValue::SetDecimal(const char* szText) {
    DecimalNumber number;
    if (!ParseDecimal(szText, number)) return 0;
    // Length of the formatted number plus its terminating zero, used to decide whether the
    // existing buffer can be reused.
    const size_t nNeed = DecimalTextLength(number) + 1;
    if (!IsDecimal() || length < nNeed) {
        std::string strKeep = szText;  // the text may live in this value's buffer
        if (!Allocate(SQL_C_CHAR, nNeed)) return 0;
        isDecimal = 1;
        // The number is written from the kept copy, because Allocate has already freed the buffer
        // szText may point into.
        return StoreNumberText(strKeep.c_str());
    }
    return StoreNumberText(szText);
}

int CDataValue::SetBinary(const void* pBytes, long nBytes) {
    // A negative count, or bytes promised without a pointer, fails before the value is touched;
    // zero bytes with a null pointer store an empty binary.
    if (nBytes < 0 || (nBytes > 0 && !pBytes)) return 0;
    const size_t n = static_cast<size_t>(nBytes);
    if (type != SQL_C_BINARY) {
        std::unique_ptr<char[]> pKeep;  // the bytes may live in this value's own buffer
        // The old buffer is moved out rather than copied, so Allocate's Reset cannot free bytes
        // that are about to be stored.
        if (m_pData && static_cast<const char*>(pBytes) >= m_pData.get() &&
            static_cast<const char*>(pBytes) < m_pData.get() + m_nCapacity)
            pKeep = std::move(m_pData);
        if (!Allocate(SQL_C_BINARY, n)) return 0;
        return StoreBytes(pBytes, n);
    }
    return StoreBytes(pBytes, n);
}

// A binary value is exactly as long as its bytes, whatever its buffer held
// before: nothing is cut and nothing of an earlier value trails behind.
int CDataValue::StoreBytes(const void* pBytes, size_t nBytes) {
    if (type != SQL_C_BINARY) return 0;
    std::unique_ptr<char[]> pOld;  // kept alive while the bytes are copied
    ResizeLong(nBytes, pOld);
    char* pData = m_pData.get();
    // After ResizeLong the length must equal the byte count exactly; a mismatch means the
    // allocation failed and nothing is written.
    if (!pData || length != nBytes) return 0;
    // memmove, since the bytes may overlap this value's own buffer when it was already binary.
    if (nBytes) std::memmove(pData, pBytes, nBytes);
    isNull = 0;
    return 1;
}

// A decimal value is routed to StoreNumberText, so text written into a number column is always
// reformatted as a number.
int CDataValue::StoreText(const char* szText) {
    if (type != SQL_C_CHAR) return 0;
    if (isDecimal) return StoreNumberText(szText);
    if (!szText) szText = "";
    const size_t n = std::strlen(szText);
    std::unique_ptr<char[]> pOld;  // kept alive while the text is copied
    // A long buffer takes the text's size; a fixed one grows when the text
    // does not fit (a cut text would be another text).
    if (isLong || length < n + 1) ResizeLong(n + 1, pOld);
    char* pData = m_pData.get();
    if (!pData || length < n + 1) return 0;
    if (n) std::memmove(pData, szText, n);
    // Zero-fills everything after the text, so no byte of a longer earlier text remains in the
    // buffer.
    std::memset(pData + n, 0, length - n);
    isNull = 0;
    return 1;
}

// Grows a fixed text buffer ahead of writing while keeping the current text; long and decimal
// values manage their own size and are refused.
int CDataValue::ReserveText(size_t nSize) {
    if (type != SQL_C_CHAR || isDecimal || isLong) return 0;
    if (length >= nSize) return 1;
    // The current text is read only up to its first zero or its length, whichever comes first.
    std::string strKeep = m_pData ? std::string(m_pData.get(), strnlen(m_pData.get(), length)) : std::string();
    std::unique_ptr<char[]> pOld;
    ResizeLong(nSize, pOld);
    if (!m_pData || length < nSize) return 0;
    // The grown buffer is zero-filled before the kept text is put back, so the text stays
    // terminated.
    std::memset(m_pData.get(), 0, length);
    std::memcpy(m_pData.get(), strKeep.data(), strKeep.size());
    return 1;
}

// Clearing first gives a NULL its type's empty content, so reading a NULL as a value yields zero,
// empty text or the epoch date.
int CDataValue::SetNull() {
    Clear();
    isNull = 1;
    return 1;
}

// Writes the number read from the text (0 when it holds none) in plain form.
// A number that does not fit the buffer fails and leaves the value alone: a
// cut number would be a different number.
int CDataValue::StoreNumberText(const char* szNumber) {
    // Needs an existing text buffer; callers make one with Allocate before setting isDecimal.
    if (type != SQL_C_CHAR || !m_pData) return 0;
    DecimalNumber number;
    std::string strKeep;
    if (szNumber && szNumber >= m_pData.get() && szNumber < m_pData.get() + m_nCapacity) {
        strKeep = szNumber;
        szNumber = strKeep.c_str();
    }
    // An unreadable text is written as 0; for example "12abc" arrives as "0".
    if (!ParseDecimal(szNumber, number)) ParseDecimal("0", number);
    const size_t nLen = DecimalTextLength(number);
    // A number wider than the buffer grows it: a number is never cut (the
    // database refuses one beyond its column's precision).
    std::unique_ptr<char[]> pOld;  // kept alive while the number is written
    // Checked twice: once to grow, then again because ResizeLong leaves `length` unchanged when it
    // cannot allocate.
    if (nLen + 1 > length) ResizeLong(nLen + 1, pOld);
    if (nLen + 1 > length) return 0;
    // The tail after the number is zeroed too, so a shorter number leaves no digits of an earlier
    // one.
    FormatDecimal(number, m_pData.get(), length);
    std::memset(m_pData.get() + nLen, 0, length - nLen);
    isNull = 0;
    return 1;
}

// ---- whole-value operations -------------------------------------------

int CDataValue::Copy(const CDataValue& source) {
    // Copying a value onto itself changes nothing and reports success only for a typed value.
    if (&source == this) return type != 0 ? 1 : 0;
    const int nResult = CopyContent(source);
    // The NULL flag is set after the content, because every setter clears isNull.
    if (nResult && source.isNull) isNull = 1;
    return nResult;
}

int CDataValue::CopyContent(const CDataValue& source) {
    switch (source.type) {
        case SQL_C_CHAR:
            if (source.isDecimal) {
                DecimalNumber number;
                if (!ParseDecimal(source.GetText(), number)) ParseDecimal("0", number);
                const size_t nNeed = DecimalTextLength(number) + 1;
                // A value that is already decimal keeps its buffer; StoreNumberText grows it when
                // the number is wider.
                if (!IsDecimal()) {
                    // Sized to the larger of the number's text and the source's buffer, so the
                    // copy can later take numbers as wide as the source could hold.
                    if (!Allocate(SQL_C_CHAR, std::max<size_t>(nNeed, source.length))) return 0;
                    isDecimal = 1;
                }
                return StoreNumberText(source.GetText());
            }
            return SetText(source.GetText());
        case SQL_C_FLOAT: return SetFloat(source.floatValue);
        case SQL_C_DOUBLE: return SetDouble(source.doubleValue);
        case SQL_C_DATE: return SetDate(source.date);
        case SQL_C_TIME:
            // SetTime zeroes the fraction, so the source's fraction is copied after it; the result
            // comes from the type, since SetTime's own return is not checked.
            SetTime(source.time);
            timeFraction = source.timeFraction;
            return type == SQL_C_TIME ? 1 : 0;
        case SQL_C_TIMESTAMP: return SetTimestamp(source.timestamp);
        case SQL_C_UTINYINT: return SetByte(static_cast<char>(source.byteValue));
        case SQL_C_SLONG: return SetLong(source.longValue);
        case SQL_C_SBIGINT: return SetBigint(source.bigintValue);
        case SQL_C_SSHORT: return SetShort(source.shortValue);
        case SQL_C_BIT: return SetBit(source.bitValue);
        case SQL_C_GUID: return SetGuid(source.guidValue);
        // Passes the source's length as the byte count, so an empty binary copies as zero bytes.
        case SQL_C_BINARY: return SetBinary(source.GetBuffer(), static_cast<long>(source.length));
        default: return 0;
    }
}

namespace {
constexpr DATE_STRUCT kEpochDate{1970, 1, 1};
constexpr TIMESTAMP_STRUCT kEpochTimestamp{1970, 1, 1, 0, 0, 0, 0};
}  // namespace

// Empties the value while keeping its type: numbers become 0, texts empty, dates and timestamps
// the epoch 1970-01-01; isNull is cleared.
int CDataValue::Clear() {
    std::unique_ptr<char[]> pOld;
    isNull = 0;
    switch (type) {
        case SQL_C_CHAR:
            // A long text shrinks to an empty string, while a fixed text keeps its buffer size and
            // is only zero-filled.
            if (isLong) {
                ResizeLong(1, pOld);
                if (m_pData) m_pData[0] = '\0';
                length = 0;
            } else if (m_pData) {
                // For a decimal, the leading '0' needs at least two bytes so the number stays
                // terminated; a one-byte buffer stays empty.
                std::memset(m_pData.get(), 0, length);
                // An empty number reads as 0; written out it says so.
                if (isDecimal && length >= 2) m_pData[0] = '0';
            }
            break;
        case SQL_C_BINARY:
            // No bytes: a binary value is as long as its bytes.
            ResizeLong(1, pOld);
            if (m_pData) m_pData[0] = '\0';
            length = 0;
            break;
        case SQL_C_FLOAT: floatValue = 0; break;
        case SQL_C_DOUBLE: doubleValue = 0; break;
        case SQL_C_UTINYINT: byteValue = 0; break;
        case SQL_C_SSHORT: shortValue = 0; break;
        case SQL_C_SLONG: longValue = 0; break;
        case SQL_C_SBIGINT: bigintValue = 0; break;
        case SQL_C_BIT: bitValue = 0; break;
        // Dates and timestamps clear to the epoch, not to all zero fields, which would not be a
        // valid date.
        case SQL_C_DATE: date = kEpochDate; break;
        case SQL_C_TIME:
            time = TIME_STRUCT{};
            timeFraction = 0;
            break;
        case SQL_C_TIMESTAMP: timestamp = kEpochTimestamp; break;
        case SQL_C_GUID: guidValue = SQLGUID{}; break;
        default: break;
    }
    return 1;
}

// Like Clear, but a date, time or timestamp gets the current local time, and text and binary
// buffers keep their length while being zero-filled.
int CDataValue::SetDefault() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // A value of type 0 keeps its NULL flag, since it has no content to default.
    if (type != 0) isNull = 0;
    switch (type) {
        case SQL_C_CHAR:
        case SQL_C_BINARY:
            if (m_pData) std::memset(m_pData.get(), 0, length);
            if (isDecimal && length >= 2) m_pData[0] = '0';
            break;
        case SQL_C_FLOAT: floatValue = 0; break;
        case SQL_C_DOUBLE: doubleValue = 0; break;
        case SQL_C_UTINYINT: byteValue = 0; break;
        case SQL_C_SSHORT: shortValue = 0; break;
        case SQL_C_SLONG: longValue = 0; break;
        case SQL_C_SBIGINT: bigintValue = 0; break;
        case SQL_C_BIT: bitValue = 0; break;
        case SQL_C_DATE:
            // localtime_r fills `local` from the current clock; the year is counted from 1900 and
            // the month from 0, hence the offsets.
            localtime_r(&now, &local);
            date = DATE_STRUCT{static_cast<SQLSMALLINT>(local.tm_year + 1900),
                               static_cast<SQLUSMALLINT>(local.tm_mon + 1), static_cast<SQLUSMALLINT>(local.tm_mday)};
            break;
        case SQL_C_TIME:
            localtime_r(&now, &local);
            time = TIME_STRUCT{static_cast<SQLUSMALLINT>(local.tm_hour), static_cast<SQLUSMALLINT>(local.tm_min),
                               static_cast<SQLUSMALLINT>(local.tm_sec)};
            timeFraction = 0;
            break;
        case SQL_C_TIMESTAMP:
            localtime_r(&now, &local);
            timestamp = TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(local.tm_year + 1900),
                                         static_cast<SQLUSMALLINT>(local.tm_mon + 1),
                                         static_cast<SQLUSMALLINT>(local.tm_mday),
                                         static_cast<SQLUSMALLINT>(local.tm_hour),
                                         static_cast<SQLUSMALLINT>(local.tm_min),
                                         static_cast<SQLUSMALLINT>(local.tm_sec),
                                         0};
            break;
        case SQL_C_GUID: guidValue = SQLGUID{}; break;
        default: break;
    }
    return 1;
}

}  // namespace koldar
