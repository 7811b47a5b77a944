#!/usr/bin/env bash
# Peak memory of wide rows (not a test): CREATE of N rows (default 1 500) of
# W bytes each (default 1 MB: half a text, half a binary value) from SQLite
# into SQLite and into a throwaway PostgreSQL, row by row (BatchRows=1,
# label "b=1") and in batches with the default BatchRows and BatchKB (label
# "b=5000"). Prints the seconds and the peak resident memory of each run
# (/usr/bin/time -v) and checks that every row arrived whole (count and
# total length).
#
#   bench/run-wide-bench.sh [rows] [bytes per row]
#
# Environment: KOLDAR_BUILD_DIR (default build/), KOLDAR_BENCH_NO_PG=1 skips
# PostgreSQL, KOLDAR_BENCH_KEEP=1 keeps the work folder, KOLDAR_BENCH_BATCHKB
# sets BatchKB for the batched runs (default: the program's default).
set -euo pipefail
rows="${1:-1500}"
width="${2:-1048576}"
bench="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$bench/.." && pwd)"
build="${KOLDAR_BUILD_DIR:-$root/build}"
runner="$build/app/koldar-run"
[ -x "$runner" ] || cmake --build "$build" --target koldar-run

work="$(mktemp -d /tmp/koldar-wide.XXXXXX)"
chmod 755 "$work"
pgdir=""
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
cleanup() {
  if [ -n "$pgdir" ] && [ -d "$pgdir/data" ]; then
    as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$pgdir"
  fi
  [ "${KOLDAR_BENCH_KEEP:-0}" = 1 ] && echo "work folder kept: $work" || rm -rf "$work"
}
trap cleanup EXIT

settings() {  # settings <file> [batch rows]
  {
    printf '%s\n' "REGEDIT4" "" "[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]" \
      "\"DirLog\"=\"$work/\"" "\"FileLog\"=\"bench.log\"" "\"WriteOpr\"=dword:00000001" "\"ShowErr\"=dword:00000000"
    [ -z "${2:-}" ] || printf '"BatchRows"=dword:%08x\n' "$2"
    [ -z "${KOLDAR_BENCH_BATCHKB:-}" ] || [ -n "${2:-}" ] || printf '"BatchKB"=dword:%08x\n' "$KOLDAR_BENCH_BATCHKB"
  } > "$1"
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
  for d in /usr/lib/postgresql/*/bin; do [ -x "$d/pg_ctl" ] && pgbin="$d"; done
  pgdir="$(mktemp -d /tmp/koldar-wide-pg.XXXXXX)"
  chmod 700 "$pgdir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$pgdir"
  as_pg "$pgbin/initdb" -D "$pgdir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$pgdir/initdb.log" 2>&1
  port=""
  for attempt in 1 2 3 4 5 6; do
    p=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && continue
    if as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -t 60 \
        -o "-p $p -k $pgdir -c listen_addresses=127.0.0.1" start >/dev/null; then
      port=$p; break
    fi
  done
  [ -n "$port" ] || { echo "PostgreSQL did not start" >&2; exit 1; }
  "$pgbin/psql" -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
    -c "create database bench encoding 'UTF8' template template0"
  pg_sql() { "$pgbin/psql" -X -qAt -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d bench "$@"; }
  dst_pg="DRIVER=PostgreSQL ANSI;Servername=127.0.0.1;Port=$port;Database=bench;UID=postgres"
fi

profile() {  # profile <file> <dest> <table>
  printf '%s\r\n' "// wide rows" "PARAMETERS{" "}" "CONNECT{" "Source($src)" "Destination($2)" "}" "KOLDAR{" \
    "Name(wide)" "Schema(COPY)" "Source(select id, body, data from wide order by id)" \
    "Destination(process=CREATE owner=public table=$3)" "}" > "$1"
}

printf '%-28s %8s %10s %6s %s\n' "run" "seconds" "peak MB" "exit" "rows/bytes in the destination"
run() {  # run <label> <batch rows> <dest> <table>
  profile "$work/p.ppl" "$3" "$4"
  local rc=0
  KOLDAR_CONFIG="$work/koldar-$2.conf" /usr/bin/time -v -o "$work/time.txt" "$runner" -v -f "$work/p.ppl" \
    >"$work/out.txt" 2>&1 || rc=$?
  local secs kb check q="select count(*) || '/' || sum(length(body) + length(data)) from $4"
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.txt")
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  if [ "$3" = "$dst_sqlite" ]; then check=$(sqlite3 "$work/dest.db" "$q" 2>/dev/null || echo "-")
  else check=$(pg_sql -c "$q" 2>/dev/null || echo "-"); fi
  printf '%-28s %8s %10s %6s %s\n' "$1" "$secs" "$(( ${kb:-0} / 1024 ))" "$rc" "$check"
  [ "$rc" -eq 0 ] || sed -n '1,5p' "$work/out.txt"
}
expected="$rows/$(( rows * (half + half) ))"
echo "(expected: $expected)"
for b in 1 5000; do run "SQLite -> SQLite b=$b" "$b" "$dst_sqlite" "wide_$b"; done
if [ -n "$dst_pg" ]; then
  for b in 1 5000; do run "SQLite -> PostgreSQL b=$b" "$b" "$dst_pg" "wide_$b"; done
fi
