#!/usr/bin/env bash
# tools/make-workshop.sh: the commands it prints run both demo jobs as they stand, the
# DC-flash job with its key from the loopback back-end that they start, in a folder whose
# name holds a blank.
#   MakeWorkshopTest.sh <source folder> <build bin folder>
# shellcheck source=tests/tools/ScriptTest.sh
source "$(dirname "$0")/ScriptTest.sh"
source_dir=$1
bin=$2
workshop="$scratch/work shop"
cleanups+=('[ -s "$workshop/backend.pid" ] && kill -TERM "$(cat "$workshop/backend.pid")" 2>/dev/null')

"$source_dir/tools/make-workshop.sh" "$workshop" "$bin" > "$scratch/printed" 2>"$scratch/stderr"
# The commands: the indented lines after the heading, as a user copies them into a shell.
sed -n '/^Run the jobs/,/^  [^ ]/{/^    /p}' "$scratch/printed" > "$scratch/commands"
check "commands are printed" [ -s "$scratch/commands" ]
# They run the waits at the test's scale.
sed -i "s/^    export KESTRIN_WAIT_SCALE=0.05\$/    export KESTRIN_WAIT_SCALE=${KESTRIN_WAIT_SCALE:-0.05}/" "$scratch/commands"
(cd "$scratch" && guarded bash -e "$scratch/commands" > "$scratch/output" 2>&1 < /dev/null) || {
  echo "the printed commands failed:" >&2
  cat "$scratch/commands" "$scratch/output" >&2
  failures=$((failures + 1))
}

for folder in Kestrin KestrinLegacy; do
  reports=("$workshop/$folder"/Outbox/*.xml)
  check "$folder: two reports" [ "${#reports[@]}" -eq 2 ]
  for report in "${reports[@]}"; do
    check "$folder: $(basename "$report") reports success" grep -q '<Failed></Failed>' "$report"
  done
done
check "the DC-flash job asked the back-end for its key" grep -q '^[0-9:]* KeyCalculation ' "$workshop/backend-requests.log"
check "the back-end took a port of its own" grep -q $'^DBLPortPlinth=[1-9][0-9]*\r$' "$workshop/Veld/VELD.INF"
check "the back-end was stopped" ended "$workshop/backend.pid"
check "the commands run the waits at a twentieth" grep -qx '    export KESTRIN_WAIT_SCALE=0.05' "$scratch/printed"

# The program folders hold the program and the libraries it loads from the bin folder, and no
# other library of the build (the tests' failure injection among them).
loaded=$(ldd "$bin/Kestrin" | awk '$2 == "=>" { print $3 }' | while IFS= read -r library; do
  if [ "$library" -ef "$bin/$(basename "$library")" ]; then basename "$library"; fi; done | sort)
check "the program loads libraries of its own" [ -n "$loaded" ]
for folder in Kestrin KestrinLegacy; do
  held=$(cd "$workshop/$folder" && find . -maxdepth 1 -name '*.so*' -printf '%f\n' | sort)
  check "$folder holds the program's libraries and no other: $(echo $held)" [ "$held" = "$loaded" ]
done

# A second start in the workshop stops the back-end of the first.
first=$("$source_dir/tools/start-backend.sh" "$workshop" "$bin")
echo "$first" > "$scratch/first.pid"
"$source_dir/tools/start-backend.sh" "$workshop" "$bin" > /dev/null
check "a second start stops the first back-end" ended "$scratch/first.pid"
kill -TERM "$(cat "$workshop/backend.pid")"


end_test
