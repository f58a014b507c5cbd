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

# guarded <command...>: the command, ended when it hangs. The bound is a hang guard, not a
# timing: a tool's call takes seconds here, and even a whole demo run under the address
# sanitizer on a slow 2-core machine busy with other builds takes a few minutes at most, so only
# a command that would never end meets it, and it ends with the command named rather than at
# the test's own time-out.
hang_guard_seconds=300
guarded() { timeout "$hang_guard_seconds" "$@"; }

# check <what> <test command...>
check() {
  local what=$1
  shift
  if "$@"; then return 0; fi
  echo "FAILED: $what" >&2
  failures=$((failures + 1))
}

# True when the process of the pid file has ended (a zombie has). A process sent its stop ends
# within milliseconds; the minute is a hang guard for a machine busy with other work.
ended() {
  local pid state
  pid=$(cat "$1")
  for _ in $(seq 1 1200); do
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
