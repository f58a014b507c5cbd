# shellcheck shell=bash
# What the tool tests share: a temporary folder removed at the end, and a check that names
# what it found. Sourced by the tests of tools/.
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-tools-test-XXXXXX")
failures=0
cleanups=()
finish_test() {
  local cleanup
  for cleanup in "${cleanups[@]}"; do eval "$cleanup" || true; done
  rm -rf "$scratch"
}
trap finish_test EXIT

# check <what> <test command...>
check() {
  local what=$1
  shift
  if "$@"; then return 0; fi
  echo "FAILED: $what" >&2
  failures=$((failures + 1))
}

# True when the process of the pid file has ended (a zombie has), within five seconds.
ended() {
  local pid state
  pid=$(cat "$1")
  for _ in $(seq 1 100); do
    state=$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) || return 0
    [ "$state" = Z ] && return 0
    sleep 0.05
  done
  return 1
}

# The test's result, after its checks.
end_test() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
