#!/usr/bin/env bash
# A pgbouncer in transaction mode in front of the suite's PostgreSQL server,
# for the tests of a run behind a pooler. Every client logs in as the one
# login given; at most three server sessions serve them all (a run's
# statement, another application's and the session a stop cancels from).
#
#   pgbouncer.sh start <dir> <server-port> <login> <password>
#       takes <dir> (new or empty; every user on the way must reach it:
#       under /tmp, not in a private folder), starts pgbouncer on 127.0.0.1
#       at a free port for the database "koldar", prints the port
#   pgbouncer.sh stop <dir>
#       stops it and removes <dir>
#
# pgbouncer refuses to run as root: as root it runs as the user postgres.
set -euo pipefail
# shellcheck source=tests/support/server_lib.sh
. "$(dirname "$0")/server_lib.sh"

cmd="${1:-}"
dir="${2:-}"
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start <dir> <server-port> <login> <password> | stop <dir>" >&2
  exit 2
fi

case "$cmd" in
  stop)
    if [ -f "$dir/pgbouncer.pid" ]; then
      pid="$(cat "$dir/pgbouncer.pid")"
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    rm -rf "$dir"
    ;;
  start)
    server_port="$3" login="$4" password="$5"
    mkdir -p "$dir"
    chmod 700 "$dir"
    printf '"%s" "%s"\n' "$login" "$password" >"$dir/users.txt"
    chmod 600 "$dir/users.txt"
    for attempt in 1 2 3 4 5 6 7 8; do
      port="$(random_port)"
      port_free "$port" || continue
      cat >"$dir/pgbouncer.ini" <<INI
[databases]
koldar = host=127.0.0.1 port=$server_port dbname=koldar

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = trust
auth_file = $dir/users.txt
pool_mode = transaction
default_pool_size = 3
ignore_startup_parameters = extra_float_digits,client_encoding
logfile = $dir/pgbouncer.log
pidfile = $dir/pgbouncer.pid
INI
      if [ "$(id -u)" -eq 0 ]; then chown -R postgres: "$dir"; fi
      if as_postgres pgbouncer -d -q "$dir/pgbouncer.ini"; then
        for _ in $(seq 100); do
          port_free "$port" || { echo "$port"; exit 0; }
          sleep 0.05
        done
      fi
      [ -f "$dir/pgbouncer.pid" ] && kill "$(cat "$dir/pgbouncer.pid")" 2>/dev/null || true
    done
    cat "$dir/pgbouncer.log" >&2 2>/dev/null || true
    exit 1
    ;;
  *)
    echo "usage: $0 start|stop <dir> ..." >&2
    exit 2
    ;;
esac
