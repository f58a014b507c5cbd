#!/usr/bin/env bash
# tools/run-demo.sh run twice in one folder: the second run shows its own reports, back-end
# requests and files, and says that the earlier run's reports are left out. A third run stopped
# by Ctrl-C stops with its job.
#   RunDemoTest.sh <source folder> <build bin folder>
# shellcheck source=tests/tools/ScriptTest.sh
source "$(dirname "$0")/ScriptTest.sh"
source_dir=$1
bin=$2
workshop=$scratch/demo

shown_reports() { sed -n 's/^--- \(RueckDoku-.*\.xml\):$/\1/p' "$1" | sort; }

for run in 1 2; do
  if ! guarded "$source_dir/tools/run-demo.sh" "$workshop" "$bin" > "$scratch/run$run" 2>&1 < /dev/null; then
    echo "run $run of the demo failed:" >&2
    cat "$scratch/run$run" >&2
    exit 1
  fi
done

for run in 1 2; do
  check "run $run shows four reports" [ "$(shown_reports "$scratch/run$run" | wc -l)" -eq 4 ]
  check "run $run shows one key calculation" [ "$(grep -c '^[0-9:]* KeyCalculation ' "$scratch/run$run")" -eq 1 ]
done
check "the second run shows none of the first run's reports" \
  [ -z "$(comm -12 <(shown_reports "$scratch/run1") <(shown_reports "$scratch/run2"))" ]
check "the second run shows the reports it wrote" \
  [ "$(shown_reports "$scratch/run2")" = "$(cd "$workshop" && find Kestrin/Outbox KestrinLegacy/Outbox -name '*.xml' -newer "$scratch/run1" -printf '%f\n' | sort)" ]
check "the second run says that earlier reports are left out" \
  [ "$(grep -c '^(2 reports of earlier runs in the outbox are not shown)$' "$scratch/run2")" -eq 2 ]
check "the second run shows its emission documentation" grep -qx '<ECUDATA>' "$scratch/run2"
check "the back-end was stopped" ended "$workshop/backend.pid"

# Ctrl-C while the main job runs (its waits at their full length, so that it is still running):
# the job ends with its reports, the demo starts nothing after it and exits as interrupted.
rm -f "$workshop/Kestrin/Kestrin.log" "$workshop/KestrinLegacy/Kestrin.log"
set -m
KESTRIN_WAIT_SCALE=1 "$source_dir/tools/run-demo.sh" "$workshop" "$bin" > "$scratch/run3" 2>&1 < /dev/null &
demo=$!
set +m
for _ in $(seq 1 600); do
  grep -qs "=== Job: Kestrin" "$scratch/run3" && [ -s "$workshop/Kestrin/Kestrin.log" ] && break
  sleep 0.1
done
kill -INT -- "-$demo"
status=0
wait "$demo" || status=$?
check "the interrupted demo exits with 130 (got $status)" [ "$status" -eq 130 ]
check "the interrupted demo says it was stopped" grep -q "The demo was stopped (SIGINT)" "$scratch/run3"
check "the interrupted demo starts no legacy job" [ "$(grep -c '^=== Legacy job' "$scratch/run3")" -eq 0 ]
check "the legacy job wrote no log" [ ! -e "$workshop/KestrinLegacy/Kestrin.log" ]
check "the interrupted job ended with its stop line" \
  grep -q "Der Auftrag wurde zum Beenden aufgefordert (SIGINT)" <(iconv -f UTF-16LE -t UTF-8 "$workshop/Kestrin/Kestrin.log")
check "the back-end was stopped after the interruption" ended "$workshop/backend.pid"

end_test
