#!/usr/bin/env bash
# Run benchmark of koldar-run (not a test): copies N rows (default 100 000,
# ten columns of mixed types) with CREATE from SQLite to SQLite and from
# SQLite to PostgreSQL, changes 1% of the source rows, and syncs both
# destinations with REPLACE and then FULL; then removes 30% of the source
# rows and runs FULL again, which deletes them (the peak memory of that run
# is what the deletion list costs). Every koldar-run is made twice on the
# same data, each into its own table: with BatchRows=1 (row by row, label
# "b=1") and with the default BatchRows (5000, label "b=5000").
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
# the BatchRows settings to run (default "1 5000"; "5000" alone skips the
# row-by-row runs, which take long at a million rows).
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
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi; }
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

# Settings of koldar-run: protocol in the work folder, no traces, no boxes;
# one file per BatchRows setting ("5000": the key left out, its default).
settings() {  # settings <file> [batch rows]
  {
    printf '%s\n' "REGEDIT4" "" "[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]" \
      "\"DirLog\"=\"$work/\"" "\"FileLog\"=\"bench.log\"" "\"WriteOpr\"=dword:00000001" "\"ShowErr\"=dword:00000000"
    [ -z "${2:-}" ] || printf '"BatchRows"=dword:%08x\n' "$2"
  } > "$1"
}
read -r -a batches <<<"${KOLDAR_BENCH_BATCHES:-1 5000}"
for batch in "${batches[@]}"; do
  if [ "$batch" = 5000 ]; then settings "$work/koldar-5000.conf"; else settings "$work/koldar-$batch.conf" "$batch"; fi
done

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
  pg_fetch="${KOLDAR_BENCH_PG_FETCH-}"
  "$pgbin/psql" -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
    -c "create database bench encoding 'UTF8' template template0"
  pg_sql() { PGCLIENTENCODING=UTF8 "$pgbin/psql" -X -qAt -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres "$@"; }
  dst_pg="DRIVER=PostgreSQL ANSI;Servername=127.0.0.1;Port=$port;Database=bench;UID=postgres${pg_fetch:+;$pg_fetch}"
fi

columns="id, code, name, unit, price, qty, weight, received, active, note"
profile() {  # profile <file> <dest> <process> <table>
  printf '%s\r\n' "// benchmark" "PARAMETERS{" "}" "CONNECT{" "Source($src)" "Destination($2)" "}" "KOLDAR{" \
    "Name(bench)" "Schema(COPY)" "ConvertText(UNCHANGED)" \
    "Source(select $columns from goods order by id)" \
    "Destination(process=$3 owner=public table=$4)" "}" > "$1"
}

results=()
declare -A secs_of=()
koldar_peak_kb=0
# Every measured command but the row-by-row runs is run $repeat times (the
# machine's speed varies from second to second): the median time counts,
# and the largest peak memory. Before each run after the first, the command
# in $reset (if any) puts back what the run changed; it is not timed.
repeat="${KOLDAR_BENCH_REPEAT:-3}"
reset=""
once() {  # once <command...>: sets secs, kb and rc; its standard output in $work/out.txt
  rc=0
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1 || rc=$?
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.txt")
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  secs="${secs:-0}" kb="${kb:-0}"
}
measure() {  # measure <label> <command...>; the last run's standard output in $work/out.txt
  local label="$1" n="$repeat" times=() peak=0 k
  shift
  [[ "$label" == *" b=1" ]] && n=1
  for ((k = 0; k < n; k++)); do
    [ -z "$reset" ] || [ "$k" -eq 0 ] || eval "$reset"
    once "$@"
    times+=("$secs")
    [ "$kb" -le "$peak" ] || peak="$kb"
    [ "$rc" -eq 0 ] || break
  done
  secs=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
  kb="$peak"
  [ "${#times[@]}" -le 1 ] || echo "   $label: runs of ${times[*]} s"
  secs_of["$label"]="$secs"
  local rps
  rps=$(awk -v n="$rows" -v s="$secs" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }')
  local warn
  warn=$(sed -n 's/^Предупреждений: //p' "$work/out.txt" 2>/dev/null || true)
  results+=("$(printf '%-34s %10s %12s %10s %5s %6s' "$label" "$secs" "$rps" "$((kb / 1024))" "$rc" "${warn:-0}")")
  echo "   $label: ${secs}s, $rps rows/s, $((kb / 1024)) MB peak, exit $rc"
  [ "$rc" -eq 0 ] || sed -n '1,5p' "$work/out.txt"
  return 0
}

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
  sqlite3 -csv "$work/source.db" "select $columns from goods order by id" > "$work/goods.csv"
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
  local what="$1" target="$2" run="$3" den=0 l
  shift 3
  [ -n "${secs_of[$run]:-}" ] || { printf '%-52s %8s\n' "$what" "n/a"; return 0; }
  for l in "$@"; do
    [ -n "${secs_of[$l]:-}" ] || { printf '%-52s %8s\n' "$what" "n/a"; return 0; }
    den=$(awk -v a="$den" -v b="${secs_of[$l]}" 'BEGIN { print a + b }')
  done
  awk -v w="$what" -v n="${secs_of[$run]}" -v d="$den" -v t="$target" 'BEGIN {
    if (d <= 0) { printf "%-52s %8s\n", w, "n/a"; exit }
    r = n / d; printf "%-52s %8.2f  (target <= %s: %s)\n", w, r, t, (r <= t ? "met" : "missed") }'
}
echo
echo "ratios (b=5000, the default BatchRows)"
if [ -n "$dst_pg" ]; then
  ratio "CREATE SQLite->PG / pgloader" 1 "SQLite->PostgreSQL CREATE b=5000" "pgloader SQLite->PostgreSQL"
fi
ratio "CREATE SQLite->SQLite / ODBC copy" 1.5 "SQLite->SQLite CREATE b=5000" "ODBC copy SQLite->SQLite"
ratio "REPLACE SQLite->SQLite / (scan source + dest)" 2 "SQLite->SQLite REPLACE b=5000" "scan source" "scan dest SQLite"
ratio "FULL SQLite->SQLite / (scan source + dest)" 2 "SQLite->SQLite FULL b=5000" "scan source" "scan dest SQLite"
if [ -n "$dst_pg" ]; then
  ratio "REPLACE SQLite->PG / (scan source + dest)" 2 "SQLite->PostgreSQL REPLACE b=5000" "scan source" "scan dest PostgreSQL"
  ratio "FULL SQLite->PG / (scan source + dest)" 2 "SQLite->PostgreSQL FULL b=5000" "scan source" "scan dest PostgreSQL"
fi
awk -v kb="$koldar_peak_kb" 'BEGIN { mb = kb / 1024; printf "%-52s %8.1f  (target < 64: %s)\n",
  "largest peak MB of the koldar-run runs", mb, (mb < 64 ? "met" : "missed") }'
