#!/usr/bin/env bash
# The command lines of every "Examples" section of README.md and docs/, taken as they stand
# there and run in a demo workshop as a user runs them, against the programs of the build the
# test belongs to (its bin folder given, wherever the build lies): each job ends with two
# reports that say it succeeded, and a log without a runtime error.
#   ReadmeExamplesTest.sh <source folder> <build bin folder>
# shellcheck source=tests/tools/ScriptTest.sh
source "$(dirname "$0")/ScriptTest.sh"
source_dir=$1
bin=$2
scale=${KESTRIN_WAIT_SCALE:-0}
workshop=$scratch/workshop
cleanups+=('[ -s "$workshop/backend.pid" ] && kill -TERM "$(cat "$workshop/backend.pid")" 2>/dev/null')
"$source_dir/tools/make-workshop.sh" "$workshop" "$bin" > /dev/null

# The sections' code lines: the environment, the back-end and the jobs. A section ends at the
# next heading of any level.
mapfile -t code < <(for page in "$source_dir/README.md" "$source_dir"/docs/*.md; do
  awk '/^#+ Examples$/ {on = 1; next} /^#/ {on = 0} on' "$page" | sed -n 's/^    //p'
done)
setup=()
examples=()
for line in "${code[@]}"; do
  case $line in
    Kestrin/Kestrin\ * | KestrinLegacy/Kestrin\ *) examples+=("$line") ;;
    *)
      line=${line//<source folder>/$source_dir}
      setup+=("${line//<build bin folder>/$bin}")
      ;;
  esac
done
check "the README has examples to run (found ${#examples[@]})" [ "${#examples[@]}" -ge 3 ]

cd "$workshop"
for line in "${setup[@]}"; do
  eval "$line" > /dev/null || { echo "FAILED: the README's line '$line'" >&2; failures=$((failures + 1)); }
done
export KESTRIN_WAIT_SCALE=$scale

for line in "${examples[@]}"; do
  folder=${line%%/*}
  rm -f "$folder"/Outbox/*.xml
  status=0
  eval "guarded $line" > "$scratch/output" 2>&1 < /dev/null || status=$?
  check "'$line' ends (exit $status)" [ "$status" -eq 0 ]
  reports=("$folder"/Outbox/*.xml)
  check "'$line' sends two reports" [ "${#reports[@]}" -eq 2 ]
  for report in "${reports[@]}"; do
    [ -f "$report" ] || continue
    check "'$line': $(basename "$report") reports success: $(grep -o '<ReturnCode>[^<]*' "$report")" \
      grep -q '<Failed></Failed>' "$report"
  done
  log=$(iconv -f UTF-16LE -t UTF-8 "$folder/Kestrin.log" 2>/dev/null || true)
  check "'$line' logs no runtime error: $(grep -m1 'Fehler in der DORVEX-Funktion' <<<"$log")" \
    test -z "$(grep 'Fehler in der DORVEX-Funktion' <<<"$log")"
done

end_test
