#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts the Firebird server that the tests of the
# server path need, runs every test with ctest and stops that server again, also when tests fail.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages
build
"$REPO_ROOT/scripts/fbserver.sh" start
trap '"$REPO_ROOT/scripts/fbserver.sh" stop' EXIT
source "$BUILD_DIR/test-server/env"
say "running the tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600
