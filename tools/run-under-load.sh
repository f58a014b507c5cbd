#!/usr/bin/env bash
# Runs chosen tests many times on two cores while the machine's other cores are kept busy, as a
# CI machine or a workshop PC often is: a test that waits for another thread, a child process or
# the terminal must hold there every time, not only on a quiet machine.
#
#   tools/run-under-load.sh [-n times] [-b build dir] [-c cores] [-s] [regex ...]
#
#   -n times      runs of each test (default 100); the run stops at a test's first failure
#   -b build dir  a built tree (default build/default)
#   -c cores      the cores the tests run on, as taskset takes them (default 0,1)
#   -l loops      busy loops on the other cores (default: one on each of them); fewer where
#                 something else already keeps them busy
#   -s            also one busy loop on each of the tests' own cores, so that their threads
#                 wait for the processor as well
#   regex ...     the tests (CTest names, regular expressions); without any, the set that
#                 waits on other threads, processes or the terminal (below)
#
# Every core the tests do not run on gets a busy loop (or as many as -l says); the loops end with the script, however
# it ends. The exit code is CTest's: 0 when every test passed every run.
set -euo pipefail
cd "$(dirname "$0")/.."

# The terminal scenes, the whole runs stopped at their questions and waits, and the tests that
# once failed on a loaded machine.
default_set=(
  'OperatorRun'
  'OperatorLeavesRun'
  'StopAtTheKeyRun'
  'StopWaits'
  'EarlyEnds'
  'StatusDialog'
  'TerminalView'
  'TerminalScreen'
  'JobSecretsTest\.ManySecretsJoinTheSetAtOnce'
  'FoldUnderFailingMalloc'
)

times=100
build=build/default
cores=0,1
same_cores_load=0
other_loops=-1
while getopts "n:b:c:l:sh" option; do
  case $option in
    n) times=$OPTARG ;;
    b) build=$OPTARG ;;
    c) cores=$OPTARG ;;
    l) other_loops=$OPTARG ;;
    s) same_cores_load=1 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $times =~ ^[1-9][0-9]*$ ]] || { echo "-n takes a whole number above 0, not '$times'" >&2; exit 2; }
[[ $other_loops =~ ^(-1|[0-9]+)$ ]] || { echo "-l takes a whole number, not '$other_loops'" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "no built tree at $build (cmake --workflow --preset default)" >&2; exit 2; }
command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 2; }

patterns=("$@")
[ ${#patterns[@]} -gt 0 ] || patterns=("${default_set[@]}")
regex=$(IFS='|'; echo "${patterns[*]}")

# The cores given, as a list of numbers (taskset's own reading of ranges like 0-3).
mapfile -t test_cores < <(taskset -c "$cores" bash -c 'taskset -cp $$' | sed 's/.*: //; s/,/\n/g' |
  awk -F- '{ if (NF == 2) for (i = $1; i <= $2; i++) print i; else print $1 }')
loaders=()
stop_loaders() { [ ${#loaders[@]} -eq 0 ] || kill "${loaders[@]}" 2>/dev/null || true; }
trap stop_loaders EXIT
trap 'exit 130' INT TERM
busy_on() { taskset -c "$1" sh -c 'while :; do :; done' & loaders+=($!); }
for ((core = 0; core < $(nproc --all); core++)); do
  own=0
  for test_core in "${test_cores[@]}"; do [ "$test_core" -eq "$core" ] && own=1; done
  if [ $own -eq 1 ]; then
    [ $same_cores_load -eq 0 ] || busy_on "$core"
  elif [ $other_loops -ne 0 ]; then
    busy_on "$core"
    [ $other_loops -lt 0 ] || other_loops=$((other_loops - 1))
  fi
done

echo "tests matching: $regex"
echo "each $times times on cores $cores (${#test_cores[@]} at a time), ${#loaders[@]} busy loops beside them"
started=$SECONDS
status=0
taskset -c "$cores" ctest --test-dir "$build" -R "$regex" -j "${#test_cores[@]}" \
  --repeat "until-fail:$times" --output-on-failure || status=$?
echo "=== $((SECONDS - started)) s; $( [ $status -eq 0 ] && echo "every test passed $times times" || echo "a test failed (above)")"
exit $status
