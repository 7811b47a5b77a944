#!/usr/bin/env bash
# Run benchmark of koldar-run (not a test): copies N rows (default 100 000,
# ten columns of mixed types) with CREATE from SQLite to SQLite and from
# SQLite to PostgreSQL, changes 1% of the source rows, and syncs both
# destinations with REPLACE and then FULL; then removes 30% of the source
# rows and runs FULL again, which deletes them (the peak memory of that run
# is what the deletion list costs). For every run it prints the rows per
# second and the peak resident memory of koldar-run (/usr/bin/time -v).
# PostgreSQL runs at its default durability, as users run it.
#
#   bench/run-bench.sh [rows]
#
# Environment: KOLDAR_BUILD_DIR (default build/), KOLDAR_BENCH_KEEP=1 keeps
# the work folder, KOLDAR_BENCH_NO_PG=1 skips PostgreSQL, KOLDAR_BENCH_WRAP
# runs koldar-run under a tool (for example "valgrind --tool=callgrind"),
# KOLDAR_BENCH_PG_FETCH replaces the fetch options of the PostgreSQL
# connection string (default "UseDeclareFetch=1;Fetch=1000"; set it empty to
# run with the driver's defaults).
#
# Drivers' memory options (see the guide's ODBC notes): StepAPI=1 for the
# SQLite source, UseDeclareFetch=1;Fetch=1000 for PostgreSQL, so that the
# result sets are read in steps and not held whole in client memory. The
# SQLite destination runs with SyncPragma=OFF and JournalMode=WAL: each row
# is its own transaction there.
set -euo pipefail
rows="${1:-100000}"
bench="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$bench/.." && pwd)"
build="${KOLDAR_BUILD_DIR:-$root/build}"
runner="$build/app/koldar-run"
if [ ! -x "$runner" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target koldar-run
fi

work="$(mktemp -d /tmp/koldar-bench.XXXXXX)"
chmod 755 "$work"
pgdir=""
cleanup() {
  if [ -n "$pgdir" ] && [ -d "$pgdir/data" ]; then
    as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$pgdir"
  fi
  [ "${KOLDAR_BENCH_KEEP:-0}" = 1 ] && echo "work folder kept: $work" || rm -rf "$work"
}
trap cleanup EXIT
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

# Settings of koldar-run: protocol in the work folder, no traces, no boxes.
cat > "$work/koldar.conf" <<CONF
REGEDIT4

[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]
"DirLog"="$work/"
"FileLog"="bench.log"
"WriteOpr"=dword:00000001
"ShowErr"=dword:00000000
CONF
export KOLDAR_CONFIG="$work/koldar.conf"

echo "== generating $rows source rows"
python3 "$bench/gen_source.py" create "$work/source.db" "$rows"
src="DRIVER=SQLite3;Database=$work/source.db;StepAPI=1"
dst_sqlite="DRIVER=SQLite3;Database=$work/dest.db;StepAPI=1;SyncPragma=OFF;JournalMode=WAL"

dst_pg=""
if [ "${KOLDAR_BENCH_NO_PG:-0}" != 1 ]; then
  for d in /usr/lib/postgresql/*/bin; do [ -x "$d/pg_ctl" ] && pgbin="$d"; done
  pgdir="$(mktemp -d /tmp/koldar-bench-pg.XXXXXX)"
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
  pg_fetch="${KOLDAR_BENCH_PG_FETCH-UseDeclareFetch=1;Fetch=1000}"
  "$pgbin/psql" -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
    -c "create database bench encoding 'WIN1251' lc_collate 'C' lc_ctype 'C' template template0"
  dst_pg="DRIVER=PostgreSQL ANSI;Servername=127.0.0.1;Port=$port;Database=bench;UID=postgres;${pg_fetch:+$pg_fetch;}ConnSettings=set client_encoding to 'WIN1251'"
fi

profile() {  # profile <file> <dest> <process>
  printf '%s\r\n' "// benchmark" "PARAMETERS{" "}" "CONNECT{" "Source($src)" "Destination($2)" "}" "KOLDAR{" \
    "Name(bench)" "Schema(COPY)" "ConvertText(UNCHANGED)" \
    "Source(select id, code, name, unit, price, qty, weight, received, active, note from goods order by id)" \
    "Destination(process=$3 owner=public table=goods_copy)" "}" > "$1"
}

results=()
measure() {  # measure <label> <profile>
  local label="$1" ppl="$2" rc=0
  # shellcheck disable=SC2086
  /usr/bin/time -v -o "$work/time.txt" ${KOLDAR_BENCH_WRAP:-} "$runner" -v -f "$ppl" >"$work/out.txt" 2>&1 || rc=$?
  local secs kb
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.txt")
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  local rps
  rps=$(awk -v n="$rows" -v s="$secs" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }')
  local warn
  warn=$(iconv -f CP1251 -t UTF-8 "$work/out.txt" | sed -n 's/^Предупреждений: //p')
  results+=("$(printf '%-26s %10s %12s %10s %5s %6s' "$label" "$secs" "$rps" "$((kb / 1024))" "$rc" "${warn:-0}")")
  echo "   $label: ${secs}s, $rps rows/s, $((kb / 1024)) MB peak, exit $rc"
  [ "$rc" -eq 0 ] || sed -n '1,5p' "$work/out.txt"
}

# Rows of the destination and rows carrying the change, "rows/changed".
dest_check() {  # dest_check <dest>
  local q="select count(*) || '/' || sum(case when name like '%*' then 1 else 0 end) from goods_copy"
  if [ "$1" = "$dst_sqlite" ]; then sqlite3 "$work/dest.db" "$q"
  else "$pgbin/psql" -X -qAt -h 127.0.0.1 -p "$port" -U postgres -d bench -c "$q"; fi
}

run_set() {  # run_set <name> <dest> <phase...>
  local name="$1" dest="$2"; shift 2
  for process in "$@"; do
    profile "$work/$name-$process.ppl" "$dest" "$process"
    measure "$name $process" "$work/$name-$process.ppl"
    results[-1]+="  $(dest_check "$dest")"
  done
}

# SQLite has no owners: the profile's owner is ignored there.
echo "== CREATE"
run_set "SQLite->SQLite" "$dst_sqlite" CREATE
[ -n "$dst_pg" ] && run_set "SQLite->PostgreSQL" "$dst_pg" CREATE
echo "== changing 1% of the source rows: $(python3 "$bench/gen_source.py" change "$work/source.db" 1) rows"
echo "== REPLACE, then FULL (nothing left to do)"
run_set "SQLite->SQLite" "$dst_sqlite" REPLACE FULL
[ -n "$dst_pg" ] && run_set "SQLite->PostgreSQL" "$dst_pg" REPLACE FULL
echo "== removing 30% of the source rows: $(python3 "$bench/gen_source.py" shrink "$work/source.db" 30) rows"
echo "== FULL deletes them"
run_set "SQLite->SQLite_del" "$dst_sqlite" FULL
[ -n "$dst_pg" ] && run_set "SQLite->PostgreSQL_del" "$dst_pg" FULL

echo
printf '%-26s %10s %12s %10s %5s %6s  %s\n' "run ($rows rows)" "seconds" "rows/s" "peak MB" "exit" "warn" "dest rows/changed"
printf '%s\n' "${results[@]}"
