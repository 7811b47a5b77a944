#!/usr/bin/env bash
# The throwaway PostgreSQL cluster of the test suite.
#
#   pg_server.sh start <state-file>   creates a cluster in a new folder below
#                                     /tmp, starts it on 127.0.0.1 at a free
#                                     port, creates the database "koldar" and
#                                     writes the connection details into
#                                     <state-file> (key=value lines)
#   pg_server.sh stop <state-file>    stops that cluster, removes its folder
#                                     and the state file
#
# As root the server runs as the user postgres (root may not run it). The
# superuser password is random and lives only in the state file (mode 600).
set -euo pipefail
# shellcheck source=tests/support/server_lib.sh
. "$(dirname "$0")/server_lib.sh"

cmd="${1:-}"
state="${2:-}"
if [ -z "$cmd" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop <state-file>" >&2
  exit 2
fi

bindir="${KOLDAR_PG_BINDIR:-}"
if [ -z "$bindir" ]; then
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/pg_ctl" ] && bindir="$d"
  done
fi
if [ -z "$bindir" ] || [ ! -x "$bindir/pg_ctl" ]; then
  echo "PostgreSQL server binaries not found (set KOLDAR_PG_BINDIR)" >&2
  exit 1
fi

state_value() {
  sed -n "s/^$1=//p" "$state" | head -n 1
}

stop_cluster() {
  [ -f "$state" ] || return 0
  local dir
  dir="$(state_value dir)"
  if [ -n "$dir" ] && [ -d "$dir/data" ]; then
    as_postgres "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  case "$dir" in
    /tmp/koldar-pg.*) rm -rf "$dir" ;;
  esac
  rm -f "$state"
}

case "$cmd" in
  stop)
    stop_cluster
    ;;
  start)
    stop_cluster   # a cluster left behind by an interrupted run
    mkdir -p "$(dirname "$state")"
    dir="$(mktemp -d /tmp/koldar-pg.XXXXXX)"
    chmod 700 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
    password="$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    printf '%s\n' "$password" | as_postgres tee "$dir/pwfile" >/dev/null
    as_postgres "$bindir/initdb" -D "$dir/data" -U postgres -A scram-sha-256 \
      --pwfile="$dir/pwfile" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
    as_postgres rm -f "$dir/pwfile"
    started=""
    for attempt in 1 2 3 4 5 6 7 8; do
      port="$(random_port)"
      port_free "$port" || continue
      if as_postgres "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
          -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
          start >/dev/null; then
        started=1
        break
      fi
    done
    if [ -z "$started" ]; then
      cat "$dir/server.log" >&2 || true
      rm -rf "$dir"
      exit 1
    fi
    umask 077
    {
      echo "dir=$dir"
      echo "host=127.0.0.1"
      echo "port=$port"
      echo "user=postgres"
      echo "password=$password"
      echo "database=koldar"
      echo "database1251=koldar1251"
    } >"$state"
    # The test database is UTF-8, as a new server makes it; a second one
    # keeps Windows-1251, as older servers of users do.
    PGPASSWORD="$password" "$bindir/psql" -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
      -c "create database koldar" \
      -c "create database koldar1251 encoding 'WIN1251' lc_collate 'C' lc_ctype 'C' template template0" || {
        stop_cluster; exit 1; }
    echo "PostgreSQL test server on 127.0.0.1:$port ($dir)"
    ;;
  *)
    echo "usage: $0 start|stop <state-file>" >&2
    exit 2
    ;;
esac
