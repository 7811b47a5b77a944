#!/usr/bin/env bash
# MariaDB benchmark of koldar-run (not a test), on a throwaway MariaDB server
# at its default durability (the log flushed at every commit):
#   - CREATE of N rows (default 100 000, the ten mixed columns of
#     bench/run-bench.sh) from SQLite into MariaDB, beside the server's own
#     bulk load: LOAD DATA LOCAL INFILE of the same rows exported as CSV
#     (the export's time reported apart);
#   - REPLACE and FULL after 1% of the source rows changed, beside a plain
#     ODBC scan of the source and of the destination table;
#   - the least an ODBC client does for the same copy: bench/odbc_floor
#     reading the source and inserting its rows 400 to a statement (the
#     statements koldar-run sends), all in one thread, shown beside CREATE;
#   - MariaDB as the source: CREATE of the table into SQLite, with its peak
#     memory (the driver's result set must not be held whole).
# koldar-run's batches of inserts go by MariaDB's bulk execution (label
# "b=5000") and, beside them, over the ODBC writer alone (BulkLoad=0, label
# "b=odbc").
# Every koldar-run with the default BatchRows (label "b=5000") is made
# KOLDAR_BENCH_REPEAT times (default 3), the destination put back in between;
# the median time counts. Row-by-row runs (BatchRows=1, "b=1") are made once.
#
#   bench/run-maria-bench.sh [rows]
#
# Environment: KOLDAR_BUILD_DIR (default build/), KOLDAR_BENCH_KEEP=1 keeps
# the work folder, KOLDAR_BENCH_BATCHES the BatchRows settings (default
# "1 5000 odbc"; "5000" alone skips the row-by-row runs; "odbc" is 5000
# with BulkLoad=0).
set -euo pipefail
rows="${1:-100000}"
bench="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$bench/.." && pwd)"
# shellcheck source=bench/bench-lib.sh
. "$bench/bench-lib.sh"
build="${KOLDAR_BUILD_DIR:-$root/build}"
runner="$build/app/koldar-run"
floor="$build/bench/odbc_floor"
if [ ! -x "$runner" ] || [ ! -x "$floor" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target koldar-run odbc_floor
fi
bench_work koldar-maria-bench

read -r -a batches <<<"${KOLDAR_BENCH_BATCHES:-1 5000 odbc}"
for batch in "${batches[@]}"; do
  if [ "$batch" = 5000 ]; then koldar_settings "$work/koldar-5000.conf"
  elif [ "$batch" = odbc ]; then koldar_settings "$work/koldar-odbc.conf" "" 0
  else koldar_settings "$work/koldar-$batch.conf" "$batch"; fi
done

echo "== generating $rows source rows"
python3 "$bench/gen_source.py" create "$work/source.db" "$rows"
src="DRIVER=SQLite3;Database=$work/source.db;StepAPI=1"
dst_sqlite="DRIVER=SQLite3;Database=$work/dest.db;StepAPI=1;SyncPragma=OFF;JournalMode=WAL"
echo "== starting MariaDB"
KOLDAR_MARIA_TRX_FLUSH=1 start_maria
columns="id, code, name, unit, price, qty, weight, received, active, note"

profile() {  # profile <file> <source> <select> <dest> <process> <table>
  printf '%s\r\n' "// MariaDB benchmark" "PARAMETERS{" "}" "CONNECT{" "Source($2)" "Destination($4)" "}" "KOLDAR{" \
    "Name(bench)" "Schema(COPY)" "ConvertText(UNCHANGED)" "Source($3)" \
    "Destination(process=$5 table=$6)" "}" > "$1"
}

koldar_peak_kb=0
measure_koldar() {  # measure_koldar <label> <batch rows> <profile>
  KOLDAR_CONFIG="$work/koldar-$2.conf" measure "$1" "$runner" -v -f "$3"
  [ "${kb:-0}" -le "$koldar_peak_kb" ] || koldar_peak_kb="$kb"
}
# Rows of a MariaDB table and rows carrying the change, "rows/changed".
maria_check() { maria_sql -e "select concat(count(*), '/', coalesce(sum(name like '%*'), 0)) from $1"; }

run_set() {  # run_set <phase...>: each phase into MariaDB with every BatchRows setting
  local process batch table
  for process in "$@"; do
    for batch in "${batches[@]}"; do
      table="goods_b$batch"
      profile "$work/p-$process-$batch.ppl" "$src" "select $columns from goods order by id" "$maria_conn" \
        "$process" "$table"
      reset=""
      if [ "$batch" != 1 ] && [ "$repeat" -gt 1 ]; then
        if [ "$process" = CREATE ]; then
          reset="maria_sql -e 'drop table if exists $table'"
        else
          maria_sql -e "drop table if exists ${table}_kept; create table ${table}_kept as select * from $table"
          reset="maria_sql -e 'truncate $table; insert into $table select * from ${table}_kept'"
        fi
      fi
      measure_koldar "SQLite->MariaDB $process b=$batch" "$batch" "$work/p-$process-$batch.ppl"
      reset=""
      results[-1]+="  $(maria_check "$table")"
    done
  done
}

echo "== CREATE SQLite->MariaDB"
run_set CREATE

echo "== LOAD DATA LOCAL INFILE of the CSV export"
timed sqlite3 -csv "$work/source.db" "select $columns from goods order by id"
mv "$work/out.txt" "$work/goods.csv"
csv_secs="$secs"
echo "   CSV export (sqlite3): ${csv_secs}s"
maria_sql -e "create table goods_load like goods_b5000" 2>/dev/null ||
  maria_sql -e "create table goods_load (id integer not null primary key, code varchar(12), name varchar(60),
    unit varchar(5), price decimal(12,2), qty integer, weight double, received date, active smallint,
    note varchar(40))"
reset="maria_sql -e 'truncate goods_load'"
measure "LOAD DATA SQLite CSV->MariaDB" env MYSQL_PWD="$maria_password" mariadb --no-defaults -h 127.0.0.1 \
  -P "$maria_port" -u "$maria_user" --local-infile=1 koldar -e "load data local infile '$work/goods.csv'
    into table goods_load character set utf8mb4 fields terminated by ',' optionally enclosed by '\"'
    lines terminated by '\n' ($columns)"
reset=""
results[-1]+="  $(maria_check goods_load)"

echo "== the copy floor: multi-row inserts of 400 rows, the source read as text"
maria_sql -e "create table goods_floor like goods_load"
reset="maria_sql -e 'truncate goods_floor'"
measure "copy floor SQLite->MariaDB" "$floor" copy "$src" "select $columns from goods order by id" "$maria_conn" \
  "insert into goods_floor ($columns) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)" 5000 400
reset=""
results[-1]+="  $(maria_check goods_floor)"

echo "== changing 1% of the source rows: $(python3 "$bench/gen_source.py" change "$work/source.db" 1) rows"
echo "== REPLACE, then FULL (nothing left to do)"
run_set REPLACE FULL

echo "== floors: plain ODBC scans"
measure "scan source" "$floor" scan "$src" "select $columns from goods order by id"
results[-1]+="  $(head -c 40 "$work/out.txt")"
measure "scan dest MariaDB" "$floor" scan "$maria_conn" "select $columns from goods_b5000 order by id"
results[-1]+="  $(head -c 40 "$work/out.txt")"

echo "== MariaDB as the source: CREATE MariaDB->SQLite"
profile "$work/p-from.ppl" "$maria_conn" "select $columns from goods_b5000 order by id" "$dst_sqlite" CREATE goods_from
reset="sqlite3 '$work/dest.db' 'drop table if exists goods_from'"
measure_koldar "MariaDB->SQLite CREATE b=5000" 5000 "$work/p-from.ppl"
reset=""
results[-1]+="  $(sqlite3 "$work/dest.db" "select count(*) from goods_from")"
maria_from_kb="$kb"

echo
printf '%-34s %10s %12s %10s %5s %6s  %s\n' "run ($rows rows)" "seconds" "rows/s" "peak MB" "exit" "warn" "dest rows/changed"
printf '%s\n' "${results[@]}"
echo "(CSV export for LOAD DATA: ${csv_secs}s, counted with LOAD DATA in the ratio below)"
echo
echo "ratios (b=5000, the default BatchRows)"
ratio_line "CREATE SQLite->MariaDB / (CSV export + LOAD DATA)" 1.3 \
  "${secs_of["SQLite->MariaDB CREATE b=5000"]:-}" "$csv_secs" "${secs_of["LOAD DATA SQLite CSV->MariaDB"]:-}"
ratio_line "CREATE SQLite->MariaDB bulk / ODBC writer" 1 "${secs_of["SQLite->MariaDB CREATE b=5000"]:-}" \
  "${secs_of["SQLite->MariaDB CREATE b=odbc"]:-}"
awk -v k="${secs_of["SQLite->MariaDB CREATE b=5000"]:-}" -v f="${secs_of["copy floor SQLite->MariaDB"]:-}" \
  -v l="${secs_of["LOAD DATA SQLite CSV->MariaDB"]:-}" 'BEGIN { if (k != "" && f > 0 && l > 0)
    printf "%-52s %8.2f  (the floor itself: %.2f of LOAD DATA)\n", "CREATE SQLite->MariaDB / copy floor", k / f, f / l }'
ratio_line "REPLACE SQLite->MariaDB / (scan source + dest)" 1.5 "${secs_of["SQLite->MariaDB REPLACE b=5000"]:-}" \
  "${secs_of["scan source"]:-}" "${secs_of["scan dest MariaDB"]:-}"
ratio_line "FULL SQLite->MariaDB / (scan source + dest)" 1.5 "${secs_of["SQLite->MariaDB FULL b=5000"]:-}" \
  "${secs_of["scan source"]:-}" "${secs_of["scan dest MariaDB"]:-}"
awk -v kb="$maria_from_kb" 'BEGIN { mb = kb / 1024; printf "%-52s %8.1f  (target < 64: %s)\n",
  "peak MB of the MariaDB source run", mb, (mb < 64 ? "met" : "missed") }'
awk -v kb="$koldar_peak_kb" 'BEGIN { printf "%-52s %8.1f\n", "largest peak MB of the koldar-run runs", kb / 1024 }'
