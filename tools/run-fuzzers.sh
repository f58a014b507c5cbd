#!/usr/bin/env bash
# Runs each fuzz target of the "fuzz" preset on its committed corpus (tests/fuzz/corpus/<name>,
# the target's name without "fuzz_") for a number of seconds (default 30), as many targets at a
# time as the machine has cores, and fails if any of them finds a fault; the input that found it
# is kept in build/fuzz/findings. New inputs and the files a target writes go to a scratch
# folder that is removed at the end, never to the corpus.
#
#   tools/run-fuzzers.sh [seconds] [fuzz_target ...]     (default: every target)
#
# Build first: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [seconds] [fuzz_target ...]   (seconds: a whole number above 0, default 30)" >&2
  exit 2
}
seconds=${1:-30}
shift $(( $# > 0 ? 1 : 0 ))
# A target's name in the place of the seconds is refused, never run as a time.
[[ $seconds =~ ^[0-9]+$ && $seconds =~ [1-9] ]] || usage
bin=build/fuzz/bin
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every target the build declares, built or not: one that is missing is a fault of the run.
  mapfile -t targets < <(sed -n 's/^kestrin_add_fuzzer(\(fuzz_[a-z_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
fi
missing=()
for target in "${targets[@]}"; do
  [ -x "$bin/$target" ] || missing+=("$target")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "the fuzz build is missing ${missing[*]} in $bin:" >&2
  echo "build it first: cmake --preset fuzz && cmake --build --preset fuzz" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-fuzz-run-XXXXXX")
scratch=$(cd "$scratch" && pwd)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/fuzz/findings
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One target: its new inputs and its own temporary files stay in its scratch folder.
run_one() {
  local target=$1 corpus=tests/fuzz/corpus/${1#fuzz_}
  local work="$scratch/$target"
  mkdir -p "$work/inputs" "$work/tmp"
  local corpora=("$work/inputs")
  [ -d "$corpus" ] && corpora+=("$PWD/$corpus")
  # In its own folder: whatever a target writes beside it (a refused start's reports) stays out
  # of the checkout.
  if (cd "$work" && TMPDIR="$work/tmp" "$OLDPWD/$bin/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$OLDPWD/build/fuzz/findings/$target-" "${corpora[@]}") \
       >"$work/log" 2>&1; then
    echo "=== $target: ${seconds} s on $corpus: $(grep -E '^stat::number_of_executed_units' "$work/log" | tail -1)"
  else
    echo "!!! $target found a fault; its input is in build/fuzz/findings:" >&2
    grep -v '^\[Bediener\|^[|+]' "$work/log" | tail -60 >&2
    touch "$scratch/failed"
  fi
  rm -rf "$work/tmp"
}

jobs=$(nproc)
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$target" &
done
wait
if [ -e "$scratch/failed" ]; then
  exit 1
fi
