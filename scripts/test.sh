#!/usr/bin/env bash
# The test command: installs what is missing (the Firebird 4 and 5 runtimes too), builds, starts the
# Firebird server that the tests of the server path need, runs every test with ctest, then runs them all again in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (the set-up scripts' own tests, shell, once), and stops that server
# again, also when tests fail.
set -euo pipefail
source "$(dirname "$0")/common.sh"

SANITIZED_DIR=$BUILD_DIR/sanitized
SANITIZER_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

install_packages
# The tests run on every installed engine, so a runtime that cannot be installed fails the command.
install_firebird_runtimes ||
  die "could not install Firebird $FIREBIRD_RUNTIMES_MISSING, which the tests run on (why: $FIREBIRD_RUNTIMES_LOG)"
install_firebird_headers
build
# The engine matrix runs in the plain build only.
build "$SANITIZED_DIR" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$SANITIZER_FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DENGINE_MATRIX=OFF \
  -DFIREBIRD_RUNTIMES_DIR="$FIREBIRD_RUNTIMES"
"$REPO_ROOT/scripts/fbserver.sh" start
trap '"$REPO_ROOT/scripts/fbserver.sh" stop' EXIT
source "$BUILD_DIR/test-server/env"

say "running the tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600

say "running the tests again under AddressSanitizer and UndefinedBehaviorSanitizer"
# The leak check's tracer crashes on the dynamic TLS that it records of Firebird's engine plugin, which
# the client loads with dlopen ("Tracer caught signal 11"); not recording it avoids that. The list of
# suppressions used would follow every program's own standard error, where the tests read what the
# program said: it is left out.
ASAN_OPTIONS=intercept_tls_get_addr=0 \
  LSAN_OPTIONS=suppressions=$REPO_ROOT/tests/sanitizers/lsan.supp:print_suppressions=0 \
  ctest --test-dir "$SANITIZED_DIR" --output-on-failure --timeout 900 --label-exclude scripts
