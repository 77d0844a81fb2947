#!/usr/bin/env bash
# The benchmark command: installs what is missing, builds, starts the Firebird server for the server
# path, runs the insert benchmarks (about five minutes) and prints their table, and stops that server
# again, also when a benchmark fails; then the report-box benchmark (30,000 appends and the peak
# memory of a 10,000-row run of the window). Arguments go to InsertBench, e.g. for a quick run:
#   scripts/bench.sh --blocks 3 --growth-rows 2000
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages
build
"$REPO_ROOT/scripts/fbserver.sh" start
trap '"$REPO_ROOT/scripts/fbserver.sh" stop' EXIT
source "$BUILD_DIR/test-server/env"
say "running the benchmarks"
"$BUILD_DIR/bench/InsertBench" "$@"
"$BUILD_DIR/bench/ReportBoxBench" 30000 10000
