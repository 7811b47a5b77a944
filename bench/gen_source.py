#!/usr/bin/env python3
"""Source data of the run benchmark: a SQLite file with one table of N rows
and ten columns of mixed types, texts in Windows-1251 as the program reads
them.

  gen_source.py create <file.db> <rows>   new file with the table "goods"
  gen_source.py change <file.db> <pct>    changes pct % of the rows (every
                                          (100/pct)-th id: price, qty, name)
  gen_source.py shrink <file.db> <pct>    deletes pct % of the rows (the ids
                                          above the remaining share)
  gen_source.py utf8 <file.db> <copy.db>  the same table with its texts in
                                          UTF-8 (for pgloader, which reads
                                          SQLite texts as UTF-8 only)
"""
import sqlite3
import sys

INSERT = ("insert into goods values (?, ?, cast(? as text), cast(? as text), ?, ?, ?, ?, ?, "
          "cast(? as text))")
NOUNS = ["Молоко", "Кефир", "Сыр", "Масло", "Хлеб", "Батон", "Сахар", "Соль", "Чай", "Кофе"]
UNITS = ["л", "кг", "шт", "уп"]


def w1251(text):
    # Bound as bytes and cast to text in the insert: SQLite then keeps the
    # Windows-1251 bytes as a text value (bytes alone would make a blob).
    return text.encode("cp1251")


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
            w1251("%s №%d, партия %d" % (NOUNS[i % 10], i, i % 97)),
            w1251(UNITS[i % 4]),
            round((i * 37) % 9000 / 10 + 0.99, 2),
            (i * 13) % 1000,
            (i % 311) * 0.125,
            "2012-%02d-%02d" % (i % 12 + 1, i % 28 + 1),
            i % 2,
            w1251("примечание %d" % (i % 1000)),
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
        return value.decode("cp1251") if isinstance(value, bytes) else value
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


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("create", "change", "shrink", "utf8"):
        sys.exit(__doc__)
    if sys.argv[1] == "create":
        create(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "change":
        print(change(sys.argv[2], float(sys.argv[3])))
    elif sys.argv[1] == "shrink":
        print(shrink(sys.argv[2], float(sys.argv[3])))
    else:
        print(utf8(sys.argv[2], sys.argv[3]))
