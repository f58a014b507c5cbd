#!/usr/bin/env bash
# Builds the program, lays out a demo workshop in a temporary folder, runs one DC-flash
# job in it unattended and shows what it left: the log and the return documentation.
#
#   tools/run-demo.sh [<folder>]     (default: a new temporary folder, removed at the end)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
cd "$source_dir"

bash tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Kestrin

if [ $# -ge 1 ]; then
  workshop=$1
else
  workshop=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-demo-XXXXXX")
  trap 'rm -rf "$workshop"; echo "=== The temporary workshop $workshop was removed; name a folder to keep it: tools/run-demo.sh <folder>"' EXIT
fi
tools/make-workshop.sh "$workshop" build/default/bin >/dev/null

fin=XQW66660123456789
echo "=== Workshop: $workshop"
echo "=== Job: Kestrin $fin MCM21T 6 Pre Post 1 -d:DC_Flash -s:0014464502"
(
  cd "$workshop/Kestrin"
  KESTRIN_DRIVES="$workshop/drives.txt" KESTRIN_OPERATOR="${KESTRIN_OPERATOR:-ok}" \
    ./Kestrin "$fin" MCM21T 6 Pre Post 1 -d:DC_Flash -s:0014464502
)
echo
echo "=== Log ($workshop/Kestrin/Kestrin.log, UTF-16LE):"
iconv -f UTF-16LE -t UTF-8 "$workshop/Kestrin/Kestrin.log" | tr -d '\r'
echo
echo "=== Return documentation (the reports in $workshop/Kestrin/Outbox):"
shopt -s nullglob
reports=("$workshop"/Kestrin/Outbox/*.xml)
if [ ${#reports[@]} -eq 0 ]; then
  echo "(none)"
fi
for report in "${reports[@]}"; do
  echo "--- $(basename "$report"):"
  # The base64 copies are long; the report shows them, the demo leaves them out.
  sed -E 's#<(LogBase64|XmlBase64)>[^<]*</(LogBase64|XmlBase64)>#<\1>(base64 copy left out here)</\1>#' "$report"
done
