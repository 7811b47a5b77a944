# Shared steps of the run benchmarks (sourced, not run): the work folder and
# its clean-up, the throwaway database servers, koldar-run's settings file,
# one timed command with its peak memory, and the ratio lines.
#
# A script sources this file after setting `bench` (its own folder), then
# calls bench_work <prefix> before anything else.
# shellcheck shell=bash disable=SC2034,SC2154

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi; }
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

pgdir=""
maria_state=""
bench_cleanup() {
  if [ -n "$pgdir" ] && [ -d "$pgdir/data" ]; then
    as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$pgdir"
  fi
  if [ -n "$maria_state" ]; then
    bash "$bench/../tests/support/maria_server.sh" stop "$maria_state" >/dev/null 2>&1 || true
  fi
  if [ "${KOLDAR_BENCH_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}

# bench_work <prefix>: the work folder /tmp/<prefix>.XXXXXX in $work, removed
# at exit with the servers started below (KOLDAR_BENCH_KEEP=1 keeps it).
bench_work() {
  work="$(mktemp -d "/tmp/$1.XXXXXX")"
  chmod 755 "$work"
  trap bench_cleanup EXIT
}

# start_pg: a throwaway PostgreSQL at its default durability on a free
# loopback port, with an empty UTF-8 database "bench". Sets pgbin, pgdir,
# port, pg_sql (psql on it: pg_sql -d <db> ...) and pg_conn (the connection
# string of the database "bench", without fetch options).
start_pg() {
  local d p
  for d in /usr/lib/postgresql/*/bin; do [ -x "$d/pg_ctl" ] && pgbin="$d"; done
  pgdir="$(mktemp -d /tmp/koldar-bench-pg.XXXXXX)"
  chmod 700 "$pgdir"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$pgdir"
  as_pg "$pgbin/initdb" -D "$pgdir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$pgdir/initdb.log" 2>&1
  port=""
  for _ in 1 2 3 4 5 6; do
    p=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && continue
    if as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -t 60 \
        -o "-p $p -k $pgdir -c listen_addresses=127.0.0.1" start >/dev/null; then
      port=$p; break
    fi
  done
  [ -n "$port" ] || { echo "PostgreSQL did not start" >&2; exit 1; }
  pg_sql -d postgres -c "create database bench encoding 'UTF8' template template0"
  pg_conn="DRIVER=PostgreSQL ANSI;Servername=127.0.0.1;Port=$port;Database=bench;UID=postgres"
}
pg_sql() { PGCLIENTENCODING=UTF8 PGOPTIONS="-c client_min_messages=warning" "$pgbin/psql" -X -qAt -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres "$@"; }

# start_maria: the test suite's throwaway MariaDB (InnoDB, utf8mb4) on a free
# loopback port. Sets maria_port, maria_user, maria_password, maria_sql
# (the client on the database "koldar": maria_sql -e ...) and maria_conn.
start_maria() {
  maria_state="$work/maria.state"
  bash "$bench/../tests/support/maria_server.sh" start "$maria_state" >/dev/null
  maria_port="$(sed -n 's/^port=//p' "$maria_state")"
  maria_user="$(sed -n 's/^user=//p' "$maria_state")"
  maria_password="$(sed -n 's/^password=//p' "$maria_state")"
  maria_conn="DRIVER=MariaDB Unicode;SERVER=127.0.0.1;PORT=$maria_port;DATABASE=koldar;UID=$maria_user;PWD=$maria_password"
}
maria_sql() {
  MYSQL_PWD="$maria_password" mariadb --no-defaults -h 127.0.0.1 -P "$maria_port" -u "$maria_user" \
    --default-character-set=utf8mb4 -N -B koldar "$@"
}

# koldar_settings <file> [batch rows] [bulk load]: koldar-run's settings for
# a benchmark: the protocol in the work folder, operations written, no boxes;
# BatchRows and BulkLoad left at their defaults unless given.
koldar_settings() {
  {
    printf '%s\n' "REGEDIT4" "" "[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]" \
      "\"DirLog\"=\"$work/\"" "\"FileLog\"=\"bench.log\"" "\"WriteOpr\"=dword:00000001" "\"ShowErr\"=dword:00000000"
    [ -z "${2:-}" ] || printf '"BatchRows"=dword:%08x\n' "$2"
    [ -z "${3:-}" ] || printf '"BulkLoad"=dword:%08x\n' "$3"
  } > "$1"
}

# timed <command...>: runs it under /usr/bin/time -v; sets secs (wall clock),
# kb (peak resident set) and rc; its output in $work/out.txt.
timed() {
  rc=0
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1 || rc=$?
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.txt")
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  secs="${secs:-0}" kb="${kb:-0}"
}

# measure <label> <command...>: a measured command, run $repeat times with
# the command in $reset between runs; its median time in secs_of[<label>] and
# a line of results (label, seconds, rows/s of $rows, peak MB, exit, the
# warnings koldar-run counted). The last run's output in $work/out.txt.
results=()
declare -A secs_of=()
# Every measured command but the row-by-row runs is run $repeat times (the
# machine's speed varies from second to second): the median time counts,
# and the largest peak memory. Before each run after the first, the command
# in $reset (if any) puts back what the run changed; it is not timed.
repeat="${repeat:-${KOLDAR_BENCH_REPEAT:-3}}"
reset=""
measure() {  # measure <label> <command...>; the last run's standard output in $work/out.txt
  local label="$1" n="$repeat" times=() peak=0 k
  shift
  [[ "$label" == *" b=1" ]] && n=1
  for ((k = 0; k < n; k++)); do
    [ -z "$reset" ] || [ "$k" -eq 0 ] || eval "$reset"
    timed "$@"
    times+=("$secs")
    [ "$kb" -le "$peak" ] || peak="$kb"
    [ "$rc" -eq 0 ] || break
  done
  secs=$(median "${times[@]}")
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

median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

# ratio <what> <target> <seconds> <yardstick seconds...>: one line with the
# ratio of the run to the sum of its yardsticks and whether it meets the target.
ratio_line() {
  local what="$1" target="$2" num="$3" den=0 s
  shift 3
  for s in "$@"; do
    [ -n "$s" ] || { printf '%-52s %8s\n' "$what" "n/a"; return 0; }
    den=$(awk -v a="$den" -v b="$s" 'BEGIN { print a + b }')
  done
  awk -v w="$what" -v n="$num" -v d="$den" -v t="$target" 'BEGIN {
    if (n == "" || d <= 0) { printf "%-52s %8s\n", w, "n/a"; exit }
    r = n / d; printf "%-52s %8.2f  (target <= %s: %s)\n", w, r, t, (r <= t ? "met" : "missed") }'
}
