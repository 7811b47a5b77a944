#!/usr/bin/env bash
# The throwaway MariaDB server of the test suite.
#
#   maria_server.sh start <state-file>   creates a data folder below /tmp,
#                                        starts mariadbd on 127.0.0.1 at a
#                                        free port, creates the login of the
#                                        tests and the databases "koldar"
#                                        (utf8mb4) and "koldar1251" (cp1251),
#                                        and writes the connection details
#                                        into <state-file> (key=value lines)
#   maria_server.sh stop <state-file>    stops that server, removes its folder
#                                        and the state file
#   maria_server.sh halt <state-file>    stops that server and keeps its folder
#   maria_server.sh resume <state-file>  starts a halted server again, on its
#                                        folder and port
#
# The log is flushed once a second, not at every commit, unless
# KOLDAR_MARIA_TRX_FLUSH says otherwise (the benchmarks pass 1, the server's
# default durability).
# A statement waits at most a minute for a lock (the server's default is a
# year): a test that leaves a transaction open fails instead of hanging.
# As root the server runs as the user mysql (mariadbd refuses root). The
# password of the login is random and lives only in the state file (mode 600).
set -euo pipefail
# shellcheck source=tests/support/server_lib.sh
. "$(dirname "$0")/server_lib.sh"

cmd="${1:-}"
state="${2:-}"
if [ -z "$cmd" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop|halt|resume <state-file>" >&2
  exit 2
fi

state_value() {
  sed -n "s/^$1=//p" "$state" | head -n 1
}

# Stops the server of the state file (a clean shutdown, then a kill after
# ten seconds) and keeps its folder.
halt_server() {
  local dir pid
  dir="$(state_value dir)"
  if [ -n "$dir" ] && [ -f "$dir/pid" ]; then
    pid="$(cat "$dir/pid" 2>/dev/null || true)"
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
}

stop_server() {
  [ -f "$state" ] || return 0
  local dir
  dir="$(state_value dir)"
  halt_server
  case "$dir" in
    /tmp/koldar-maria.*) rm -rf "$dir" ;;
  esac
  rm -f "$state"
}

user_args() {
  userarg=()
  [ "$(id -u)" -ne 0 ] || userarg=(--user=mysql)
}

# Starts mariadbd on $dir and $port; true once it answers.
start_mariadbd() {
  user_args
  mariadbd --no-defaults "${userarg[@]}" --datadir="$dir/data" --socket="$dir/sock" --port="$port" \
    --bind-address=127.0.0.1 --pid-file="$dir/pid" --log-error="$dir/server.log" \
    --character-set-server=utf8mb4 --skip-name-resolve --innodb-flush-log-at-trx-commit="${KOLDAR_MARIA_TRX_FLUSH:-2}" \
    --lock-wait-timeout=60 --innodb-lock-wait-timeout=60 \
    >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    mariadb-admin --no-defaults -S "$dir/sock" -uroot ping >/dev/null 2>&1 && return 0
    kill -0 $! 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

case "$cmd" in
  stop)
    stop_server
    ;;
  start)
    stop_server   # a server left behind by an interrupted run
    if ! command -v mariadbd >/dev/null || ! command -v mariadb-install-db >/dev/null; then
      echo "MariaDB server not installed (package mariadb-server)" >&2
      exit 1
    fi
    mkdir -p "$(dirname "$state")"
    dir="$(mktemp -d /tmp/koldar-maria.XXXXXX)"
    chmod 755 "$dir"
    userarg=()
    if [ "$(id -u)" -eq 0 ]; then
      chown mysql: "$dir"
      userarg=(--user=mysql)
    fi
    mariadb-install-db --no-defaults "${userarg[@]}" --datadir="$dir/data" --auth-root-authentication-method=normal \
      --skip-test-db --skip-name-resolve >"$dir/install.log" 2>&1 || {
        cat "$dir/install.log" >&2; rm -rf "$dir"; exit 1; }
    password="$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    started=""
    for attempt in 1 2 3 4 5 6 7 8; do
      port="$(random_port)"
      port_free "$port" || continue
      start_mariadbd && started=1 && break
    done
    if [ -z "$started" ]; then
      cat "$dir/server.log" >&2 || true
      [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null || true
      rm -rf "$dir"
      exit 1
    fi
    umask 077
    {
      echo "dir=$dir"
      echo "host=127.0.0.1"
      echo "port=$port"
      echo "user=koldar"
      echo "password=$password"
      echo "database=koldar"
      echo "database1251=koldar1251"
    } >"$state"
    mariadb --no-defaults -S "$dir/sock" -uroot -e "
      create user 'koldar'@'127.0.0.1' identified by '$password';
      grant all on *.* to 'koldar'@'127.0.0.1' with grant option;
      create database koldar character set utf8mb4;
      create database koldar1251 character set cp1251;" || { stop_server; exit 1; }
    echo "MariaDB test server on 127.0.0.1:$port ($dir)"
    ;;
  halt)
    halt_server
    ;;
  resume)
    dir="$(state_value dir)"
    port="$(state_value port)"
    [ -n "$dir" ] && [ -n "$port" ] || { echo "no server in $state" >&2; exit 1; }
    start_mariadbd || { cat "$dir/server.log" >&2; exit 1; }
    ;;
  *)
    echo "usage: $0 start|stop|halt|resume <state-file>" >&2
    exit 2
    ;;
esac
