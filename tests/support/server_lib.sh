# Helpers the throwaway servers of the test suite share (sourced by
# pg_server.sh, pgbouncer.sh and maria_server.sh).

# Runs a command as the user postgres when root (PostgreSQL and pgbouncer
# refuse to run as root), else as it is.
as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# True when nothing listens on 127.0.0.1 at the port.
port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A port between 20000 and 59999, to be tried.
random_port() {
  echo $(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
}
