#!/usr/bin/env bash
# fbserver.sh start|restart|stop: the Firebird SuperServer on 127.0.0.1 that the tests of the server
# path use. start creates (or resets) the test user with a fresh random password, starts the server as
# the firebird user unless one already listens on port 3050, and writes the settings the tests read to
# $BUILD_DIR/test-server/env. restart starts the server that start had started again, ending it first
# if it still runs, and leaves the test user and its password alone (a test that kills the server
# brings it back this way). stop ends the server only if start had started it. The port is 3050
# unless BLOB_TEST_SERVER_PORT names another.
# The databases of the server tests live in a folder that each start makes afresh in /tmp, the
# firebird user's alone (so a server that already listens must run as that user too), and that
# stop removes again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

STATE_DIR=$BUILD_DIR/test-server
PIDFILE=$STATE_DIR/firebird.pid
SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
SYSDBA_PASSWORD_FILE=/etc/firebird/3.0/SYSDBA.password
TEST_USER=BLOBTEST
PORT=${BLOB_TEST_SERVER_PORT:-3050}
# Where the server's firebird user can reach the folder of the databases; the test of the folder
# sets another.
FOLDER_PARENT=/tmp
# The folder that start made, for stop (and the next start) to remove.
FOLDER_RECORD=$STATE_DIR/databases-folder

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

# Makes a fresh folder for the databases, records it, and sets DATABASES to it. Another local user
# may have planted a symlink at any name in the world-writable parent; mktemp makes the folder
# itself and picks another name rather than follow one. The server creates the databases as the
# firebird user; root, which runs the tests, needs no permission to read or remove them.
make_server_folder() {
  mkdir -p "$STATE_DIR"
  DATABASES=$(mktemp -d "$FOLDER_PARENT/blob-insert-test-server.XXXXXX") ||
    die "could not make a folder in $FOLDER_PARENT"
  echo "$DATABASES" >"$FOLDER_RECORD"
  chmod 0700 "$DATABASES"
  chown firebird:firebird "$DATABASES"
}

# Removes the folder that a start recorded, and nothing else: the record must name a folder of
# make_server_folder's making, not a symlink (rm would not follow one anyway).
remove_server_folder() {
  [ -f "$FOLDER_RECORD" ] || return 0
  local folder
  folder=$(<"$FOLDER_RECORD")
  if [[ $folder =~ ^"$FOLDER_PARENT"/blob-insert-test-server\.[A-Za-z0-9]{6}$ && -d $folder && ! -L $folder ]]; then
    rm -rf -- "$folder"
  fi
  rm -f "$FOLDER_RECORD"
}

start() {
  # A start whose stop never ran left its folder; its databases are of no use to anyone now.
  remove_server_folder
  make_server_folder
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
  remove_server_folder
  rm -f "$STATE_DIR/env"
}

# Sourced, as by the test of the folder, the script only defines its functions.
if [[ ${BASH_SOURCE[0]} != "$0" ]]; then return 0; fi

case "${1:-}" in
  start) start ;;
  restart) restart ;;
  stop) stop ;;
  *) die "usage: fbserver.sh start|restart|stop" ;;
esac
