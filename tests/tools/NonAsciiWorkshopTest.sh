#!/usr/bin/env bash
# tools/run-demo.sh in a workshop whose folders carry non-ASCII names: an umlaut written in
# UTF-8 and a Latin-1 byte that is no UTF-8. Both jobs run as in an ASCII workshop.
#   NonAsciiWorkshopTest.sh <source folder> <build bin folder>
# shellcheck source=tests/tools/ScriptTest.sh
source "$(dirname "$0")/ScriptTest.sh"
source_dir=$1
bin=$2
workshop="$scratch/Prüfstand/Halle$(printf '\344')"
output=$scratch/run

if ! guarded "$source_dir/tools/run-demo.sh" "$workshop" "$bin" > "$output" 2>&1 < /dev/null; then
  echo "the demo failed:" >&2
  cat "$output" >&2
  exit 1
fi

check "four reports are shown" [ "$(grep -c '^--- RueckDoku-.*\.xml:$' "$output")" -eq 4 ]
check "no report carries a return code" [ "$(grep -c '<ReturnCode></ReturnCode>' "$output")" -eq 4 ]
check "the DC-flash job ended as success" grep -q 'Die Parametrierung wurde erfolgreich beendet\.' "$output"
check "the legacy job ended as success" grep -q 'Download erfolgreich beendet' "$output"
check "the log shows the Latin-1 byte as its letter" grep -q 'Prüfstand/Halleä/Data/Cbf' "$output"
check "the reports name the program folder as it is" \
  [ "$(grep -c '<ProgramFolder>.*/Prüfstand/Halleä/Kestrin</ProgramFolder>' "$output")" -eq 2 ]
check "every text shown was whole" bash -c '! grep -q "iconv:" "$1"' _ "$output"
check "the back-end was stopped" ended "$workshop/backend.pid"

end_test
