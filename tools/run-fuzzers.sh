#!/usr/bin/env bash
# Runs each fuzz target of the "fuzz" preset on its committed corpus (tests/fuzz/corpus/<name>)
# for a number of seconds (default 30) and fails on the first finding; the input that found
# it is kept in build/fuzz/findings. New inputs go to a scratch folder, never to the corpus.
#
#   tools/run-fuzzers.sh [seconds] [fuzz_target ...]     (default: every target)
#
# Build first: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift $(( $# > 0 ? 1 : 0 ))
bin=build/fuzz/bin
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for target in "$bin"/fuzz_*; do targets+=("$(basename "$target")"); done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $bin: build the fuzz preset first" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/fuzz/findings
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for target in "${targets[@]}"; do
  corpus=tests/fuzz/corpus/${target#fuzz_}
  mkdir -p "$scratch/$target" "$corpus"
  echo "=== $target: ${seconds} s on $corpus"
  if ! "$bin/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="build/fuzz/findings/$target-" "$scratch/$target" "$corpus" \
       >"$scratch/$target.log" 2>&1; then
    echo "!!! $target found a fault; its input is in build/fuzz/findings:" >&2
    grep -v '^\[operator\|^[|+]' "$scratch/$target.log" | tail -60 >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$scratch/$target.log" | tail -2
done
