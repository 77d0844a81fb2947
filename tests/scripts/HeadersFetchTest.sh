#!/usr/bin/env bash
# Firebird's headers as scripts/common.sh fetches them with apt from the machine's own Debian mirror,
# into a scratch build folder: the pinned package's headers appear, a pin of a version that the index
# lacks fails naming the versions it holds, a pin of another SHA-256 unpacks nothing, and the system's
# apt lists and configuration stay as they were.
set -euo pipefail

fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
# The system's apt lists and configuration, as one hash of the names and contents of their files that
# this user can read.
system_apt() {
  find /var/lib/apt/lists /etc/apt \( ! -readable -prune \) -o \( -type f -print \) | sort | xargs sha256sum | sha256sum
}

scripts=$(dirname "$0")/../../scripts
read -r name _ package version _ < <(grep -v '^#' "$scripts/firebird-headers.txt")
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
# As open as a build folder, so that apt's downloads can run as its own user.
chmod 0755 "$scratch"
before=$(system_apt)

# install SED_SCRIPT: installs the headers into a fresh build folder from a copy of the scripts whose
# pin SED_SCRIPT edited, with the failure's words in $scratch/error.
install() {
  rm -rf "$scratch/repo" "$scratch/build"
  mkdir -p "$scratch/repo/scripts"
  cp "$scripts/common.sh" "$scratch/repo/scripts/"
  sed "$1" "$scripts/firebird-headers.txt" >"$scratch/repo/scripts/firebird-headers.txt"
  (BUILD_DIR=$scratch/build && source "$scratch/repo/scripts/common.sh" && install_firebird_headers) \
    >/dev/null 2>"$scratch/error"
}
# Nothing of the package is left in the build folder after a failure.
nothing_unpacked() {
  [ ! -e "$scratch/build/firebird/$name" ] && [ ! -e "$scratch/build/firebird/$name.partial" ] ||
    fail "$1: headers were unpacked"
  [ -z "$(find "$scratch/build" -name '*.deb')" ] || fail "$1: the package was left behind"
}

install '' || fail "the pinned headers were not installed: $(cat "$scratch/error")"
# Firebird 4.0's batch interface, which is what the build needs these headers for.
grep -q 'class IBatch ' "$scratch/build/firebird/$name/usr/include/firebird/IdlFbInterfaces.h" ||
  fail "the headers in $name do not declare Firebird 4.0's batch interface"
[ ! -e "$scratch/build/firebird/apt" ] || fail "apt's state was left behind after the headers were installed"

! install "s/ $version / 0.0-1 /" || fail "a pin of a version that the index lacks installed headers"
grep -qF "holds $package $version (" "$scratch/error" ||
  fail "a pin of a version that the index lacks did not name the versions it holds: $(cat "$scratch/error")"
nothing_unpacked "a pin of a version that the index lacks"

! install 's/ [0-9a-f]\{64\}$/ e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855/' ||
  fail "a package of another SHA-256 than the pinned one was installed"
grep -qF "does not have the pinned SHA-256" "$scratch/error" ||
  fail "a package of another SHA-256 did not fail on its hash: $(cat "$scratch/error")"
nothing_unpacked "a package of another SHA-256"

[ "$(system_apt)" = "$before" ] || fail "the system's apt lists or configuration changed"
echo "the pinned headers install through apt, a missing version and a wrong hash fail, the system's lists stay"
