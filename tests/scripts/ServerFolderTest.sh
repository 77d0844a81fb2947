#!/usr/bin/env bash
# The folder of the test server's databases, made and removed by scripts/fbserver.sh's own functions
# (sourced, so that no server is started or stopped): symlinks planted at every name that another
# user could guess point to a folder that must stay as it was, the new folder is the firebird user's
# alone, and the removal takes that folder and nothing that a record could name instead.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "skipped: giving a folder to the firebird user needs root"; exit 77; }

fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
state() { stat -c '%a %U:%G' "$1"; }
# A database file as the server makes it: created by the firebird user.
create_as_firebird() { setpriv --reuid firebird --regid firebird --init-groups touch "$1"; }

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
parent=$scratch/tmp
target=$scratch/target
# Not sticky, so that the kernel's protection of symlinks in sticky folders does not hide a follow.
mkdir "$parent" "$target"
# The firebird user must reach the folder, as it reaches /tmp.
chmod 0755 "$scratch" "$parent" "$target"
chown daemon:daemon "$target"
before=$(state "$target")

BUILD_DIR=$scratch/build source "$(dirname "$0")/../../scripts/fbserver.sh"
FOLDER_PARENT=$parent
planted=("$parent/blob-insert-test-server" "$parent/blob-insert-test-server.XXXXXX"
         "$parent/blob-insert-test-server.$$")
for link in "${planted[@]}"; do ln -s "$target" "$link"; done

make_server_folder
[ "$(state "$target")" = "$before" ] || fail "the planted symlinks' target changed to $(state "$target")"
[ -z "$(ls -A "$target")" ] || fail "files appeared in the planted symlinks' target"
for link in "${planted[@]}"; do
  [ "$(readlink "$link")" = "$target" ] || fail "$link is no longer the planted symlink"
done
[[ $DATABASES == "$parent"/blob-insert-test-server.* && -d $DATABASES && ! -L $DATABASES ]] ||
  fail "the folder $DATABASES is not a new folder in $parent"
[ "$(state "$DATABASES")" = "700 firebird:firebird" ] || fail "the folder is $(state "$DATABASES")"
create_as_firebird "$DATABASES/blob.fdb" || fail "the firebird user cannot create a database in the folder"

made=$DATABASES
make_server_folder
[ "$DATABASES" != "$made" ] || fail "a second folder was not fresh"
create_as_firebird "$DATABASES/blob.fdb"
remove_server_folder
[ -d "$made" ] || fail "the removal took a folder that the record did not name"
[ ! -e "$DATABASES" ] || fail "the recorded folder $DATABASES was not removed"
[ ! -e "$FOLDER_RECORD" ] || fail "the record outlived its folder"

# A record that names a planted symlink (with a trailing slash too, through which rm -rf would empty
# its target) or any folder but one of make_server_folder's making removes nothing.
touch "$target/keep"
ln -s "$target" "$parent/blob-insert-test-server.AbC123"
for named in "$parent/blob-insert-test-server.AbC123" "$target" "$parent/blob-insert-test-server.AbC123/"; do
  echo "$named" >"$FOLDER_RECORD"
  remove_server_folder
  [ -e "$target/keep" ] || fail "a record naming $named removed the target's files"
  [ -L "$parent/blob-insert-test-server.AbC123" ] || fail "a record naming $named removed the symlink"
done
echo "the folder is made fresh, the firebird user's alone, and removed without following symlinks"
