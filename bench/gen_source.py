#!/usr/bin/env python3
"""Source data of the run benchmark: a SQLite file with one table of N rows
and ten columns of mixed types, Cyrillic texts in UTF-8 as SQLite keeps
them.

  gen_source.py create <file.db> <rows>   new file with the table "goods"
  gen_source.py change <file.db> <pct>    changes pct % of the rows (every
                                          (100/pct)-th id: price, qty, name)
  gen_source.py shrink <file.db> <pct>    deletes pct % of the rows (the ids
                                          above the remaining share)
  gen_source.py utf8 <file.db> <copy.db>  the same table with its texts in
                                          UTF-8 (for pgloader, which reads
                                          SQLite texts as UTF-8 only)
  gen_source.py cyrillic <file.db> <rows> new file with a table "goods" of
                                          fourteen columns whose texts are
                                          UTF-8, as SQLite keeps them: five of
                                          Cyrillic texts (one of them NULL in
                                          a fifth of the rows), three ASCII
                                          (change and shrink work on it too)
"""
import sqlite3
import sys

INSERT = ("insert into goods values (?, ?, cast(? as text), cast(? as text), ?, ?, ?, ?, ?, "
          "cast(? as text))")
NOUNS = ["Молоко", "Кефир", "Сыр", "Масло", "Хлеб", "Батон", "Сахар", "Соль", "Чай", "Кофе"]
UNITS = ["л", "кг", "шт", "уп"]


def utf8_text(text):
    # Bound as bytes and cast to text in the insert: SQLite then keeps the
    # UTF-8 bytes as a text value (bytes alone would make a blob).
    return text.encode("utf-8")


def create(path, rows):
    db = sqlite3.connect(path)
    db.text_factory = bytes
    db.execute("drop table if exists goods")
    db.execute(
        "create table goods (id integer not null, code varchar(12), name varchar(60), unit varchar(5), "
        "price numeric(12,2), qty integer, weight double, received date, active smallint, note varchar(40))")
    db.execute("create unique index goods_pk on goods (id)")
    batch = []
    for i in range(1, rows + 1):
        batch.append((
            i,
            "A%010d" % i,
            utf8_text("%s №%d, партия %d" % (NOUNS[i % 10], i, i % 97)),
            utf8_text(UNITS[i % 4]),
            round((i * 37) % 9000 / 10 + 0.99, 2),
            (i * 13) % 1000,
            (i % 311) * 0.125,
            "2012-%02d-%02d" % (i % 12 + 1, i % 28 + 1),
            i % 2,
            utf8_text("примечание %d" % (i % 1000)),
        ))
        if len(batch) == 10000:
            db.executemany(INSERT, batch)
            batch.clear()
    if batch:
        db.executemany(INSERT, batch)
    db.commit()
    db.close()


def change(path, pct):
    step = max(1, int(round(100 / pct)))
    db = sqlite3.connect(path)
    db.execute("update goods set price = price + 1, qty = qty + 5, name = name || cast(x'2a' as text) where id % ? = 0", (step,))
    db.commit()
    n = db.execute("select changes()").fetchone()[0]
    db.close()
    return n


def shrink(path, pct):
    db = sqlite3.connect(path)
    total = db.execute("select count(*) from goods").fetchone()[0]
    keep = total - int(total * pct / 100)
    db.execute("delete from goods where id > ?", (keep,))
    db.commit()
    n = db.execute("select changes()").fetchone()[0]
    db.close()
    return n


def utf8(path, copy):
    src = sqlite3.connect(path)
    src.text_factory = bytes
    db = sqlite3.connect(copy)
    db.execute("drop table if exists goods")
    for (sql,) in src.execute("select sql from sqlite_master where tbl_name = 'goods' and sql is not null "
                              "order by type desc"):
        db.execute(sql.decode("ascii"))

    def recode(value):
        return value.decode("utf-8") if isinstance(value, bytes) else value
    rows = 0
    cur = src.execute("select * from goods order by id")
    while True:
        batch = cur.fetchmany(10000)
        if not batch:
            break
        db.executemany("insert into goods values (%s)" % ", ".join("?" * len(batch[0])),
                       [tuple(recode(v) for v in row) for row in batch])
        rows += len(batch)
    db.commit()
    db.close()
    src.close()
    return rows


# The Cyrillic table: texts of goods, makers and delivery notes as a Russian
# shop's database holds them. Every text's UTF-8 bytes fit the declared size
# of its column, so that a reader that sizes its buffers in bytes reads them
# whole too.
CYRILLIC_COLUMNS = [
    ("id", "integer not null"), ("code", "varchar(12)"), ("name", "varchar(120)"), ("unit", "varchar(8)"),
    ("price", "numeric(12,2)"), ("qty", "integer"), ("weight", "double"), ("received", "date"),
    ("active", "smallint"), ("maker", "varchar(120)"), ("barcode", "varchar(13)"), ("email", "varchar(60)"),
    ("city", "varchar(60)"), ("note", "varchar(200)")]
GOODS = [("Молоко", "пастеризованное"), ("Кефир", "обезжиренный"), ("Сыр", "российский"),
         ("Масло", "сливочное"), ("Хлеб", "бородинский"), ("Батон", "нарезной"), ("Сахар", "тростниковый"),
         ("Соль", "йодированная"), ("Чай", "чёрный байховый"), ("Кофе", "молотый жареный"),
         ("Гречка", "ядрица"), ("Сметана", "деревенская"), ("Творог", "зернёный")]
BRANDS = [("Простоквашино", "prostokvashino"), ("Вкуснотеево", "vkusnoteevo"), ("Домик в деревне", "domik"),
          ("Северное сияние", "siyanie"), ("Щедрые поля", "polya"), ("Экомилк", "ecomilk"),
          ("Фермерское подворье", "podvorye")]
MAKERS = ["ООО «Молочный комбинат „Северный“»", "АО «Хлебозавод № 5»", "ЗАО «Юг Руси»",
          "ИП Кузнецова Ж. Э.", "ПАО «Черкизово»", "ООО «Агрофирма „Щёлково“»"]
CITIES = ["Вологда", "Москва", "Санкт-Петербург", "Ростов-на-Дону", "Екатеринбург", "Нижний Новгород",
          "Улан-Удэ", "Петропавловск-Камчатский"]
UNITS_CYR = ["л", "кг", "шт", "уп", "бут", "пач"]


def cyrillic_row(i):
    noun, adjective = GOODS[i % len(GOODS)]
    brand, latin = BRANDS[i % len(BRANDS)]
    note = None
    if i % 5:
        note = ("Поставка по договору № %d/%02d от %02d.%02d.2012; хранить при температуре "
                "от +2 до +6 °C, партия %d" % (i % 4000 + 1, i % 12 + 1, i % 28 + 1, i % 12 + 1, i % 997))
    return (
        i,
        "A%010d" % i,
        "%s %s «%s» %d,%d%%, партия № %d" % (noun, adjective, brand, i % 10, i % 7, i % 997),
        UNITS_CYR[i % len(UNITS_CYR)],
        round((i * 37) % 9000 / 10 + 0.99, 2),
        (i * 13) % 1000,
        (i % 311) * 0.125,
        "2012-%02d-%02d" % (i % 12 + 1, i % 28 + 1),
        i % 2,
        MAKERS[i % len(MAKERS)],
        "460%010d" % (i * 7919 % 10 ** 10),
        "sales%d@%s.ru" % (i % 500, latin),
        CITIES[i % len(CITIES)],
        note,
    )


def cyrillic(path, rows):
    sizes = [int(t[t.index("(") + 1:t.index(")")]) if t.startswith("varchar") else 0 for _, t in CYRILLIC_COLUMNS]
    db = sqlite3.connect(path)
    db.execute("drop table if exists goods")
    db.execute("create table goods (%s)" % ", ".join("%s %s" % c for c in CYRILLIC_COLUMNS))
    db.execute("create unique index goods_pk on goods (id)")
    insert = "insert into goods values (%s)" % ", ".join("?" * len(CYRILLIC_COLUMNS))
    batch = []
    for i in range(1, rows + 1):
        row = cyrillic_row(i)
        for (column, _), value, size in zip(CYRILLIC_COLUMNS, row, sizes):
            # A changed row's name gains one byte ("*"): room for it is kept.
            room = size - (column == "name")
            assert not size or value is None or len(value.encode("utf-8")) <= room, value
        batch.append(row)
        if len(batch) == 10000:
            db.executemany(insert, batch)
            batch.clear()
    if batch:
        db.executemany(insert, batch)
    db.commit()
    db.close()


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("create", "change", "shrink", "utf8", "cyrillic"):
        sys.exit(__doc__)
    if sys.argv[1] == "create":
        create(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "cyrillic":
        cyrillic(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "change":
        print(change(sys.argv[2], float(sys.argv[3])))
    elif sys.argv[1] == "shrink":
        print(shrink(sys.argv[2], float(sys.argv[3])))
    else:
        print(utf8(sys.argv[2], sys.argv[3]))
