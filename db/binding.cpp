#include "db/binding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>

#include "db/diagnostics.h"
#include "db/stop_watch.h"
#include "errors/errors.h"
#include "values/date_text.h"
#include "values/number_text.h"
#include "values/text_utf8.h"
#include "values/type_catalog.h"

namespace koldar {
namespace {

bool IsLongType(int nType) { return nType == SQL_LONGVARCHAR || nType == SQL_LONGVARBINARY; }

// Binary columns are read whole with SQLGetData, never into a bound buffer:
// drivers describe them with sizes that say nothing of their values (SQLite
// calls every BLOB a 255-byte binary).
bool IsBinaryType(int nType) { return nType == SQL_BINARY || nType == SQL_VARBINARY; }
bool IsReadWhole(int nType) { return IsLongType(nType) || IsBinaryType(nType); }
bool IsDateTimeType(int nType) { return nType == SQL_DATE || nType == SQL_TIME || nType == SQL_TIMESTAMP; }
// A UUID travels as its text both ways: drivers disagree on SQL_C_GUID, every
// driver that has the type takes and gives its text.
bool IsGuidType(int nType) { return nType == SQL_GUID; }

// SQLite keeps dates as texts, and its driver hands a text that is no date
// ("2012-02-30") over as NULL: such columns are read as their text and
// parsed here, so that a bad date fails its row instead of vanishing. It
// also writes timestamps to the millisecond only: finer fractions go out as
// text.
bool DatesAsText(const _CONNECT_INFO& info) { return info.traits.bLooseTypes; }

// SQLite keeps any text in a column declared a number, and its driver hands
// such a text over as the number it starts with, or as NULL ('12.5abc' as
// 12.5, 'abc' as NULL, a real in an integer column cut): its number columns
// are read as their text and parsed here, so that a text that is no number
// fails its row. The driver writes a real with the same digits either way.
bool NumbersAsText(const _CONNECT_INFO& info) { return info.traits.bLooseTypes; }
bool IsNumberType(int nType) {
    switch (nType) {
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_BIT: return true;
        default: return false;
    }
}

// Columns read with SQLGetData after each fetch instead of a binding. Times
// are read as text everywhere: TIME_STRUCT has no fraction, and a driver
// drops it without a word.
// Exact decimals wider than a double are read as their text too: drivers
// describe some of them with less room than their text takes (PostgreSQL's
// money is the text "-$92,233,720,368,547,758.08"; an unconstrained numeric
// of any width is "numeric(28,6)").
bool IsUnbound(const _CONNECT_INFO& info, const _FLD_INFO& column) {
    const int nType = NormalizeSqlType(column.nType);
    return IsReadWhole(nType) || nType == SQL_TIME || IsGuidType(nType) ||
           (IsDateTimeType(nType) && DatesAsText(info)) || (IsNumberType(nType) && NumbersAsText(info)) ||
           ((nType == SQL_NUMERIC || nType == SQL_DECIMAL) && column.nSize > kMaxDoublePrecision);
}

// The ISO text of a timestamp with its fraction, for a data source that
// keeps timestamps as texts.
std::string IsoTimestampText(const TIMESTAMP_STRUCT& ts) {
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04d-%02u-%02u %02u:%02u:%02u.%09u", ts.year, ts.month, ts.day, ts.hour, ts.minute,
                  ts.second, ts.fraction);
    std::string s = sz;
    // Milliseconds at least, as the driver writes them; more where the value has them.
    while (s.size() > 23 && s.back() == '0') s.pop_back();
    return s;
}

// The text of a time with its fraction ("10:11:12.5").
std::string TimeText(const TIME_STRUCT& t, std::uint32_t nFraction) {
    char sz[40];
    std::snprintf(sz, sizeof sz, "%02u:%02u:%02u.%09u", t.hour, t.minute, t.second, nFraction);
    std::string s = sz;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// A timestamp finer than SQLite's driver writes it, a time with a fraction
// (TIME_STRUCT has none) or a UUID: sent at execution as text.
bool NeedsText(const _CONNECT_INFO& info, const CDataValue& v) {
    if (v.isNull) return false;
    if (v.type == SQL_C_GUID) return true;
    if (v.type == SQL_C_TIME) return v.timeFraction != 0;
    return DatesAsText(info) && v.type == SQL_C_TIMESTAMP && v.timestamp.fraction % 1000000 != 0;
}

// A bound text column gets room for four bytes a character: a driver counts
// the size of a column in characters, and UTF-8 takes up to four bytes for one.
constexpr size_t kBytesPerCharacter = 4;

// Room for a statement's text beside a value in one message to the server.
constexpr size_t kStatementRoom = 4096;

// A long value with a fresh, zero-filled buffer of nBytes.
void* AllocateLong(CDataValue& value, int nCType, size_t nBytes) {
    void* p = value.Allocate(nCType, nBytes);
    value.isLong = 1;
    return p;
}

// The characters of a date, time or timestamp literal. Some drivers (SQLite)
// report a smaller column size and would cut the seconds off a value bound
// with it.
SQLLEN DateTimeColumnSize(int nType, int nDecimals) {
    if (nType == SQL_DATE) return 10;
    if (nType == SQL_TIME) return 8;
    return nDecimals > 0 ? 20 + nDecimals : 19;
}

int ColumnSizeOfType(const _CONNECT_INFO& info, int nType) { return GetTypeInfo(info.arrTypes, nType).nColumnSize; }

std::string NameAndDriverText(const _FLD_INFO& field, const std::string& strDriver) {
    return field.strColumn + "\n" + strDriver;
}

// Binds parameter i+1 to the value of p (see BindParameters).
bool BindParameter(const _CONNECT_INFO& info, SQLHSTMT hstmt, size_t i, _FLD_INFO& p, std::string& strError) {
    CDataValue& v = p.value;
    const SQLUSMALLINT nParam = static_cast<SQLUSMALLINT>(i + 1);
    const int nType = NormalizeSqlType(p.nType);
    SQLSMALLINT nSqlType = static_cast<SQLSMALLINT>(p.nType);
    SQLPOINTER pBuffer = nullptr;
    SQLLEN nColumnSize = 0;
    SQLLEN nBufferLength = static_cast<SQLLEN>(v.length);
    int nDecimals = p.nDecimals;

    // A value the server would not take in one message fails its row here:
    // sent, it would end the connection (MariaDB's max_allowed_packet).
    if (const size_t nLimit = info.traits.nMessageLimit;
        nLimit != 0 && !v.isNull && v.buffer && (v.type == SQL_C_CHAR || v.type == SQL_C_BINARY)) {
        const size_t nBytes = v.type == SQL_C_CHAR ? strnlen(static_cast<const char*>(v.buffer), v.length) : v.length;
        if (nBytes + kStatementRoom > nLimit) {
            strError = GetErrorText(kErrInvalidValue, p.strColumn + ": значение длиной " + std::to_string(nBytes) +
                                                          " байт больше предела сервера (" + std::to_string(nLimit) +
                                                          " байт)");
            return false;
        }
    }
    // A MariaDB timestamp written in a zone other than this machine's would
    // be stored shifted.
    if (std::string strZone; !v.isNull && ZoneRefusal(info, p, strZone)) {
        strError = GetErrorText(kErrInvalidValue, strZone);
        return false;
    }

    SQLSMALLINT nCType = static_cast<SQLSMALLINT>(v.type);
    if (NeedsText(info, v)) {
        // Sent at execution as its ISO text (PutLongData).
        nCType = SQL_C_CHAR;
        if (v.type == SQL_C_GUID) {
            nSqlType = SQL_GUID;
            nColumnSize = kGuidTextLength;
            nDecimals = 0;
        } else {
            nSqlType = v.type == SQL_C_TIME ? SQL_TIME : SQL_TIMESTAMP;
            nColumnSize = v.type == SQL_C_TIME ? 18 : 29;
            nDecimals = 9;
        }
        v.indicator = SQL_DATA_AT_EXEC;
        pBuffer = reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(i));
        nBufferLength = 0;
    } else if (IsLongType(nType)) {
        v.PrepareForSqlType(nType, p.nSize, false);
        p.nSize = ColumnSizeOfType(info, nType);
        nColumnSize = p.nSize;
        if (v.isNull || v.length == 0) {
            // NULL, or an empty text or binary: nothing to send at execution.
            pBuffer = v.buffer;
            nBufferLength = 0;
            v.indicator = v.isNull ? SQL_NULL_DATA : v.type == SQL_C_CHAR ? SQL_NTS : 0;
            if (v.type == SQL_C_CHAR && pBuffer) static_cast<char*>(pBuffer)[0] = '\0';
        } else {
            // The SQLite driver stores a binary value sent at execution only
            // when its length is announced; other drivers ignore the length.
            v.indicator = nType == SQL_LONGVARBINARY ? SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(v.length))
                                                     : SQL_DATA_AT_EXEC;
            // A text in another set than UTF-8 announces its length in that
            // set too (SQLite's driver keeps it only then).
            std::string strEncoded, strWhy;
            if (v.type == SQL_C_CHAR && !info.charset.IsUtf8() &&
                info.charset.Encode(v.GetText() ? v.GetText() : "", strEncoded, strWhy))
                v.indicator = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(strEncoded.size()));
            // The token SQLParamData hands back: the parameter's index.
            pBuffer = reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(i));
            nBufferLength = 0;
        }
    } else {
        nColumnSize = p.nSize;
        // The value's own storage: a value of another C type than the
        // parameter's SQL type suggests (a caller's SetLong on an INTEGER
        // parameter) is converted by the driver.
        v.PrepareForSqlType(nType, p.nSize, false);
        pBuffer = v.type != 0 ? v.buffer : nullptr;
        if (pBuffer == nullptr) {
            strError = GetErrorText(kErrBindParameter, NameAndDriverText(p, ""));
            return false;
        }
        if (v.type == SQL_C_CHAR) {
            // Text (also NUMERIC carried as exact decimal text) ends at its
            // zero. The column size announced is at least the text's, so
            // that no driver cuts it: the destination takes it whole or
            // refuses it.
            v.indicator = SQL_NTS;
            if (!v.IsDecimal())
                nColumnSize = std::max<SQLLEN>(nColumnSize, static_cast<SQLLEN>(strnlen(v.GetText(), v.length)));
            if (!v.IsDecimal() && !v.isNull && !info.charset.IsUtf8()) {
                // A connection in another set than UTF-8 gets the text
                // converted when it is sent (PutLongData), so that the
                // value itself stays the program's.
                // Its length in that set is announced: SQLite's driver keeps
                // a text sent at execution only then (others ignore it).
                std::string strEncoded, strWhy;
                v.indicator = info.charset.Encode(v.GetText(), strEncoded, strWhy)
                                  ? SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(strEncoded.size()))
                                  : SQL_DATA_AT_EXEC;
                pBuffer = reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(i));
                nBufferLength = 0;
                nColumnSize = std::max<SQLLEN>(nColumnSize * static_cast<SQLLEN>(kBytesPerCharacter), 1);
            }
        } else if (nType == SQL_DATE || nType == SQL_TIME || nType == SQL_TIMESTAMP) {
            nSqlType = static_cast<SQLSMALLINT>(v.type);
            v.indicator = static_cast<SQLLEN>(v.length);
            // A fraction of a second goes out with its digits.
            if (v.type == SQL_C_TIMESTAMP && v.timestamp.fraction != 0) nDecimals = std::max(nDecimals, 9);
            nColumnSize = std::max(nColumnSize, DateTimeColumnSize(nType, nDecimals));
        } else {
            v.indicator = static_cast<SQLLEN>(v.length);
            if (v.type == SQL_C_BINARY) nColumnSize = std::max<SQLLEN>(nColumnSize, static_cast<SQLLEN>(v.length));
        }
        if (v.isNull) v.indicator = SQL_NULL_DATA;
    }
    SQLRETURN nRet = SQLBindParameter(hstmt, nParam, SQL_PARAM_INPUT, nCType, nSqlType,
                                      static_cast<SQLULEN>(nColumnSize), static_cast<SQLSMALLINT>(nDecimals), pBuffer,
                                      nBufferLength, &v.indicator);
    std::string strDriver;
    if (!CheckSql(nRet, SQL_HANDLE_STMT, hstmt, strDriver)) {
        strError = GetErrorText(kErrBindParameter, NameAndDriverText(p, strDriver));
        return false;
    }
    return true;
}

}  // namespace

bool BindParameters(const _CONNECT_INFO& info, SQLHSTMT hstmt, std::span<_FLD_INFO> arrParams, std::string& strError) {
    // A driver grows its list of bindings to the highest number bound, in
    // some drivers (PostgreSQL's) one step per new number: the last one
    // bound first makes it one step for a statement of thousands of
    // parameters. It is bound again in its turn.
    if (arrParams.size() > 1) {
        std::string strIgnored;
        BindParameter(info, hstmt, arrParams.size() - 1, arrParams.back(), strIgnored);
    }
    for (size_t i = 0; i < arrParams.size(); ++i)
        if (!BindParameter(info, hstmt, i, arrParams[i], strError)) return false;
    return true;
}

bool BindColumns(const _CONNECT_INFO& info, SQLHSTMT hstmt, std::vector<_FLD_INFO>& arrColumns, std::string& strError,
                 std::vector<ColumnBinding>* pBound) {
    if (pBound) pBound->clear();
    for (size_t i = 0; i < arrColumns.size(); ++i) {
        _FLD_INFO& c = arrColumns[i];
        const int nType = NormalizeSqlType(c.nType);
        if (IsUnbound(info, c)) {
            if (IsLongType(nType)) c.nSize = ColumnSizeOfType(info, nType);
            if (pBound) pBound->push_back(ColumnBinding{});
            continue;
        }
        void* pBuffer = c.value.PrepareForSqlType(nType, c.nSize, false);
        if (pBuffer != nullptr && c.value.type == SQL_C_CHAR && !c.value.IsDecimal()) {
            if (!c.value.ReserveText(static_cast<size_t>(std::max(c.nSize, 1)) * kBytesPerCharacter + 1))
                pBuffer = nullptr;
            else pBuffer = c.value.buffer;
        }
        if (pBuffer == nullptr) {
            strError = GetErrorText(kErrBindColumn, NameAndDriverText(c, ""));
            return false;
        }
        const ColumnBinding binding{pBuffer, static_cast<SQLSMALLINT>(c.value.type),
                                    static_cast<SQLLEN>(c.value.length), &c.value.indicator};
        std::string strDriver;
        if (!CheckSql(SQLBindCol(hstmt, static_cast<SQLUSMALLINT>(i + 1), binding.nCType, binding.pBuffer,
                                 binding.nLength, binding.pIndicator),
                      SQL_HANDLE_STMT, hstmt, strDriver)) {
            strError = GetErrorText(kErrBindColumn, NameAndDriverText(c, strDriver));
            return false;
        }
        if (pBound) pBound->push_back(binding);
    }
    return true;
}

bool SameColumnBindings(const _CONNECT_INFO& info, std::vector<_FLD_INFO>& arrColumns,
                        const std::vector<ColumnBinding>& bound) {
    if (bound.size() != arrColumns.size()) return false;
    for (size_t i = 0; i < arrColumns.size(); ++i) {
        _FLD_INFO& c = arrColumns[i];
        const ColumnBinding& b = bound[i];
        const int nType = NormalizeSqlType(c.nType);
        if (IsUnbound(info, c)) {
            // Its size was set when the columns were bound.
            if (b.pBuffer != nullptr) return false;
            continue;
        }
        void* pBuffer = c.value.PrepareForSqlType(nType, c.nSize, false);
        if (pBuffer == nullptr || pBuffer != b.pBuffer || b.nCType != static_cast<SQLSMALLINT>(c.value.type) ||
            b.nLength != static_cast<SQLLEN>(c.value.length) || b.pIndicator != &c.value.indicator)
            return false;
    }
    return true;
}

SQLRETURN GetLongData(SQLHSTMT hstmt, SQLUSMALLINT nColumn, CDataValue& value, std::string& strError) {
    const bool bBinary = value.type == SQL_C_BINARY;
    const SQLSMALLINT nCType = bBinary ? SQL_C_BINARY : SQL_C_CHAR;
    AllocateLong(value, nCType, 1);
    unsigned char firstByte = 0;
    SQLRETURN nRet = SQLGetData(hstmt, nColumn, nCType, bBinary ? static_cast<SQLPOINTER>(&firstByte) : value.buffer, 1,
                                &value.indicator);
    if (nRet == SQL_SUCCESS_WITH_INFO && value.indicator >= 1) {
        const SQLLEN nTotal = value.indicator;
        if (bBinary) {
            auto* p = static_cast<unsigned char*>(AllocateLong(value, SQL_C_BINARY, static_cast<size_t>(nTotal)));
            p[0] = firstByte;
            if (nTotal == 1) {
                value.indicator = 1;
                return SQL_SUCCESS;
            }
            nRet = SQLGetData(hstmt, nColumn, SQL_C_BINARY, p + 1, nTotal - 1, &value.indicator);
            if (SqlSucceeded(nRet) && value.indicator != SQL_NULL_DATA) value.indicator += 1;
        } else {
            void* p = AllocateLong(value, SQL_C_CHAR, static_cast<size_t>(nTotal) + 1);
            nRet = SQLGetData(hstmt, nColumn, SQL_C_CHAR, p, nTotal + 1, &value.indicator);
        }
        if (!SqlSucceeded(nRet)) CheckSql(nRet, SQL_HANDLE_STMT, hstmt, strError);
        return nRet;
    }
    if (nRet != SQL_SUCCESS) {
        CheckSql(nRet == SQL_SUCCESS_WITH_INFO ? SQL_ERROR : nRet, SQL_HANDLE_STMT, hstmt, strError);
        return nRet;
    }
    if (value.indicator == SQL_NULL_DATA) {
        value.SetNull();
        value.indicator = SQL_NULL_DATA;
    } else if (bBinary && value.indicator == 0) {
        value.Clear();
        value.indicator = 0;
    } else if (bBinary && value.indicator == 1) {
        static_cast<unsigned char*>(value.buffer)[0] = firstByte;
    }
    return nRet;
}

SQLRETURN PutLongData(SQLHSTMT hstmt, const CDataValue& value) {
    if (value.isNull) return SQLPutData(hstmt, nullptr, SQL_NULL_DATA);
    switch (value.type) {
        case SQL_C_GUID: {
            std::string strText = GuidText(value.guidValue);
            return SQLPutData(hstmt, strText.data(), SQL_NTS);
        }
        case SQL_C_TIMESTAMP:
        case SQL_C_TIME: {
            std::string strText = value.type == SQL_C_TIME ? TimeText(value.time, value.timeFraction)
                                                           : IsoTimestampText(value.timestamp);
            return SQLPutData(hstmt, strText.data(), SQL_NTS);
        }
        case SQL_C_CHAR: {
            static char szEmpty[] = "";
            return SQLPutData(hstmt, value.buffer ? value.buffer : szEmpty, SQL_NTS);
        }
        case SQL_C_BINARY: {
            static char byteNone = 0;
            return SQLPutData(hstmt, value.buffer ? value.buffer : &byteNone, static_cast<SQLLEN>(value.length));
        }
        default: return SQL_SUCCESS;
    }
}

namespace {

// A value the driver could not hand over whole or as it is: a text longer
// than its bound buffer (cut by the driver), a date that is no date.
bool CheckFetchedValue(const _FLD_INFO& column, std::string& strError) {
    const CDataValue& v = column.value;
    if (v.indicator == SQL_NULL_DATA) return true;
    switch (v.type) {
        case SQL_C_CHAR:
            if (!v.isLong && (v.indicator == SQL_NO_TOTAL || v.indicator >= static_cast<SQLLEN>(v.length))) {
                // The driver cut the text: what arrived is its beginning.
                const char* p = static_cast<const char*>(v.buffer);
                const size_t nChars = Utf8Length(std::string_view(p, p ? strnlen(p, v.length) : 0));
                strError = GetErrorText(kErrInvalidValue, column.strColumn + ": длина значения больше " +
                                                              std::to_string(nChars) + " символов, размер поля " +
                                                              std::to_string(column.nSize) + " символов");
                return false;
            }
            return true;
        case SQL_C_DATE:
        case SQL_C_TIMESTAMP: {
            const TIMESTAMP_STRUCT ts = v.type == SQL_C_DATE
                                            ? TIMESTAMP_STRUCT{v.date.year, v.date.month, v.date.day, 0, 0, 0, 0}
                                            : v.timestamp;
            if (IsCalendarTimestamp(ts)) return true;
            strError = GetErrorText(kErrInvalidValue, column.strColumn);
            return false;
        }
        default: return true;
    }
}

// A text as the source's driver handed it over, made the program's UTF-8:
// checked where the connection speaks UTF-8 (SQLite keeps whatever bytes a
// program stored), converted where it speaks another set. A text that is
// none fails its row by the column's name, never arriving changed.
}  // namespace

bool TextFromSource(const _CONNECT_INFO& info, std::string_view strName, CDataValue& v, std::string& strError) {
    if (v.type != SQL_C_CHAR || v.IsDecimal() || v.isNull || !v.buffer) return true;
    const char* p = static_cast<const char*>(v.buffer);
    const std::string_view text(p, strnlen(p, v.length));
    std::string strWhy;
    if (info.charset.IsUtf8()) {
        size_t nBad = 0;
        if (IsUtf8(text, &nBad)) return true;
        std::string strOut;
        info.charset.Decode(text, strOut, strWhy);
    } else {
        std::string strOut;
        if (info.charset.Decode(text, strOut, strWhy)) {
            if (strOut != text) v.SetText(strOut.c_str());
            return true;
        }
    }
    strError = GetErrorText(kErrInvalidValue, std::string(strName) + ": " + strWhy);
    return false;
}

namespace {

bool TextFromSource(const _CONNECT_INFO& info, _FLD_INFO& column, std::string& strError) {
    return TextFromSource(info, column.strColumn, column.value, strError);
}

// A number column read as its text: NULL stays NULL, the text must be one
// whole number the value's type holds, or the row fails with it.
bool ReadNumberText(SQLHSTMT hstmt, SQLUSMALLINT nColumn, _FLD_INFO& column, std::string& strError) {
    // The text whole, however long (a numeric may have a thousand digits).
    std::string strText(80, '\0');
    size_t nHave = 0;
    SQLLEN nInd = 0;
    SQLRETURN nRet;
    for (;;) {
        nRet = SQLGetData(hstmt, nColumn, SQL_C_CHAR, strText.data() + nHave,
                          static_cast<SQLLEN>(strText.size() - nHave), &nInd);
        if (!SqlSucceeded(nRet)) {
            CheckSql(nRet, SQL_HANDLE_STMT, hstmt, strError);
            return false;
        }
        if (nRet == SQL_SUCCESS || nInd == SQL_NULL_DATA) break;
        // Cut: the buffer holds its size less the terminating zero.
        nHave = strText.size() - 1;
        const size_t nMore = nInd > 0 && nInd != SQL_NO_TOTAL ? static_cast<size_t>(nInd) : strText.size();
        if (strText.size() > (size_t{1} << 20)) break;
        strText.resize(nHave + nMore + 1, '\0');
    }
    const char* szText = strText.c_str();
    CDataValue& v = column.value;
    if (nInd == SQL_NULL_DATA) {
        v.SetNull();
        v.indicator = SQL_NULL_DATA;
        return true;
    }
    bool bOk = nRet == SQL_SUCCESS && std::string_view(szText).find_first_not_of(" \t") != std::string_view::npos;
    long long nValue = 0;
    double dValue = 0;
    if (bOk) {
        switch (v.type) {
            case SQL_C_SBIGINT: bOk = ReadWholeInt64(szText, nValue) && v.SetBigint(nValue) != 0; break;
            case SQL_C_DOUBLE:
                bOk = ReadWholeDouble(szText, dValue) && std::isfinite(dValue) && v.SetDouble(dValue) != 0;
                break;
            case SQL_C_FLOAT:
                bOk = ReadWholeDouble(szText, dValue) && std::isfinite(dValue) &&
                      std::fabs(dValue) <= std::numeric_limits<float>::max() &&
                      v.SetFloat(static_cast<float>(dValue)) != 0;
                break;
            case SQL_C_BIT:
                bOk = ReadWholeInt64(szText, nValue) && (nValue == 0 || nValue == 1) &&
                      v.SetBit(static_cast<int>(nValue)) != 0;
                break;
            case SQL_C_CHAR:
                if (v.IsDecimal()) {
                    std::string strPlain;
                    bOk = ReadExactDecimalText(szText, strPlain) && v.SetDecimal(strPlain.c_str()) != 0;
                } else {
                    bOk = v.SetText(szText) != 0;
                }
                break;
            default: bOk = v.ConvertFromText(szText) != 0; break;
        }
    }
    if (bOk) {
        v.indicator = static_cast<SQLLEN>(v.length);
        return true;
    }
    strError = GetErrorText(kErrInvalidValue, column.strColumn + ": '" + szText + "'");
    return false;
}

// A date, time, timestamp or UUID column read as its text: NULL stays NULL,
// a text that is no such value fails the row.
bool ReadDateText(SQLHSTMT hstmt, SQLUSMALLINT nColumn, _FLD_INFO& column, std::string& strError) {
    char szText[80] = {};
    SQLLEN nInd = 0;
    SQLRETURN nRet = SQLGetData(hstmt, nColumn, SQL_C_CHAR, szText, sizeof szText, &nInd);
    if (!SqlSucceeded(nRet)) {
        CheckSql(nRet, SQL_HANDLE_STMT, hstmt, strError);
        return false;
    }
    if (nInd == SQL_NULL_DATA) {
        column.value.SetNull();
        return true;
    }
    if (nRet == SQL_SUCCESS && column.value.ConvertFromText(szText)) return true;
    strError = GetErrorText(kErrInvalidValue, column.strColumn + ": '" + szText + "'");
    return false;
}

}  // namespace

bool ReadFetchedRow(const _CONNECT_INFO& info, SQLHSTMT hstmt, std::vector<_FLD_INFO>& arrColumns,
                    std::string& strError) {
    bool bOk = true;
    for (size_t i = 0; i < arrColumns.size(); ++i) {
        _FLD_INFO& c = arrColumns[i];
        CDataValue& v = c.value;
        const int nType = NormalizeSqlType(c.nType);
        if (IsReadWhole(nType)) {
            SQLRETURN nRet = GetLongData(hstmt, static_cast<SQLUSMALLINT>(i + 1), v, strError);
            if (!SqlSucceeded(nRet)) return false;
            if (bOk && !TextFromSource(info, c, strError)) bOk = false;
            continue;
        }
        if (IsUnbound(info, c)) {
            std::string strValueError;
            const bool bRead = IsNumberType(nType)
                                   ? ReadNumberText(hstmt, static_cast<SQLUSMALLINT>(i + 1), c, strValueError)
                                   : ReadDateText(hstmt, static_cast<SQLUSMALLINT>(i + 1), c, strValueError);
            if (!bRead && bOk) {
                strError = strValueError;
                bOk = false;
            }
            continue;
        }
        if (v.indicator == SQL_NULL_DATA) {
            v.SetNull();
            v.indicator = SQL_NULL_DATA;
            continue;
        }
        v.isNull = 0;
        // A MariaDB timestamp read in a zone other than this machine's
        // would arrive shifted.
        std::string strZone;
        if (bOk && ZoneRefusal(info, c, strZone)) {
            strError = GetErrorText(kErrInvalidValue, strZone);
            bOk = false;
        }
        // Every long column is still read (the cursor stays usable); the
        // first value that did not arrive whole fails the row.
        if (bOk && !CheckFetchedValue(c, strError)) bOk = false;
        if (bOk && !TextFromSource(info, c, strError)) bOk = false;
    }
    return bOk;
}

SQLRETURN ExecuteBound(SQLHSTMT hstmt, std::span<_FLD_INFO> arrParams, const std::string* pSql, std::string& strError) {
    const bool bAtExecution = std::any_of(arrParams.begin(), arrParams.end(), [](const _FLD_INFO& p) {
        return p.value.indicator == SQL_DATA_AT_EXEC || p.value.indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
    });
    const CRunningStatement running(hstmt, bAtExecution);
    std::string strText;
    if (pSql) {
        strText = *pSql;
        if (!StatementForDriver(hstmt, strText, strError)) return SQL_ERROR;
    }
    // One execution with the values sent at execution; a statement that
    // found the database locked runs again whole (values and all). A
    // failure of the program's own (a value it cannot send) is not tried
    // again: it ends the tries as a "success" and is returned below.
    bool bOwnFailure = false;
    auto execute = [&]() -> SQLRETURN {
        SQLRETURN nRet = pSql ? SQLExecDirect(hstmt, reinterpret_cast<SQLCHAR*>(strText.data()),
                                              static_cast<SQLINTEGER>(strText.size()))
                              : SQLExecute(hstmt);
        if (nRet != SQL_NEED_DATA) return nRet;
        const bool bConvert = StatementConverts(hstmt);
        std::deque<std::string> arrKept;
        for (;;) {
            SQLPOINTER pToken = nullptr;
            nRet = SQLParamData(hstmt, &pToken);
            if (nRet != SQL_NEED_DATA) return nRet;
            const intptr_t nIndex = reinterpret_cast<intptr_t>(pToken);
            if (nIndex < 0 || static_cast<size_t>(nIndex) >= arrParams.size()) {
                SQLCancel(hstmt);
                strError = GetErrorText(kErrBindParameter, std::to_string(nIndex));
                bOwnFailure = true;
                return SQL_SUCCESS;
            }
            const _FLD_INFO& param = arrParams[static_cast<size_t>(nIndex)];
            SQLRETURN nPut;
            if (bConvert && param.value.type == SQL_C_CHAR && !param.value.isNull && param.value.buffer &&
                !param.value.IsDecimal()) {
                // The text in the connection's set; a character the set
                // lacks fails the row by name. Some drivers read the data
                // only when the statement runs: it is kept until then.
                std::string& strValue = arrKept.emplace_back(static_cast<const char*>(param.value.buffer));
                std::string strWhy;
                if (!SqlForDriver(hstmt, strValue, strWhy)) {
                    SQLCancel(hstmt);
                    strError = GetErrorText(kErrInvalidValue, param.strColumn + ": " + strWhy);
                    bOwnFailure = true;
                    return SQL_SUCCESS;
                }
                nPut = SQLPutData(hstmt, strValue.data(), static_cast<SQLLEN>(strValue.size()));
            } else {
                nPut = PutLongData(hstmt, param.value);
            }
            if (!SqlSucceeded(nPut)) {
                CheckSql(nPut, SQL_HANDLE_STMT, hstmt, strError);
                // A statement left waiting for data refuses every later
                // call on its handle.
                SQLCancel(hstmt);
                bOwnFailure = true;
                return SQL_SUCCESS;
            }
        }
    };
    const SQLRETURN nRet = RetryWhileLocked(SQL_HANDLE_STMT, hstmt, execute);
    if (bOwnFailure) return SQL_ERROR;
    if (!SqlSucceeded(nRet) && nRet != SQL_NO_DATA) {
        CheckSql(nRet, SQL_HANDLE_STMT, hstmt, strError);
        return SQL_ERROR;
    }
    return nRet;
}

SQLRETURN FetchRow(const _CONNECT_INFO& info, CStmtHandle& hStmt, std::vector<_FLD_INFO>& arrColumns,
                   std::string& strError) {
    // A column value written between two fetches (a row put back, a text
    // that grew) may have moved: the driver must write where it now lies.
    if (!hStmt.BoundColumns().empty() && !SameColumnBindings(info, arrColumns, hStmt.BoundColumns()) &&
        !BindColumns(info, hStmt.Get(), arrColumns, strError, &hStmt.BoundColumns())) {
        SetError(strError, kErrBindColumns);
        return SQL_ERROR;
    }
    SQLRETURN nRet;
    {
        const CRunningStatement running(hStmt.Get());
        nRet = SQLFetch(hStmt.Get());
    }
    if (nRet == SQL_NO_DATA) {
        strError.clear();
        return SQL_NO_DATA;
    }
    if (!SqlSucceeded(nRet)) {
        CheckSql(nRet, SQL_HANDLE_STMT, hStmt.Get(), strError);
        return SQL_ERROR;
    }
    if (nRet == SQL_SUCCESS_WITH_INFO) GetDiagnosticText(hStmt.Get(), strError);
    if (!ReadFetchedRow(info, hStmt.Get(), arrColumns, strError)) return SQL_ERROR;
    return nRet;
}

bool PrepareStatement(SQLHSTMT hstmt, std::string_view strSql, std::string& strError) {
    std::string strText(strSql);
    if (!StatementForDriver(hstmt, strText, strError)) return false;
    return CheckSql(
        SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(strText.data()), static_cast<SQLINTEGER>(strText.size())),
        SQL_HANDLE_STMT, hstmt, strError);
}

}  // namespace koldar
