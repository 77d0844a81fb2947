#!/usr/bin/env bash
# The benchmark command: installs what is missing, builds, runs the insert benchmarks (about ten
# minutes in both modes: the scaling of 1 to 8 clients takes four, the runner's repeated experiments
# three) and prints their tables,
# then the report-box benchmark (30,000 appends and the peak memory of a 10,000-row run of the
# window). Arguments go to InsertBench (--help lists them), e.g. for a quick run:
#   scripts/bench.sh --blocks 3 --growth-rows 2000 --clients-list 1,2 --scaling-blocks 1 --experiment-repeats 2
# The Firebird server for the server mode is started only when the arguments ask for that mode, and
# stopped again, also when a benchmark fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# Whether InsertBench's arguments ask for the server mode. Every option but --help takes a value.
# Without --modes, InsertBench compares in both modes when a server is named, and one is started
# for it then, as the benchmark command always did.
wants_server() {
  local modes=embedded,server growth_modes=embedded
  while [ $# -ge 2 ]; do
    case $1 in
      --modes) modes=$2 ;;
      --growth-modes) growth_modes=$2 ;;
    esac
    shift 2
  done
  [[ ,$modes,$growth_modes, == *,server,* ]]
}

install_packages
build
for argument in "$@"; do
  if [ "$argument" = --help ]; then
    exec "$BUILD_DIR/bench/InsertBench" --help
  fi
done
if wants_server "$@"; then
  "$REPO_ROOT/scripts/fbserver.sh" start
  trap '"$REPO_ROOT/scripts/fbserver.sh" stop' EXIT
  source "$BUILD_DIR/test-server/env"
fi
say "running the benchmarks"
"$BUILD_DIR/bench/InsertBench" "$@"
"$BUILD_DIR/bench/ReportBoxBench" 30000 10000
