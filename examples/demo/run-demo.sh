#!/usr/bin/env bash
# The Koldar demo: two SQLite databases reached through the SQLite ODBC
# driver, a profile with four jobs, two runs of koldar-run with a change of
# the source in between, then the destination's contents and the protocol.
#
# Everything the demo makes lives in examples/demo/work/ (DSNs in its own
# odbc.ini, the databases, the protocol file); the settings file is
# examples/demo/koldar.conf (KOLDAR_CONFIG).
set -euo pipefail
demo="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$demo/../.." && pwd)"
build="${KOLDAR_BUILD_DIR:-$root/build}"
# KOLDAR_RUN: an installed koldar-run instead of the build's.
runner="${KOLDAR_RUN:-$build/app/koldar-run}"
goods="${KOLDAR_DEMO_GOODS:-3000}"

if [ ! -x "$runner" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target koldar-run
fi

work="$demo/work"
rm -rf "$work"
mkdir -p "$work"

# Data source names of the demo only: unixODBC reads this file instead of
# ~/.odbc.ini. The drivers themselves are the system's (libsqliteodbc).
cat > "$work/odbc.ini" <<INI
[koldar_demo_src]
Driver=SQLite3
Database=$work/source.db
SyncPragma=OFF

[koldar_demo_dst]
Driver=SQLite3
Database=$work/destination.db
SyncPragma=OFF
INI
export ODBCINI="$work/odbc.ini"
export KOLDAR_CONFIG="$demo/koldar.conf"

# SQL through the ODBC driver; SQLite keeps texts as UTF-8, as the terminal
# writes them.
sql() {  # sql <dsn>  (statements on standard input, one per line)
  isql -b "$1" >/dev/null
}
query() {  # query <dsn> <select>: rows as "a|b|c"
  echo "$2" | isql -b -d'|' "$1" | grep -av '^SQLRowCount'
}

echo "== Source: $goods goods with stock, empty destination"
{
  echo "create table goods (id integer not null, name varchar(60), unit varchar(10), price numeric(10,2), received date)"
  echo "create unique index goods_pk on goods (id)"
  echo "create table stock (goods_id integer not null, qty integer)"
  echo "create unique index stock_pk on stock (goods_id)"
  echo "begin"
  awk -v n="$goods" 'BEGIN {
    split("Молоко Кефир Сыр Масло Хлеб Батон Сахар Соль Чай Кофе Рис Гречка Мука Макароны Яблоки Груши Морковь Картофель Лук Капуста", noun, " ");
    split("свежее домашний твёрдый сливочное ржаной нарезной тростниковый йодированная чёрный молотый длинный ядрица пшеничная витые зелёные спелые мытая молодой репчатый белокочанная", adj, " ");
    split("л л кг кг шт шт кг кг уп уп кг кг кг уп кг кг кг кг кг кг", unit, " ");
    for (i = 1; i <= n; i++) {
      k = (i - 1) % 20 + 1;
      price = (i * 37) % 900 + 19.9;
      day = (i % 28) + 1;
      printf "insert into goods values (%d, '\''%s %s, арт. %05d'\'', '\''%s'\'', %.2f, '\''2012-02-%02d'\'')\n", i, noun[k], adj[k], i, unit[k], price, day;
      printf "insert into stock values (%d, %d)\n", i, (i * 13) % 250;
    }
  }'
  echo "commit"
} | sql koldar_demo_src
{
  echo "create table price_list (code integer not null, line_no integer, name varchar(60), price numeric(12,2), shop integer, currency varchar(3), price_date date)"
  echo "create unique index price_list_pk on price_list (code)"
  echo "create table stock (goods_id integer not null, qty integer)"
  echo "create unique index stock_pk on stock (goods_id)"
  echo "create table goods_ref (id integer not null, name varchar(60), price numeric(10,2))"
  echo "create unique index goods_ref_pk on goods_ref (id)"
  echo "create table change_log (code integer, action varchar(20))"
} | sql koldar_demo_dst

cd "$demo"
run() {
  echo "\$ koldar-run $*"
  set +e
  "$runner" "$@"
  rc=$?
  set -e
  echo "exit code $rc"
}

echo
echo "== Run 1: everything is new"
run -f demo.ppl -p "[shop=12, day=01.03.2012]"

echo
echo "== The source changes: 25 prices rise, 40 goods leave the stock, 5 new goods arrive"
{
  echo "update goods set price = price + 10 where id % 120 = 0"
  echo "delete from stock where goods_id % 75 = 0"
  for i in 1 2 3 4 5; do
    id=$((goods + i))
    echo "insert into goods values ($id, 'Новинка № $i', 'шт', 99.90, '2012-03-01')"
    echo "insert into stock values ($id, 10)"
  done
} | sql koldar_demo_src

echo
echo "== Run 2: REPLACE updates, FULL deletes and inserts, the commands log"
run -f demo.ppl -p "[shop=12, day=02.03.2012]"

echo
echo "== Destination"
for t in goods_copy price_list stock goods_ref change_log; do
  printf '%-12s %s rows\n' "$t" "$(query koldar_demo_dst "select count(*) from $t")"
done
echo "-- change_log by action:"
query koldar_demo_dst "select action, count(*) from change_log group by action"
echo "-- price_list, first rows:"
query koldar_demo_dst "select code, line_no, name, price, shop, currency, price_date from price_list order by code limit 3"

echo
echo "== Protocol file work/koldar-demo.log (last run)"
iconv -f CP1251 -t UTF-8 "$work/koldar-demo.log" | tr -d '\r' | awk '/>>> START KOLDAR/ { buf = "" } { buf = buf $0 "\n" } END { printf "%s", buf }'
