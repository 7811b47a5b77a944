// CDataValue: storage, copies, text form, equality and emptying.
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "values/data_value.h"

namespace koldar {
namespace {

// The storage `buffer` must point at for each C type.
const void* ExpectedStorage(const CDataValue& v) {
    // Text and binary values point buffer at separately allocated storage, and every other type
    // points it at one of the value's own fields. A copy or move must therefore retarget buffer to
    // its own field, which the tests check through this helper. Untyped values give nullptr.
    switch (v.type) {
        case SQL_C_CHAR:
        case SQL_C_BINARY: return v.GetBuffer();
        case SQL_C_FLOAT: return &v.floatValue;
        case SQL_C_DOUBLE: return &v.doubleValue;
        case SQL_C_DATE: return &v.date;
        case SQL_C_TIME: return &v.time;
        case SQL_C_TIMESTAMP: return &v.timestamp;
        case SQL_C_UTINYINT: return &v.byteValue;
        case SQL_C_SLONG: return &v.longValue;
        case SQL_C_SBIGINT: return &v.bigintValue;
        case SQL_C_SSHORT: return &v.shortValue;
        case SQL_C_BIT: return &v.bitValue;
        case SQL_C_GUID: return &v.guidValue;
        default: return nullptr;
    }
}

TEST(DataValue, PrepareForSqlTypeChoosesCTypeAndStorage) {
    // Each row has the SQL type and size going in, and the expected C type, byte length and long
    // flag coming out.
    struct Row {
        int nSqlType, nSize;
        int nCType;
        unsigned nLength;
        int bLong;
    };
    // Traced sizes: CHAR 10 takes 11 bytes, the text plus its terminating zero, while BINARY 8
    // takes exactly 8. The long types start at length 1 whatever size is asked. NUMERIC and
    // DECIMAL of up to 15 digits are held as doubles, and 16 digits as text. All four integer
    // types share a 64-bit slot, and the date, time and timestamp lengths are the sizes of the
    // ODBC structs.
    const Row rows[] = {
        {SQL_CHAR, 10, SQL_C_CHAR, 11, 0},
        {SQL_VARCHAR, 40, SQL_C_CHAR, 41, 0},
        {SQL_LONGVARCHAR, 999, SQL_C_CHAR, 1, 1},
        {SQL_BINARY, 8, SQL_C_BINARY, 8, 0},
        {SQL_VARBINARY, 3, SQL_C_BINARY, 3, 0},
        {SQL_LONGVARBINARY, 9, SQL_C_BINARY, 1, 1},
        {SQL_NUMERIC, 10, SQL_C_DOUBLE, 8, 0},
        {SQL_DECIMAL, 15, SQL_C_DOUBLE, 8, 0},
        {SQL_NUMERIC, 16, SQL_C_CHAR, 20, 0},
        {SQL_FLOAT, 0, SQL_C_DOUBLE, 8, 0},
        {SQL_DOUBLE, 0, SQL_C_DOUBLE, 8, 0},
        {SQL_REAL, 0, SQL_C_FLOAT, 4, 0},
        {SQL_INTEGER, 0, SQL_C_SBIGINT, 8, 0},
        {SQL_BIGINT, 0, SQL_C_SBIGINT, 8, 0},
        {SQL_SMALLINT, 0, SQL_C_SBIGINT, 8, 0},
        {SQL_TINYINT, 0, SQL_C_SBIGINT, 8, 0},
        {SQL_BIT, 0, SQL_C_BIT, 4, 0},
        {SQL_DATE, 0, SQL_C_DATE, 6, 0},
        {SQL_TYPE_DATE, 0, SQL_C_DATE, 6, 0},
        {SQL_TIME, 0, SQL_C_TIME, 6, 0},
        {SQL_TYPE_TIME, 0, SQL_C_TIME, 6, 0},
        {SQL_TIMESTAMP, 0, SQL_C_TIMESTAMP, 16, 0},
        {SQL_TYPE_TIMESTAMP, 0, SQL_C_TIMESTAMP, 16, 0},
    };
    for (const Row& r : rows) {
        CDataValue v;
        void* p = v.PrepareForSqlType(r.nSqlType, r.nSize, true);
        EXPECT_EQ(v.type, r.nCType) << r.nSqlType;
        EXPECT_EQ(v.length, r.nLength) << r.nSqlType;
        EXPECT_EQ(v.isLong, r.bLong) << r.nSqlType;
        // The returned pointer is buffer itself, and buffer must be the storage ExpectedStorage
        // names for the chosen type.
        EXPECT_EQ(p, v.buffer);
        EXPECT_EQ(v.buffer, ExpectedStorage(v)) << r.nSqlType;
        // A second call without re-allocation hands out the same storage.
        EXPECT_EQ(v.PrepareForSqlType(r.nSqlType, r.nSize, false), p) << r.nSqlType;
    }
    // A new buffer is zero-filled.
    CDataValue text;
    text.PrepareForSqlType(SQL_CHAR, 5, true);
    // CHAR 5 has 6 bytes, and all six, terminator included, start as zero.
    EXPECT_EQ(std::string(text.GetText(), 6), std::string(6, '\0'));
    // A type outside the catalogue leaves the value alone.
    EXPECT_EQ(text.PrepareForSqlType(-150, 36, true), text.buffer);
    EXPECT_EQ(text.type, SQL_C_CHAR);
    // Without re-allocation a value of another type has no storage to give.
    EXPECT_EQ(text.PrepareForSqlType(SQL_INTEGER, 0, false), nullptr);
    // An unknown C type leaves the value empty.
    CDataValue v;
    // Allocate with a C type it does not know returns nullptr and leaves the value untyped.
    EXPECT_EQ(v.Allocate(12345, 4), nullptr);
    EXPECT_EQ(v.type, 0);
}

TEST(DataValue, CopiesAndMovesPointAtTheirOwnStorage) {
    std::vector<CDataValue> values(1);
    values[0].SetLong(42);
    CDataValue text;
    text.SetText("abc");
    CDataValue stamp;
    stamp.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 14, 7, 9, 0});
    values.push_back(text);
    values.push_back(stamp);
    // Appending 100 copies makes the vector reallocate several times, so each element is moved
    // more than once and must still point at its own storage.
    for (int i = 0; i < 100; ++i) values.emplace_back(values[static_cast<size_t>(i % 3)]);  // grows and moves
    for (const CDataValue& v : values) {
        EXPECT_EQ(v.buffer, ExpectedStorage(v));
        // No element shares storage with the values it was copied from.
        EXPECT_NE(v.buffer, text.buffer);
        EXPECT_NE(v.buffer, stamp.buffer);
    }
    // i % 3 cycles over the long, the text and the timestamp, so element 3 + i copies element i %
    // 3: element 99 (i = 96) is the long, 100 the text and 101 the timestamp.
    EXPECT_EQ(values[99].ToText(), values[0].ToText());
    EXPECT_EQ(values[100].ToText(), "abc");
    EXPECT_EQ(values[101].ToText(), "05.03.2011 14:07");

    CDataValue moved(std::move(values[1]));
    EXPECT_EQ(moved.buffer, ExpectedStorage(moved));
    EXPECT_EQ(moved.ToText(), "abc");
    // A move leaves its source untyped with no buffer.
    EXPECT_EQ(values[1].type, 0);
    EXPECT_EQ(values[1].buffer, nullptr);

    CDataValue assigned;
    assigned.SetDouble(1);
    assigned = values[0];
    // Assigning a long over a double retargets buffer from doubleValue to the receiver's own
    // longValue.
    EXPECT_EQ(assigned.buffer, &assigned.longValue);
    // A copy is independent of its original.
    CDataValue original;
    original.SetText("one");
    CDataValue copy(original);
    original.StoreText("two");
    EXPECT_EQ(copy.ToText(), "one");
}

TEST(DataValue, ToTextForms) {
    struct Row {
        const char* szName;
        CDataValue v;
        std::string strText;
    };
    std::vector<Row> rows;
    // Each row is built, set and then moved into the vector, so these checks also rely on a moved
    // value keeping its own storage.
    auto add = [&](const char* name, auto set, std::string text) {
        Row r{name, CDataValue(), std::move(text)};
        set(r.v);
        rows.push_back(std::move(r));
    };
    add(
        "fresh", [](CDataValue&) {}, "");
    add(
        "float 2.5", [](CDataValue& v) { v.SetFloat(2.5f); }, "2.5");
    add(
        "double 100", [](CDataValue& v) { v.SetDouble(100.0); }, "100");
    // ToText shows a double to at most six decimals, so 1e-7 reads "0" and 1.23456789 reads
    // "1.234568", while Convert into a text receiver keeps every digit.
    add(
        "double 1e-7", [](CDataValue& v) { v.SetDouble(0.0000001); }, "0");
    add(
        "double -0.5", [](CDataValue& v) { v.SetDouble(-0.5); }, "-0.5");
    add(
        "double rounds to six", [](CDataValue& v) { v.SetDouble(1.23456789); }, "1.234568");
    add(
        "date",
        [](CDataValue& v) {
            v.SetDate(DATE_STRUCT{2011, 3, 5});
        },
        "05.03.2011");
    // A date with year 0 or month 0 is invalid and shows as empty text, not as a formatted date.
    add(
        "date year 0",
        [](CDataValue& v) {
            v.SetDate(DATE_STRUCT{0, 3, 5});
        },
        "");
    add(
        "date invalid",
        [](CDataValue& v) {
            v.SetDate(DATE_STRUCT{2011, 0, 5});
        },
        "");
    // A time shows hours and minutes only; the 59 seconds are dropped, not rounded.
    add(
        "time",
        [](CDataValue& v) {
            v.SetTime(TIME_STRUCT{9, 5, 59});
        },
        "09:05");
    add(
        "time invalid",
        [](CDataValue& v) {
            v.SetTime(TIME_STRUCT{9, 60, 0});
        },
        "");
    add(
        "stamp",
        [](CDataValue& v) {
            v.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 14, 7, 9, 5});
        },
        "05.03.2011 14:07");
    // A value-initialised TIMESTAMP_STRUCT has year 0, so it shows as empty.
    add(
        "stamp year 0", [](CDataValue& v) { v.SetTimestamp(TIMESTAMP_STRUCT{}); }, "");
    // A byte shows as its raw character, not as its number.
    add(
        "byte", [](CDataValue& v) { v.SetByte(static_cast<char>(200)); }, std::string(1, '\xC8'));
    add(
        "long", [](CDataValue& v) { v.SetLong(-2147483647 - 1); }, "-2147483648");
    add(
        "short", [](CDataValue& v) { v.SetShort(-32768); }, "-32768");
    // Any non-zero bit shows as "1".
    add(
        "bit 5", [](CDataValue& v) { v.SetBit(5); }, "1");
    add(
        "bit 0", [](CDataValue& v) { v.SetBit(0); }, "0");
    // Binary shows as "0x" followed by two lower-case hex digits per byte.
    add(
        "binary", [](CDataValue& v) { v.SetBinary("\x01\xAB\xFF", 3); }, "0x01abff");
    add(
        "text", [](CDataValue& v) { v.SetText("Текст"); }, "Текст");
    for (const Row& r : rows) EXPECT_EQ(r.v.ToText(), r.strText) << r.szName;
}

TEST(DataValue, EqualityRules) {
    // make builds a value with the given setter and returns it by value, so each row's values are
    // moved into place.
    auto make = [](auto set) {
        CDataValue v;
        set(v);
        return v;
    };
    struct Row {
        const char* szName;
        CDataValue a, b;
        bool bEqual;
    };
    const double nan = std::nan("");
    // The rows fix these rules. Untyped values are never equal, not even to each other. Values
    // must share a C type, so long 1 and short 1 differ. Text compares by content, case and
    // trailing blanks, not by buffer size. -0 equals 0, and NaN equals nothing. Two NULLs are
    // equal whatever they held, but a NULL never equals 0 or empty text. Timestamps compare down
    // to the fraction.
    const Row rows[] = {
        {"fresh values", CDataValue(), CDataValue(), false},
        {"same text", make([](CDataValue& v) { v.SetText("ab"); }), make([](CDataValue& v) { v.SetText("ab"); }), true},
        {"text case", make([](CDataValue& v) { v.SetText("ab"); }), make([](CDataValue& v) { v.SetText("AB"); }),
         false},
        {"trailing blank", make([](CDataValue& v) { v.SetText("ab"); }), make([](CDataValue& v) { v.SetText("ab "); }),
         false},
        {"text in buffers of other size",
         make([](CDataValue& v) { v.PrepareForSqlType(SQL_CHAR, 10, true), v.StoreText("ab"); }),
         make([](CDataValue& v) { v.SetText("ab"); }), true},
        {"long 1 vs short 1", make([](CDataValue& v) { v.SetLong(1); }), make([](CDataValue& v) { v.SetShort(1); }),
         false},
        {"long", make([](CDataValue& v) { v.SetLong(7); }), make([](CDataValue& v) { v.SetLong(7); }), true},
        {"double", make([](CDataValue& v) { v.SetDouble(0.1); }), make([](CDataValue& v) { v.SetDouble(0.1); }), true},
        {"double -0 and 0", make([](CDataValue& v) { v.SetDouble(-0.0); }),
         make([](CDataValue& v) { v.SetDouble(0.0); }), true},
        {"NaN", make([&](CDataValue& v) { v.SetDouble(nan); }), make([&](CDataValue& v) { v.SetDouble(nan); }), false},
        {"stamp fraction counts", make([](CDataValue& v) {
             v.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 1, 2, 3, 1});
         }),
         make([](CDataValue& v) {
             v.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 1, 2, 3, 2});
         }),
         false},
        {"NULL equals NULL", make([](CDataValue& v) { v.SetLong(5), v.SetNull(); }),
         make([](CDataValue& v) { v.SetLong(7), v.SetNull(); }), true},
        {"NULL is not 0", make([](CDataValue& v) { v.SetLong(0), v.SetNull(); }),
         make([](CDataValue& v) { v.SetLong(0); }), false},
        {"NULL text is not empty text", make([](CDataValue& v) { v.SetText(""), v.SetNull(); }),
         make([](CDataValue& v) { v.SetText(""); }), false},
        {"stamp second counts", make([](CDataValue& v) {
             v.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 1, 2, 3, 0});
         }),
         make([](CDataValue& v) {
             v.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 1, 2, 4, 0});
         }),
         false},
        {"time", make([](CDataValue& v) {
             v.SetTime(TIME_STRUCT{1, 2, 3});
         }),
         make([](CDataValue& v) {
             v.SetTime(TIME_STRUCT{1, 2, 3});
         }),
         true},
        {"date", make([](CDataValue& v) {
             v.SetDate(DATE_STRUCT{2011, 3, 5});
         }),
         make([](CDataValue& v) {
             v.SetDate(DATE_STRUCT{2011, 3, 6});
         }),
         false},
        {"equal binaries", make([](CDataValue& v) { v.SetBinary("a\0b", 3); }),
         make([](CDataValue& v) { v.SetBinary("a\0b", 3); }), true},
        {"binaries of other bytes", make([](CDataValue& v) { v.SetBinary("a\0b", 3); }),
         make([](CDataValue& v) { v.SetBinary("a\0c", 3); }), false},
        {"binary and its prefix", make([](CDataValue& v) { v.SetBinary("ab", 2); }),
         make([](CDataValue& v) { v.SetBinary("a", 1); }), false},
        {"empty binaries", make([](CDataValue& v) { v.SetBinary("", 0); }),
         make([](CDataValue& v) { v.SetBinary("", 0); }), true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.a.IsEqual(r.b), r.bEqual) << r.szName;
        // Differs must be the exact negation of IsEqual for every row.
        EXPECT_EQ(r.a.Differs(r.b), !r.bEqual) << r.szName;
        // The same identity bytes mean equal values (the converse need not
        // hold: -0 and 0 are equal with other bytes); NaN has none.
        std::string strA, strB;
        // AppendIdentity writes bytes that identify the value and returns false when it cannot.
        const bool bA = r.a.AppendIdentity(strA), bB = r.b.AppendIdentity(strB);
        if (bA && bB && strA == strB) {
            EXPECT_TRUE(r.a.IsEqual(r.b)) << r.szName;
        }
        const std::string strName = r.szName;
        if (strName == "NaN") {
            EXPECT_FALSE(bA || bB) << r.szName;
        }
        // These rows must give equal identity bytes: equal text in buffers of different size, two
        // NULLs that held different numbers, and equal binaries, empty ones included.
        if (strName == "text in buffers of other size" || strName == "NULL equals NULL" || strName == "long" ||
            strName == "time" || strName == "equal binaries" || strName == "empty binaries") {
            EXPECT_EQ(strA, strB) << r.szName;
        }
        if (strName == "binaries of other bytes" || strName == "binary and its prefix") {
            // Binaries that differ in one byte or in length give different identity bytes.
            EXPECT_NE(strA, strB) << r.szName;
        }
    }
}

TEST(DataValue, StoreTextNeverCutsAndGrowsLong) {
    CDataValue fixed;
    fixed.PrepareForSqlType(SQL_CHAR, 3, true);
    fixed.SetText("ab");
    // The CHAR 3 buffer holds 4 bytes, and a shorter text keeps that size.
    EXPECT_EQ(fixed.length, 4u);
    fixed.SetText("abcdef");  // a longer text grows the buffer
    EXPECT_EQ(fixed.ToText(), "abcdef");
    // Growing fits the buffer to the text: six characters and a terminator make 7.
    EXPECT_EQ(fixed.length, 7u);
    fixed.SetText("x");  // the rest of the buffer is zeroed
    EXPECT_EQ(std::string(fixed.GetText(), 4), std::string("x\0\0\0", 4));
    fixed.SetText("abc");
    EXPECT_EQ(fixed.ToText(), "abc");

    CDataValue memo;
    memo.PrepareForSqlType(SQL_LONGVARCHAR, 0, true);
    memo.SetText("abcdef");
    EXPECT_EQ(memo.ToText(), "abcdef");
    // A long text's length follows the text both ways, 7 for six characters and then 3 for two,
    // where a fixed buffer only grows.
    EXPECT_EQ(memo.length, 7u);
    memo.SetText("xy");
    EXPECT_EQ(memo.ToText(), "xy");
    EXPECT_EQ(memo.length, 3u);
    // Storing a value's own text into itself is safe.
    memo.SetText(memo.GetText());
    EXPECT_EQ(memo.ToText(), "xy");
}

TEST(DataValue, CopyTakesTheSourceType) {
    CDataValue smallint, empty;
    smallint.PrepareForSqlType(SQL_SMALLINT, 0, true);
    smallint.ConvertFromText("-12");
    // Copy into an untyped value takes the source's C type: a value prepared as SMALLINT is a
    // 64-bit one, so the copy is SQL_C_SBIGINT, with buffer at its own bigintValue.
    EXPECT_EQ(empty.Copy(smallint), 1);
    EXPECT_EQ(empty.type, SQL_C_SBIGINT);
    EXPECT_TRUE(empty.IsEqual(smallint));
    EXPECT_EQ(empty.buffer, &empty.bigintValue);
    CDataValue shortValue, copy;
    shortValue.SetShort(-12);
    EXPECT_EQ(copy.Copy(shortValue), 1);
    // A value set by SetShort keeps its short type through Copy.
    EXPECT_EQ(copy.type, SQL_C_SSHORT);
    EXPECT_EQ(copy.buffer, &copy.shortValue);

    CDataValue receiver;
    receiver.SetText("abc");
    CDataValue bin;
    bin.SetBinary("\x01\x02\x03\x04\x05", 5);
    // Copy replaces the text receiver's type with binary and takes all five bytes.
    EXPECT_EQ(receiver.Copy(bin), 1);
    EXPECT_EQ(receiver.type, SQL_C_BINARY);
    EXPECT_EQ(receiver.ToText(), "0x0102030405");

    // Restoring a saved long binary value brings back all of it.
    CDataValue blob;
    blob.PrepareForSqlType(SQL_LONGVARBINARY, 0, true);
    blob.ConvertFromBinary("\x01\x02\x03\x04\x05", 5);
    CDataValue saved(blob);
    blob.Clear();
    // Clear empties the long binary, and Copy from the saved value brings all five bytes back.
    EXPECT_EQ(blob.Copy(saved), 1);
    EXPECT_EQ(blob.ToText(), "0x0102030405");

    CDataValue none;
    // Copying from an untyped value returns 0, and the receiver keeps its type.
    EXPECT_EQ(receiver.Copy(none), 0);
    EXPECT_EQ(receiver.type, SQL_C_BINARY);
}

TEST(DataValue, ClearAndSetDefault) {
    CDataValue date, time, stamp, text, memo, blob, number;
    date.PrepareForSqlType(SQL_DATE, 0, true);
    time.PrepareForSqlType(SQL_TIME, 0, true);
    stamp.PrepareForSqlType(SQL_TIMESTAMP, 0, true);
    text.PrepareForSqlType(SQL_VARCHAR, 5, true);
    memo.PrepareForSqlType(SQL_LONGVARCHAR, 0, true);
    blob.PrepareForSqlType(SQL_VARBINARY, 3, true);
    number.PrepareForSqlType(SQL_DOUBLE, 0, true);
    date.ConvertFromText("05.03.2011");
    time.ConvertFromText("14:07:09");
    stamp.ConvertFromText("05.03.2011 14:07:09");
    text.SetText("abc");
    memo.SetText("long text");
    blob.ConvertFromText("abc");
    number.SetDouble(3.5);
    for (CDataValue* v : {&date, &time, &stamp, &text, &memo, &blob, &number}) EXPECT_EQ(v->Clear(), 1);
    // Clear gives dates and timestamps the day 01.01.1970 at midnight, not year 0, which would
    // show as empty text.
    EXPECT_EQ(date.ToText(), "01.01.1970");
    // The parts are unsigned, so a zero sum means all three are zero.
    EXPECT_EQ(time.time.hour + time.time.minute + time.time.second, 0);
    EXPECT_EQ(stamp.ToText(), "01.01.1970 00:00");
    // A fixed text is zero-filled over all six bytes and keeps its size, while the long text's
    // length drops to 0.
    EXPECT_EQ(std::string(text.GetText(), 6), std::string(6, '\0'));
    EXPECT_EQ(memo.length, 0u);
    EXPECT_EQ(memo.ToText(), "");
    EXPECT_EQ(blob.ToText(), "0x");  // no bytes at all
    EXPECT_EQ(number.ToText(), "0");

    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX thread-safe form; SetDefault is compared against the local calendar
    // date, not UTC.
    localtime_r(&now, &local);
    date.SetDefault();
    stamp.SetDefault();
    EXPECT_EQ(date.date.year, local.tm_year + 1900);
    EXPECT_EQ(date.date.month, local.tm_mon + 1);
    EXPECT_EQ(date.date.day, local.tm_mday);
    EXPECT_EQ(stamp.timestamp.year, local.tm_year + 1900);
    EXPECT_EQ(stamp.timestamp.fraction, 0u);
    memo.SetText("abc");
    memo.SetDefault();  // no re-allocation: the buffer keeps its size
    EXPECT_EQ(memo.length, 4u);
    EXPECT_EQ(memo.ToText(), "");
    CDataValue none;
    // An untyped value has no default to take: the call still returns 1, and the value stays
    // untyped.
    EXPECT_EQ(none.SetDefault(), 1);
    EXPECT_EQ(none.type, 0);
}

TEST(DataValue, TypedReads) {
    CDataValue v;
    v.SetByte(static_cast<char>(200));
    // Typed reads convert the stored number: byte 200 reads as signed, 200 - 256 = -56.
    EXPECT_EQ(v.AsInt(), -56);
    EXPECT_EQ(v.AsDouble(), -56.0);
    v.SetDouble(-2.9);
    // A double is truncated toward zero: -2.9 reads as -2.
    EXPECT_EQ(v.AsInt(), -2);
    EXPECT_EQ(v.AsShort(), -2);
    v.SetLong(65601);
    // AsShort and AsChar both give 65, the low 16 and low 8 bits of 65601 = 65536 + 65.
    EXPECT_EQ(v.AsShort(), 65);
    EXPECT_EQ(v.AsChar(), 65);
    v.SetText("12");
    // Typed reads do not parse text: "12" reads as 0, though GetText gives its characters.
    EXPECT_EQ(v.AsInt(), 0);
    EXPECT_EQ(v.AsDouble(), 0.0);
    EXPECT_STREQ(v.GetText(), "12");
    v.SetDate(DATE_STRUCT{2011, 3, 5});
    // GetText gives nullptr for a value that is not text.
    EXPECT_EQ(v.GetText(), nullptr);
    EXPECT_EQ(v.AsInt(), 0);
    EXPECT_EQ(v.GetDate().day, 5);
    TIME_STRUCT def{1, 2, 3};
    EXPECT_EQ(v.GetTime(def).second, 3);  // type differs: the caller's struct
}

// A UUID is a value of its own: its text in either case (or in braces) reads
// as the same value, shows in lower case, converts into texts only, and
// compares by its sixteen bytes.
TEST(DataValue, UuidReadsComparesAndShowsAsItsText) {
    CDataValue u;
    ASSERT_NE(u.PrepareForSqlType(SQL_GUID, 0, true), nullptr);
    EXPECT_EQ(u.type, SQL_C_GUID);
    EXPECT_EQ(u.buffer, ExpectedStorage(u));
    // The canonical form is lower case with hyphens and no braces; the inputs below differ from it
    // only in case or braces.
    const char* szCanonical = "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11";
    for (const char* szText : {"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11",
                               "{a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11}"}) {
        SCOPED_TRACE(szText);
        CDataValue v;
        v.PrepareForSqlType(SQL_GUID, 0, true);
        ASSERT_TRUE(v.ConvertFromText(szText));
        EXPECT_EQ(v.ToText(), szCanonical);
        // Data1 holds the first eight hex digits as one number and Data4[7] the last byte, so the
        // text is read field by field.
        EXPECT_EQ(v.GetGuid().Data1, 0xa0eebc99u);
        EXPECT_EQ(v.GetGuid().Data4[7], 0x11);
        // u takes its value once, from the first text; every later text must then equal it.
        if (u.ToText() != szCanonical) {
            ASSERT_TRUE(u.Copy(v));
        }
        EXPECT_TRUE(v.IsEqual(u));
        std::string a, b;
        // Equal UUIDs give equal identity bytes whichever text they were read from.
        ASSERT_TRUE(v.AppendIdentity(a) && u.AppendIdentity(b));
        EXPECT_EQ(a, b);
    }
    // Texts that are no UUID leave the value as it was.
    for (const char* szText : {"", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a1", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a111",
                               "a0eebc999c0b-4ef8-bb6d-6bb9bd380a11-", "g0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11",
                               "{a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", " a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"}) {
        SCOPED_TRACE(szText);
        EXPECT_FALSE(u.ConvertFromText(szText));
        EXPECT_EQ(u.ToText(), szCanonical);
    }
    // Into a text: the lower-case form; into a number, a date or bytes: no conversion.
    CDataValue text;
    text.PrepareForSqlType(SQL_VARCHAR, 36, true);
    ASSERT_TRUE(text.Convert(u));
    EXPECT_STREQ(text.GetText(), szCanonical);
    // A UUID converts into no number, date or binary receiver, even one of 16 bytes.
    for (int nType : {SQL_INTEGER, SQL_DOUBLE, SQL_TYPE_DATE, SQL_VARBINARY}) {
        CDataValue other;
        other.PrepareForSqlType(nType, 16, true);
        EXPECT_FALSE(other.Convert(u)) << nType;
    }
    // A different UUID differs; NULL and Clear give the nil UUID's storage.
    CDataValue w;
    w.PrepareForSqlType(SQL_GUID, 0, true);
    ASSERT_TRUE(w.ConvertFromText("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12"));
    EXPECT_TRUE(w.Differs(u));
    w.SetNull();
    // A NULL UUID differs from a set one and shows as empty text.
    EXPECT_TRUE(w.Differs(u));
    EXPECT_EQ(w.ToText(), "");
    w.Clear();
    // Clear leaves the nil UUID, all zeros, as a real value that shows its text.
    EXPECT_EQ(w.ToText(), "00000000-0000-0000-0000-000000000000");
}

}  // namespace
}  // namespace koldar
