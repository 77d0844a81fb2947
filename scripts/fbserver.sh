#!/usr/bin/env bash
# fbserver.sh start|restart|stop: the Firebird SuperServer on 127.0.0.1 that the tests of the server
# path use. start creates (or resets) the test user with a fresh random password, starts the server as
# the firebird user unless one already listens on port 3050, and writes the settings the tests read to
# $BUILD_DIR/test-server/env. restart starts the server that start had started again, ending it first
# if it still runs, and leaves the test user and its password alone (a test that kills the server
# brings it back this way). stop ends the server only if start had started it. The port is 3050
# unless BLOB_TEST_SERVER_PORT names another.
set -euo pipefail
source "$(dirname "$0")/common.sh"

STATE_DIR=$BUILD_DIR/test-server
PIDFILE=$STATE_DIR/firebird.pid
SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
SYSDBA_PASSWORD_FILE=/etc/firebird/3.0/SYSDBA.password
TEST_USER=BLOBTEST
PORT=${BLOB_TEST_SERVER_PORT:-3050}
# Databases of the server tests live where the server's firebird user may create files.
DATABASES=/tmp/blob-insert-test-server

listening() { (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null; }

# Runs user-management SQL: embedded on the security database while no server holds it; else as
# SYSDBA through the running server, on a scratch database (the server refuses remote access to its
# security database itself).
security_sql() {
  if listening; then
    [ -r "$SYSDBA_PASSWORD_FILE" ] || die "a Firebird server already runs, and $SYSDBA_PASSWORD_FILE is not readable"
    local scratch=$DATABASES/admin.fdb
    export ISC_USER=SYSDBA
    ISC_PASSWORD=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$SYSDBA_PASSWORD_FILE")
    export ISC_PASSWORD
    [ -e "$scratch" ] || echo "CREATE DATABASE '127.0.0.1/$PORT:$scratch';" | isql-fb -q -bail
    isql-fb -q -bail "127.0.0.1/$PORT:$scratch"
  else
    ISC_USER=SYSDBA isql-fb -q -bail "$SECURITY_DB"
  fi
}

start() {
  mkdir -p "$STATE_DIR" "$DATABASES"
  chmod 1777 "$DATABASES"
  local password
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  say "creating Firebird test user $TEST_USER"
  security_sql <<SQL || die "could not create the Firebird test user"
CREATE OR ALTER USER $TEST_USER PASSWORD '$password' USING PLUGIN Srp;
GRANT CREATE DATABASE TO USER $TEST_USER;
COMMIT;
SQL
  if listening; then
    say "a Firebird server already listens on 127.0.0.1:$PORT; using it"
    # Keep the pid file only when that server is the one an earlier start left running.
    [ -f "$PIDFILE" ] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null || rm -f "$PIDFILE"
  else
    launch || { stop; die "the Firebird server did not start listening on port $PORT"; }
  fi
  umask 077
  cat >"$STATE_DIR/env" <<ENV
export BLOB_TEST_SERVER=127.0.0.1/$PORT
export BLOB_TEST_USER=$TEST_USER
export BLOB_TEST_PASSWORD=$password
export BLOB_TEST_SERVER_DIR=$DATABASES
ENV
  # Only a server that this script started may be killed and restarted by a test.
  if [ -f "$PIDFILE" ]; then
    cat >>"$STATE_DIR/env" <<ENV
export BLOB_TEST_SERVER_PIDFILE=$(realpath "$PIDFILE")
export BLOB_TEST_SERVER_BUILD_DIR=$(realpath "$BUILD_DIR")
ENV
  fi
}

# Starts the server process and records its pid; fails when it does not listen within 10 seconds.
launch() {
  say "starting Firebird SuperServer on 127.0.0.1:$PORT"
  mkdir -p /var/run/firebird3.0 && chown firebird:firebird /var/run/firebird3.0
  start-stop-daemon --start --background --make-pidfile --pidfile "$PIDFILE" \
    --chuid firebird --exec /usr/sbin/firebird -- -p "$PORT" ||
    die "could not start /usr/sbin/firebird"
  for _ in $(seq 100); do listening && break; sleep 0.1; done
  listening
}

restart() {
  [ -f "$PIDFILE" ] || die "no server started by 'fbserver.sh start' to restart ($PIDFILE is missing)"
  start-stop-daemon --stop --quiet --oknodo --pidfile "$PIDFILE" --exec /usr/sbin/firebird \
    --retry TERM/10/KILL/5 || true
  # The port may still be taken by a server that this script did not start.
  ! listening || die "a Firebird server still listens on 127.0.0.1:$PORT"
  launch || die "the restarted Firebird server did not start listening on port $PORT"
}

stop() {
  if [ -f "$PIDFILE" ]; then
    say "stopping the Firebird server that the tests started"
    start-stop-daemon --stop --quiet --oknodo --pidfile "$PIDFILE" --retry TERM/10/KILL/5 || true
    rm -f "$PIDFILE"
  fi
  rm -f "$STATE_DIR/env"
}

case "${1:-}" in
  start) start ;;
  restart) restart ;;
  stop) stop ;;
  *) die "usage: fbserver.sh start|restart|stop" ;;
esac
