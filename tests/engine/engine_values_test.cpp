// Values the engine writes: counters, literals, parameters, value functions,
// destination references in row commands and the code-page conversion.
#include <ctime>

#include "engine_fixture.h"

namespace koldar {
namespace {

class EngineValuesTest : public EngineTest {
protected:
    void MakePrices() {
        dst.Exec("create table prices (code integer not null, line_no integer, name varchar(20), cur varchar(3))");
        dst.Exec("create unique index prices_pk on prices (code)");
    }
    _KOLDAR_INFO PriceJob(const std::string& columns) {
        _KOLDAR_INFO job = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, columns);
        job.strTable = "prices";
        return job;
    }
};

// A counter counts on from the table's maximum when a row is inserted, and
// an update leaves it as it is; a "^" literal is written on both.
TEST_P(EngineValuesTest, CounterCountsOnInsertAndKeepsItsValueOnUpdate) {
    MakePrices();
    dst.Exec("insert into prices values (9, 41, 'other', 'EUR')");
    auto job = PriceJob("K:code=$id;line_no=+1;name=$name;cur=^RUB");
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select code, line_no, name, cur from prices order by code"),
              (Rows{"1|42|apple|RUB", "2|43|pear|RUB", "3|44|plum|RUB", "9|41|other|EUR"}));

    src.Exec("update goods set name = 'apricot' where id = 1");
    dst.Exec("update prices set cur = 'USD' where code = 2");
    auto again = PriceJob("K:code=$id;line_no=+1;name=$name;cur=^RUB");
    ASSERT_TRUE(Run(again, err)) << err;
    EXPECT_EQ(dst.Rows("select code, line_no, name, cur from prices order by code"),
              (Rows{"1|42|apricot|RUB", "2|43|pear|RUB", "3|44|plum|RUB", "9|41|other|EUR"}));
    EXPECT_EQ(nErrors, 0);
    EXPECT_EQ(nWarnings, 0);
}

// A counter on an empty table starts from its step.
TEST_P(EngineValuesTest, CounterOnEmptyTableStartsAtItsStep) {
    MakePrices();
    auto job = PriceJob("K:code=$id;line_no=+10;name=$name;cur=^RUB");
    job.nProcess = PROCESS_ADD;
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select line_no from prices order by code"), (Rows{"10", "20", "30"}));
}

// "+" on a date, time or timestamp field without a number is the current
// date and time of the row's insert; on a number field it counts.
TEST_P(EngineValuesTest, PlusOnADateFieldIsTheCurrentDateAndTime) {
    dst.Exec("create table stamps (code integer not null, n integer, d date, stamp timestamp)");
    dst.Exec("create unique index stamps_pk on stamps (code)");
    auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS, "K:code=$id;n=+1;d=+;stamp(TS)=+");
    job.strTable = "stamps";
    std::string err;
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(nErrors, 0);
    EXPECT_EQ(dst.Rows("select code, n from stamps order by code"), (Rows{"1|1", "2|2", "3|3"}));
    // Today's date (or the next day's, should the run cross midnight).
    char szToday[16];
    std::tm local{};
    localtime_r(&before, &local);
    std::strftime(szToday, sizeof szToday, "%Y-%m-%d", &local);
    for (const std::string& row : dst.Rows("select d, stamp from stamps order by code")) {
        EXPECT_EQ(row.substr(0, 10), szToday) << row;
        EXPECT_EQ(row.substr(11, 10), szToday) << row;
    }
}

// A parameter whose value does not convert into its column's type ends the
// job once, before any row: no row is written and no row counts a warning
// or an error of its own (the run driver counts the job's failure).
TEST_P(EngineValuesTest, ParameterThatDoesNotConvertEndsTheJobOnce) {
    dst.Exec("create table days (id integer not null, d date, shop integer)");
    dst.Exec("create unique index days_pk on days (id)");
    dst.Exec("insert into days (id, shop) values (1, 5)");
    AddParameter("day", SQL_TYPE_DATE, "xx");
    AddParameter("shop", SQL_INTEGER, "12");
    auto job = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, "K:id=$id;d=:day;shop=:shop");
    job.strTable = "days";
    std::string err;
    EXPECT_FALSE(Run(job, err));
    EXPECT_NE(err.find("Ошибка конвертации значения параметра:\nday"), std::string::npos) << err;
    EXPECT_EQ(nErrors, 0);
    EXPECT_EQ(nWarnings, 0);
    EXPECT_EQ(dst.Rows("select id, shop from days order by id"), (Rows{"1|5"}));

    params[0].strValue = "05.03.2012";
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select id, shop from days order by id"), (Rows{"1|12", "2|12", "3|12"}));
}

// In the OnInsert command of a new row, "#" references name the values of
// the row just written, not those of a destination row read before.
TEST_P(EngineValuesTest, InsertCommandSeesTheRowJustWritten) {
    MakeDest();
    dst.MakeLog();
    dst.Exec("insert into goods values (1, 'apple', 99)");  // read and updated first
    auto job = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, "K:id=$id;name=$name;qty=$qty");
    job.strTabCommands =
        "OnInsert(insert into log (ev, id) values (#name, #id))\r\n"
        "OnUpdate(insert into log (ev, id) values (#name, #qty))";
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    // OnUpdate sees the destination row as it was read (qty 99).
    EXPECT_EQ(dst.Rows("select ev, id from log order by n"), (Rows{"apple|99", "pear|2", "plum|3"}));
}

// SQL value functions run their query on the destination; the result is
// converted into the column; no row gives the text of the empty value.
TEST_P(EngineValuesTest, ValueFunctionsQueryTheDestination) {
    dst.Exec("create table stock (g integer, qty integer)");
    dst.Exec("insert into stock values (1, 5)");
    dst.Exec("insert into stock values (1, 7)");
    dst.Exec("insert into stock values (2, 100)");
    dst.Exec(
        "create table facts (id integer not null, total integer, top integer, cnt integer, low integer, "
        "one integer, missing varchar(10))");
    dst.Exec("create unique index facts_pk on facts (id)");
    auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS,
                   "K:id=$id;total=%SQLSumVal(qty, stock, g=1);top=%SQLMaxVal(qty, stock);"
                   "cnt=%SQLCount(stock, g=1);low=%SQLMinVal(qty,stock,g=2);one=%SQLGetVal(count(*), stock, qty>6);"
                   "missing=%SQLGetVal(g, stock, g=42)");
    job.strTable = "facts";
    job.strSource = "select id from goods where id = 1";
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    // A function that finds no row gives NULL, not a made-up 0.
    EXPECT_EQ(dst.Rows("select id, total, top, cnt, low, one, missing from facts"), (Rows{"1|12|100|2|100|2|NULL"}));
    EXPECT_EQ(nErrors, 0);
}

// A function column is compared like any other: an unchanged one costs no
// update and no warning, and the columns after it are still compared.
TEST_P(EngineValuesTest, FunctionColumnIsComparedByItsValue) {
    dst.Exec("create table stock (g integer, qty integer)");
    dst.Exec("insert into stock values (1, 5)");
    dst.Exec("create table facts (id integer not null, total integer, name varchar(20))");
    dst.Exec("create unique index facts_pk on facts (id)");
    dst.Exec("insert into facts values (1, 5, 'old')");   // name differs
    dst.Exec("insert into facts values (2, 5, 'pear')");  // equal
    dst.Exec("insert into facts values (3, 4, 'plum')");  // total differs
    dst.MakeLog();
    auto job = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, "K:id=$id;total=%SQLSumVal(qty, stock);name=$name");
    job.strTable = "facts";
    job.strTabCommands = "OnUpdate(insert into log (ev, id) values ('upd', $id))";
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select id, total, name from facts order by id"), (Rows{"1|5|apple", "2|5|pear", "3|5|plum"}));
    EXPECT_EQ(dst.Rows("select id from log order by n"), (Rows{"1", "3"}));
    EXPECT_EQ(nWarnings, 0);
    EXPECT_EQ(nErrors, 0);
}

// A value function whose query the driver refuses fails the row, and the
// message names the function and its query.
TEST_P(EngineValuesTest, FailingValueFunctionFailsItsRow) {
    dst.Exec("create table facts (id integer not null, cnt integer)");
    dst.Exec("create unique index facts_pk on facts (id)");
    auto job = Job(PROCESS_ADD, SCHEMA_COLUMNS, "K:id=$id;cnt=%SQLCount(nosuch)");
    job.strTable = "facts";
    settings.ShowErr = 1;
    ui.answerFallback = IRunUi::Answer::No;
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(nErrors, 3);
    ASSERT_EQ(ui.arrBoxes.size(), 1u);
    EXPECT_NE(ui.arrBoxes[0].strText.find("SQLCount: select count(*) from nosuch"), std::string::npos)
        << ui.arrBoxes[0].strText;
    EXPECT_EQ(dst.Rows("select count(*) from facts"), (Rows{"0"}));
}

// ConvertText works on the code pages' byte forms: 1 (OEM to ANSI) reads the
// Windows-1251 byte of each character as a byte of code page 866, 2 the
// other way round; numbers are not touched, and a character outside the
// code page it is read from stays as it is. A converted row compares equal
// to its source row on the next run.
TEST_P(EngineValuesTest, CodePageConversionOfCharacterColumns) {
    // "Мир" in code page 866 is 8C A8 E0, which Windows-1251 reads as "ЊЁа";
    // "†" is 86 in Windows-1251, and 86 is "Ж" in 866.
    const std::string strOemAsAnsi = ToUtf8(FromUtf8("Мир", CodePage::Oem866), CodePage::Win1251);
    ASSERT_EQ(strOemAsAnsi, "ЊЁа");
    // Only SQLite on both sides holds a character no code page has.
    const std::string strOther = !src.IsPg() && !dst.IsPg() ? "中" : "";
    src.Exec("create table words (id integer not null, w varchar(20))");
    src.Exec("insert into words values (1, '" + strOemAsAnsi + " †" + strOther + "')");
    src.Exec("insert into words values (2, '12.50')");
    dst.Exec("create table words (id integer not null, w varchar(20))");
    dst.Exec("create unique index words_pk on words (id)");
    dst.MakeLog();
    auto job = Job(PROCESS_REPLACE, SCHEMA_COLUMNS, "K:id=$id;w=$w");
    job.strTable = "words";
    job.strSource = "select id, w from words order by id";
    job.strTabCommands = "OnUpdate(insert into log (ev, id) values ('upd', $id))";
    job.nConvertText = kConvertOemToAnsi;
    auto again = job;
    std::string err;
    ASSERT_TRUE(Run(job, err)) << err;
    EXPECT_EQ(dst.Rows("select id, w from words order by id"), (Rows{"1|Мир Ж" + strOther, "2|12.50"}));
    ASSERT_TRUE(Run(again, err)) << err;
    EXPECT_EQ(dst.Rows("select count(*) from log"), (Rows{"0"}));
    EXPECT_EQ(nErrors, 0);

    // And back: the row written now holds the code page 866 bytes read as
    // Windows-1251 again.
    dst.Exec("delete from words");
    src.Exec("delete from words");
    src.Exec("insert into words values (1, 'Мир Ж" + strOther + "')");
    job.nConvertText = kConvertAnsiToOem;
    ASSERT_TRUE(Run(job, err)) << err;
    std::string raw;
    ASSERT_TRUE(dst.db->QueryText("select w from words", raw, &err)) << err;
    EXPECT_EQ(raw, strOemAsAnsi + " †" + strOther);
}

}  // namespace

KOLDAR_ENGINE_ON_ALL_DRIVERS(EngineValuesTest);

}  // namespace koldar
