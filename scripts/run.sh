#!/usr/bin/env bash
# The run command: installs what is missing, builds, creates the embedded database and the program's
# settings file beside the program when they do not exist yet, and starts the program.
set -euo pipefail
source "$(dirname "$0")/common.sh"

DATABASE=$PROGRAM_DIR/BLOB.FDB
SETTINGS=$PROGRAM_DIR/DM_BlobBDE.ini

install_packages
# Firebird 4 and 5 are for the runner's --engine; the window and the system's Firebird do without them.
install_firebird_runtimes ||
  printf 'warning: could not install Firebird %s (why: %s); the system'"'"'s Firebird works as before\n' \
    "$FIREBIRD_RUNTIMES_MISSING" "$FIREBIRD_RUNTIMES_LOG" >&2
install_firebird_headers
build

if [ -e "$DATABASE" ]; then
  say "using the database $DATABASE"
else
  say "creating the embedded database $DATABASE"
  ISC_USER=SYSDBA "$REPO_ROOT/scripts/create-database.sh" "$DATABASE" || die "could not create $DATABASE"
fi

if [ -e "$SETTINGS" ]; then
  say "using the settings file $SETTINGS"
else
  say "writing the settings file $SETTINGS (readable by its owner only)"
  # The embedded engine does not check passwords, but the tool refuses a blank one; a fresh random
  # one keeps any fixed secret out of the sources.
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  (umask 077 && cat >"$SETTINGS" <<INI
[DATABASE]
SERVER=
DBFILE=$DATABASE
UserID=SYSDBA
Passwd=$password
INI
  )
fi

[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] ||
  die "no display to open the window on: set DISPLAY (or run this command under xvfb-run)"
say "starting $PROGRAM"
exec "$PROGRAM"
