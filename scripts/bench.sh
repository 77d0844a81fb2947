#!/usr/bin/env bash
# The benchmark command: installs what is missing, builds, runs the insert benchmarks on the system's
# Firebird (the tool against the native loop for every way of writing and client count, interleaved
# in blocks, with an A/A row; the growth of a long run; the runner's repeated experiments) and prints
# their tables, then the same comparisons on each installed Firebird runtime, then the tool's own
# share of the instructions a row under callgrind (row by row, in transactions of 10 rows, in batches
# of 50), then the report-box benchmark (30,000 appends and the peak memory of a 10,000-row run of the
# window), then the window's own time between two inserts on a real X server (Xvfb, 20 runs of 40
# rows, under a minute). Arguments go to InsertBench (--help lists them), e.g. for a quick run:
#   scripts/bench.sh --blocks 6 --block-rows 20 --growth-rows 2000 --clients-list 1,2 --experiment-repeats 2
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

# The arguments that shape the comparisons, which the engines' comparisons take too.
comparison_arguments() {
  while [ $# -ge 2 ]; do
    case $1 in
      --blocks | --block-rows | --clients-list | --forced-writes) printf '%s\n%s\n' "$1" "$2" ;;
    esac
    shift 2
  done
}

# InsertBench's options as pairs of a name and its value, whether given "--name value" or
# "--name=value", for the two readers above.
pairs=()
for argument in "$@"; do
  case $argument in
    --*=*) pairs+=("${argument%%=*}" "${argument#*=}") ;;
    *) pairs+=("$argument") ;;
  esac
done

install_packages
install_firebird_runtimes ||
  die "could not install Firebird $FIREBIRD_RUNTIMES_MISSING (why: $FIREBIRD_RUNTIMES_LOG)"
install_firebird_headers
build
for argument in "$@"; do
  if [ "$argument" = --help ]; then
    exec "$BUILD_DIR/bench/InsertBench" --help
  fi
done
if wants_server "${pairs[@]}"; then
  "$REPO_ROOT/scripts/fbserver.sh" start
  trap '"$REPO_ROOT/scripts/fbserver.sh" stop' EXIT
  source "$BUILD_DIR/test-server/env"
fi
say "running the benchmarks"
"$BUILD_DIR/bench/InsertBench" "$@"
# The same comparison, embedded, on each installed runtime: the benchmark's own connections and the
# databases it makes all go through the runtime's library and engine.
mapfile -t comparison < <(comparison_arguments "${pairs[@]}")
for runtime in "$FIREBIRD_RUNTIMES"/[0-9]*/firebird/embedded/runtime; do
  version=${runtime#"$FIREBIRD_RUNTIMES/"}
  say "the tool against the native loop on Firebird ${version%%/*}, embedded"
  FIREBIRD=$runtime LD_LIBRARY_PATH=$runtime:$FIREBIRD_RUNTIMES/compat "$BUILD_DIR/bench/InsertBench" \
    --modes embedded --growth-rows 0 --experiment-repeats 0 "${comparison[@]}"
done

# instruction_share LABEL ROWS RUNTIME [RUNNER ARGUMENTS...]: the tool's own share of the instructions
# of a run of ROWS rows into a fresh embedded database, counted by callgrind from the first insert to
# the last (the start-up and the end left out), on the system's Firebird or on RUNTIME. Valgrind cannot
# follow the program's start of itself on a runtime, so the runtime's environment is set as that start
# sets it.
instruction_share() {
  local label=$1 rows=$2 runtime=$3 folder
  shift 3
  folder=$(mktemp -d)
  local environment=()
  [ -z "$runtime" ] || environment=(BLOB_INSERT_BENCH_RUNTIME="$runtime" FIREBIRD="$runtime"
    LD_LIBRARY_PATH="$runtime:$FIREBIRD_RUNTIMES/compat")
  env "${environment[@]}" "$PROGRAM_DIR/blob-insert-bench" "$@" --database "$folder/i.fdb" --create --count 1 \
    --quiet >/dev/null
  env "${environment[@]}" valgrind --tool=callgrind --callgrind-out-file="$folder/callgrind.%p" \
    --collect-atstart=no '--toggle-collect=*RunInserts*' '--toggle-collect=*RunUnits*' \
    "$PROGRAM_DIR/blob-insert-bench" "$@" --database "$folder/i.fdb" --count "$rows" --quiet \
    >/dev/null 2>"$folder/valgrind.log" || die "callgrind's run failed: $(tail -3 "$folder/valgrind.log")"
  python3 "$REPO_ROOT/bench/instruction_shares.py" --rows "$rows" --label "$label" "$folder"/callgrind.*
  rm -rf "$folder"
}
say "the tool's own instructions a row (callgrind): the runner's code, Qt's and the C++ library's"
instruction_share "row by row, Firebird 3.0.11 (target <= 1%)" 1000 ""
instruction_share "10 rows a transaction, Firebird 3.0.11 (target <= 1%)" 1000 "" --rows-per-transaction 10
for runtime in "$FIREBIRD_RUNTIMES"/5.*/firebird/embedded/runtime; do
  [ -e "$runtime" ] || continue
  instruction_share "batches of 50, Firebird 5 (target <= 2%)" 1000 "$runtime" --engine 5 --batch 50
done
"$BUILD_DIR/bench/ReportBoxBench" 30000 10000
say "the window's own time between two inserts, on Xvfb"
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$BUILD_DIR/bench/WindowPaceBench" 20 40
