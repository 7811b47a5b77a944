#!/usr/bin/env bash
# Run benchmark of koldar-run (not a test): copies N rows (default 100 000,
# ten columns of mixed types) with CREATE from SQLite to SQLite and from
# SQLite to PostgreSQL, changes 1% of the source rows, and syncs both
# destinations with REPLACE and then FULL; then removes 30% of the source
# rows and runs FULL again, which deletes them (the peak memory of that run
# is what the deletion list costs). Every koldar-run is made twice on the
# same data, each into its own table: with BatchRows=1 (row by row, label
# "b=1"), with the default BatchRows (5000, label "b=5000": into PostgreSQL
# its batches of inserts go by COPY) and with the default BatchRows over the
# ODBC writer alone (BulkLoad=0, label "b=odbc").
#
# Beside them, on the same data, the yardsticks:
#   - pgloader loading the source table into a fresh database of the same
#     PostgreSQL server (from a UTF-8 copy of the source: pgloader reads
#     SQLite texts as UTF-8 only);
#   - psql \copy of the table exported to CSV with the sqlite3 CLI into a
#     pre-created table, the server's limit;
#   - bench/odbc_floor: a plain ODBC scan of the source and of each
#     destination table (their sum is the floor of a synchronisation), and a
#     plain row-by-row ODBC copy SQLite -> SQLite committing every 1000 rows.
# For every run it prints the rows per second and the peak resident memory
# (/usr/bin/time -v), and at the end the ratios the engine is aimed at.
# Every run but the row-by-row ones is made KOLDAR_BENCH_REPEAT times
# (default 3) on the same data, the destination put back in between: the
# median time counts, so that a moment of a slow machine does not decide a
# ratio either way.
# PostgreSQL runs at its default durability, as users run it.
#
#   bench/run-bench.sh [rows]
#
# Environment: KOLDAR_BUILD_DIR (default build/), KOLDAR_BENCH_KEEP=1 keeps
# the work folder, KOLDAR_BENCH_NO_PG=1 skips PostgreSQL, KOLDAR_BENCH_WRAP
# runs koldar-run under a tool (for example "valgrind --tool=callgrind"),
# KOLDAR_BENCH_PG_FETCH adds fetch options to the PostgreSQL connection
# string (default none: koldar-run reads the PostgreSQL source in steps and
# scans a PostgreSQL destination through a cursor of its own; for example
# "UseDeclareFetch=1;Fetch=1000" to measure the driver's declare/fetch mode
# on the destination), KOLDAR_BENCH_NO_PGLOADER=1 skips pgloader
# (otherwise it is installed with apt-get when missing), KOLDAR_BENCH_BATCHES
# the BatchRows settings to run (default "1 5000 odbc"; "5000" alone skips
# the row-by-row runs, which take long at a million rows; "odbc" is 5000
# with BulkLoad=0).
#
# Drivers' memory options (see the guide's ODBC notes): StepAPI=1 for the
# SQLite source, so that its rows are read in steps and not held whole in
# client memory (koldar-run would add it itself). The
# SQLite destination runs with SyncPragma=OFF and JournalMode=WAL: with
# BatchRows=1 each row is its own transaction there.
set -euo pipefail
rows="${1:-100000}"
bench="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$bench/.." && pwd)"
build="${KOLDAR_BUILD_DIR:-$root/build}"
runner="$build/app/koldar-run"
floor="$build/bench/odbc_floor"
if [ ! -x "$runner" ] || [ ! -x "$floor" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target koldar-run odbc_floor
fi

# shellcheck source=bench/bench-lib.sh
. "$bench/bench-lib.sh"
bench_work koldar-bench

# Settings of koldar-run: protocol in the work folder, no traces, no boxes;
# one file per BatchRows setting ("5000": the key left out, its default).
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

dst_pg=""
if [ "${KOLDAR_BENCH_NO_PG:-0}" != 1 ]; then
  start_pg
  pg_fetch="${KOLDAR_BENCH_PG_FETCH-}"
  dst_pg="$pg_conn${pg_fetch:+;$pg_fetch}"
fi

columns="id, code, name, unit, price, qty, weight, received, active, note"
profile() {  # profile <file> <dest> <process> <table>
  printf '%s\r\n' "// benchmark" "PARAMETERS{" "}" "CONNECT{" "Source($src)" "Destination($2)" "}" "KOLDAR{" \
    "Name(bench)" "Schema(COPY)" "ConvertText(UNCHANGED)" \
    "Source(select $columns from goods order by id)" \
    "Destination(process=$3 owner=public table=$4)" "}" > "$1"
}

koldar_peak_kb=0
measure_koldar() {  # measure_koldar <label> <batch rows> <profile>
  # shellcheck disable=SC2086
  KOLDAR_CONFIG="$work/koldar-$2.conf" measure "$1" ${KOLDAR_BENCH_WRAP:-} "$runner" -v -f "$3"
  [ "${kb:-0}" -le "$koldar_peak_kb" ] || koldar_peak_kb="$kb"
}

# A destination table's rows kept aside, and put back (for the repeats).
# Each run starts on a settled table, as a table is between a user's runs:
# on PostgreSQL vacuumed and analyzed (no autovacuum at work beside the run)
# and checkpointed, and no written page still on its way to the disk.
settle_table() {  # settle_table <dest> <table>
  [ "$1" = "$dst_sqlite" ] || pg_sql -d bench -c "vacuum analyze $2" -c "checkpoint"
  sync
}
keep_table() {  # keep_table <dest> <table>
  if [ "$1" = "$dst_sqlite" ]; then
    sqlite3 "$work/dest.db" "pragma wal_checkpoint(truncate)" >/dev/null
    cp "$work/dest.db" "$work/dest.kept"
  else
    pg_sql -d bench -c "drop table if exists $2_kept; create table $2_kept as select * from $2"
  fi
  settle_table "$1" "$2"
}
put_back_table() {  # put_back_table <dest> <table>
  if [ "$1" = "$dst_sqlite" ]; then
    rm -f "$work/dest.db-wal" "$work/dest.db-shm"
    cp "$work/dest.kept" "$work/dest.db"
  else
    pg_sql -d bench -c "truncate $2; insert into $2 select * from $2_kept"
  fi
  settle_table "$1" "$2"
}
drop_table() {  # drop_table <dest> <table>
  if [ "$1" = "$dst_sqlite" ]; then sqlite3 "$work/dest.db" "drop table if exists $2"
  else pg_sql -d bench -c "drop table if exists $2" -c "checkpoint"; fi
  sync
}

# Rows of a destination table and rows carrying the change, "rows/changed".
dest_check() {  # dest_check <dest> <table>
  local q="select count(*) || '/' || sum(case when name like '%*' then 1 else 0 end) from $2"
  if [ "$1" = "$dst_sqlite" ]; then sqlite3 "$work/dest.db" "$q"
  else pg_sql -d bench -c "$q"; fi
}

run_set() {  # run_set <name> <dest> <phase...>: each phase with every BatchRows setting
  local name="$1" dest="$2"; shift 2
  for process in "$@"; do
    for batch in "${batches[@]}"; do
      profile "$work/$name-$process-$batch.ppl" "$dest" "$process" "goods_b$batch"
      reset=""
      if [ "$batch" != 1 ] && [ "$repeat" -gt 1 ]; then
        if [ "$process" = CREATE ]; then
          reset="drop_table '$dest' goods_b$batch"
        else
          keep_table "$dest" "goods_b$batch"
          reset="put_back_table '$dest' goods_b$batch"
        fi
      fi
      measure_koldar "$name $process b=$batch" "$batch" "$work/$name-$process-$batch.ppl"
      reset=""
      results[-1]+="  $(dest_check "$dest" "goods_b$batch")"
    done
  done
}

# The floors: plain ODBC reads of the source and of the destinations.
scan_floors() {
  measure "scan source" "$floor" scan "$src" "select $columns from goods order by id"
  results[-1]+="  $(head -c 40 "$work/out.txt")"
  measure "scan dest SQLite" "$floor" scan "$dst_sqlite" "select $columns from goods_b5000 order by id"
  results[-1]+="  $(head -c 40 "$work/out.txt")"
  if [ -n "$dst_pg" ]; then
    measure "scan dest PostgreSQL" "$floor" scan "$dst_pg" "select $columns from goods_b5000 order by id"
    results[-1]+="  $(head -c 40 "$work/out.txt")"
  fi
}

# SQLite has no owners: the profile's owner is ignored there.
echo "== CREATE"
run_set "SQLite->SQLite" "$dst_sqlite" CREATE
[ -n "$dst_pg" ] && run_set "SQLite->PostgreSQL" "$dst_pg" CREATE

echo "== plain ODBC copy SQLite->SQLite, a commit every 1000 rows"
# Into a table made like the one koldar-run created, under the same options.
sqlite3 "$work/dest.db" "select sql || ';' from sqlite_master where tbl_name = 'goods_b5000' and sql is not null order by type desc" |
  sed 's/goods_b5000/goods_floor/g' | sqlite3 "$work/dest.db"
reset="sqlite3 '$work/dest.db' 'delete from goods_floor' && sync"
measure "ODBC copy SQLite->SQLite" "$floor" copy "$src" "select $columns from goods order by id" \
  "$dst_sqlite" "insert into goods_floor ($columns) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)" 1000
reset=""
results[-1]+="  $(sqlite3 "$work/dest.db" "select count(*) from goods_floor")"

if [ -n "$dst_pg" ]; then
  echo "== pgloader SQLite->PostgreSQL (a fresh database, its own table)"
  pgloader_bin=""
  if [ "${KOLDAR_BENCH_NO_PGLOADER:-0}" != 1 ]; then
    # A Debian package; sudo when not root (and never a password prompt).
    # shellcheck disable=SC2024
    command -v pgloader >/dev/null || as_root apt-get install -y -q pgloader >"$work/apt.txt" 2>&1 || true
    pgloader_bin="$(command -v pgloader || true)"
  fi
  if [ -n "$pgloader_bin" ]; then
    python3 "$bench/gen_source.py" utf8 "$work/source.db" "$work/source-utf8.db" >/dev/null
    pgl_db="create database bench_pgl encoding 'UTF8' template template0"
    pg_sql -d postgres -c "$pgl_db"
    reset='pg_sql -d postgres -c "drop database bench_pgl" && pg_sql -d postgres -c "$pgl_db" -c checkpoint && sync'
    measure "pgloader SQLite->PostgreSQL" "$pgloader_bin" --root-dir "$work/pgloader" \
      "sqlite://$work/source-utf8.db" "postgresql://postgres@127.0.0.1:$port/bench_pgl"
    reset=""
    results[-1]+="  $(pg_sql -d bench_pgl -c "select count(*) from goods" 2>/dev/null || echo "no table")"
    grep -q ' ERROR ' "$work/out.txt" && grep ' ERROR ' "$work/out.txt" | head -3
  else
    echo "pgloader: not available"
  fi

  echo "== psql \\copy of the CSV export (the server's limit)"
  # The texts stay in UTF-8: the database and psql's client encoding.
  measure "sqlite3 CSV export" sh -c "sqlite3 -csv '$work/source.db' 'select $columns from goods order by id' > '$work/goods.csv'"
  pg_sql -d bench -c "create table goods_csv (id integer not null primary key, code varchar(12), name varchar(60),
    unit varchar(5), price numeric(12,2), qty integer, weight double precision, received date, active smallint,
    note varchar(40))"
  reset="pg_sql -d bench -c 'truncate goods_csv' -c checkpoint && sync"
  measure "psql \\copy CSV->PostgreSQL" env PGCLIENTENCODING=UTF8 "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 \
    -h 127.0.0.1 -p "$port" -U postgres -d bench -c "\\copy goods_csv from '$work/goods.csv' csv"
  reset=""
  results[-1]+="  $(pg_sql -d bench -c "select count(*) from goods_csv")"
fi

echo "== changing 1% of the source rows: $(python3 "$bench/gen_source.py" change "$work/source.db" 1) rows"
echo "== REPLACE, then FULL (nothing left to do)"
run_set "SQLite->SQLite" "$dst_sqlite" REPLACE FULL
[ -n "$dst_pg" ] && run_set "SQLite->PostgreSQL" "$dst_pg" REPLACE FULL
echo "== floors: plain ODBC scans"
scan_floors
echo "== removing 30% of the source rows: $(python3 "$bench/gen_source.py" shrink "$work/source.db" 30) rows"
echo "== FULL deletes them"
run_set "SQLite->SQLite_del" "$dst_sqlite" FULL
[ -n "$dst_pg" ] && run_set "SQLite->PostgreSQL_del" "$dst_pg" FULL

echo
printf '%-34s %10s %12s %10s %5s %6s  %s\n' "run ($rows rows)" "seconds" "rows/s" "peak MB" "exit" "warn" "dest rows/changed"
printf '%s\n' "${results[@]}"

# The ratios the engine is aimed at: <run> / <yardstick (sum of runs)>.
ratio() {  # ratio <what> <target> <run> <yardstick run...>
  local what="$1" target="$2" run="$3" l yard=()
  shift 3
  for l in "$@"; do yard+=("${secs_of[$l]:-}"); done
  ratio_line "$what" "$target" "${secs_of[$run]:-}" "${yard[@]}"
}
echo
echo "ratios (b=5000, the default BatchRows)"
if [ -n "$dst_pg" ]; then
  ratio "CREATE SQLite->PG / pgloader" 0.35 "SQLite->PostgreSQL CREATE b=5000" "pgloader SQLite->PostgreSQL"
  ratio "CREATE SQLite->PG / (CSV export + psql copy)" 1.5 "SQLite->PostgreSQL CREATE b=5000" "sqlite3 CSV export" \
    "psql \\copy CSV->PostgreSQL"
  ratio "CREATE SQLite->PG COPY / ODBC writer" 1 "SQLite->PostgreSQL CREATE b=5000" "SQLite->PostgreSQL CREATE b=odbc"
fi
ratio "CREATE SQLite->SQLite / ODBC copy" 1.5 "SQLite->SQLite CREATE b=5000" "ODBC copy SQLite->SQLite"
ratio "REPLACE SQLite->SQLite / (scan source + dest)" 1.5 "SQLite->SQLite REPLACE b=5000" "scan source" "scan dest SQLite"
ratio "FULL SQLite->SQLite / (scan source + dest)" 1.5 "SQLite->SQLite FULL b=5000" "scan source" "scan dest SQLite"
if [ -n "$dst_pg" ]; then
  ratio "REPLACE SQLite->PG / (scan source + dest)" 1.5 "SQLite->PostgreSQL REPLACE b=5000" "scan source" "scan dest PostgreSQL"
  ratio "FULL SQLite->PG / (scan source + dest)" 1.5 "SQLite->PostgreSQL FULL b=5000" "scan source" "scan dest PostgreSQL"
fi
awk -v kb="$koldar_peak_kb" 'BEGIN { mb = kb / 1024; printf "%-52s %8.1f  (target < 64: %s)\n",
  "largest peak MB of the koldar-run runs", mb, (mb < 64 ? "met" : "missed") }'
