#!/usr/bin/env bash
# Peak memory of wide rows (not a test): CREATE of N rows (default 1 500) of
# W bytes each (default 1 MB: half a text, half a binary value) from SQLite
# into SQLite and into a throwaway PostgreSQL, and back from that
# PostgreSQL table into SQLite (a PostgreSQL source read in steps), row by
# row (BatchRows=1, label "b=1") and in batches with the default BatchRows
# and BatchKB (label "b=5000"). Beside them, the speed of a PostgreSQL
# source of narrow rows: CREATE of KOLDAR_BENCH_NARROW rows (default
# 100 000, six columns) from PostgreSQL into SQLite, in batches. Prints the
# seconds and the peak resident memory of each run (/usr/bin/time -v) and
# checks that every row arrived whole (count and total length).
#
#   bench/run-wide-bench.sh [rows] [bytes per row]
#
# Environment: KOLDAR_BUILD_DIR (default build/), KOLDAR_BENCH_NO_PG=1 skips
# PostgreSQL, KOLDAR_BENCH_KEEP=1 keeps the work folder, KOLDAR_BENCH_BATCHKB
# sets BatchKB for the batched runs (default: the program's default),
# KOLDAR_BENCH_NARROW the narrow rows (0 skips them).
set -euo pipefail
rows="${1:-1500}"
width="${2:-1048576}"
bench="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$bench/.." && pwd)"
build="${KOLDAR_BUILD_DIR:-$root/build}"
runner="$build/app/koldar-run"
[ -x "$runner" ] || cmake --build "$build" --target koldar-run

# shellcheck source=bench/bench-lib.sh
. "$bench/bench-lib.sh"
bench_work koldar-wide

settings() {  # settings <file> [batch rows]
  koldar_settings "$@"
  [ -z "${KOLDAR_BENCH_BATCHKB:-}" ] || [ -n "${2:-}" ] || printf '"BatchKB"=dword:%08x\n' "$KOLDAR_BENCH_BATCHKB" >>"$1"
}
settings "$work/koldar-1.conf" 1
settings "$work/koldar-5000.conf"

echo "== generating $rows source rows of $width bytes"
half=$((width / 2))
sqlite3 "$work/source.db" "create table wide (id integer not null primary key, body text, data blob);
  with recursive n(i) as (select 1 union all select i + 1 from n where i < $rows)
  insert into wide select i, substr(hex(randomblob($half / 2 + 1)), 1, $half), randomblob($half) from n;"
src="DRIVER=SQLite3;Database=$work/source.db"
dst_sqlite="DRIVER=SQLite3;Database=$work/dest.db;SyncPragma=OFF;JournalMode=WAL"

dst_pg=""
if [ "${KOLDAR_BENCH_NO_PG:-0}" != 1 ]; then
  start_pg
  dst_pg="$pg_conn"
fi

source_table=wide
profile() {  # profile <file> <dest> <table>
  printf '%s\r\n' "// wide rows" "PARAMETERS{" "}" "CONNECT{" "Source($src)" "Destination($2)" "}" "KOLDAR{" \
    "Name(wide)" "Schema(COPY)" "Source(select id, body, data from $source_table order by id)" \
    "Destination(process=CREATE owner=public table=$3)" "}" > "$1"
}

printf '%-28s %8s %10s %6s %s\n' "run" "seconds" "peak MB" "exit" "rows/bytes in the destination"
run() {  # run <label> <batch rows> <dest> <table>
  profile "$work/p.ppl" "$3" "$4"
  KOLDAR_CONFIG="$work/koldar-$2.conf" timed "$runner" -v -f "$work/p.ppl"
  local check q="select count(*) || '/' || sum(length(body) + length(data)) from $4"
  if [ "$3" = "$dst_sqlite" ]; then check=$(sqlite3 "$work/dest.db" "$q" 2>/dev/null || echo "-")
  else check=$(pg_sql -d bench -c "$q" 2>/dev/null || echo "-"); fi
  printf '%-28s %8s %10s %6s %s\n' "$1" "$secs" "$(( ${kb:-0} / 1024 ))" "$rc" "$check"
  [ "$rc" -eq 0 ] || sed -n '1,5p' "$work/out.txt"
}
expected="$rows/$(( rows * (half + half) ))"
echo "(expected: $expected)"
for b in 1 5000; do run "SQLite -> SQLite b=$b" "$b" "$dst_sqlite" "wide_$b"; done
if [ -n "$dst_pg" ]; then
  for b in 1 5000; do run "SQLite -> PostgreSQL b=$b" "$b" "$dst_pg" "wide_$b"; done
  # The rows just written, read back from PostgreSQL.
  src="$dst_pg"
  source_table=wide_5000
  for b in 1 5000; do run "PostgreSQL -> SQLite b=$b" "$b" "$dst_sqlite" "pg_wide_$b"; done
  narrow="${KOLDAR_BENCH_NARROW:-100000}"
  if [ "$narrow" -gt 0 ]; then
    pg_sql -d bench -c "create table narrow as select i as id, 'name ' || i as body, md5(i::text) as code,
      i * 1.5 as price, date '2020-01-01' + i % 1000 as day, i % 7 = 0 as flag from generate_series(1, $narrow) i"
    pg_sql -d bench -c "alter table narrow add primary key (id)"
    narrow_run() {  # narrow_run <label> <batch rows> <table>
      printf '%s\r\n' "// narrow rows" "PARAMETERS{" "}" "CONNECT{" "Source($dst_pg)" "Destination($dst_sqlite)" "}" \
        "KOLDAR{" "Name(narrow)" "Schema(COPY)" "Source(select id, body, code, price, day, flag from narrow order by id)" \
        "Destination(process=CREATE owner=public table=$3)" "}" > "$work/p.ppl"
      KOLDAR_CONFIG="$work/koldar-$2.conf" timed "$runner" -v -f "$work/p.ppl"
      printf '%-28s %8s %10s %6s %s\n' "$1" "$secs" "$(( ${kb:-0} / 1024 ))" "$rc" \
        "$(sqlite3 "$work/dest.db" "select count(*) || '/' || sum(length(body) + length(code)) from $3" 2>/dev/null || echo -)"
      [ "$rc" -eq 0 ] || sed -n '1,5p' "$work/out.txt"
    }
    echo "(narrow, expected: $narrow/$(pg_sql -d bench -c "select sum(length(body) + length(code)) from narrow"))"
    narrow_run "PostgreSQL -> SQLite narrow" 5000 narrow_5000
  fi
fi
