#!/usr/bin/env bash
# Builds the program, lays out a demo workshop in a temporary folder, starts the loopback
# back-end on a free port, runs one DC-flash job in it unattended and shows what it left: the
# log, the return documentation, the requests the back-end received, the state file in
# which the simulated ECU keeps its coding and FIN, and the emission documentation. The job's waits (the reset alone waits
# 146 s) run at KESTRIN_WAIT_SCALE=0.05 unless the variable is set. Then it runs the
# legacy job (an older ECU parametrized by parameter-byte download) from its own program
# folder and shows its log and reports. The back-end is stopped at the end, whatever happened.
#
#   tools/run-demo.sh [<folder>]     (default: a new temporary folder, removed at the end)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
cd "$source_dir"

bash tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Kestrin kestrin-backend-server make-paramsource

if [ $# -ge 1 ]; then
  workshop=$1
  temporary=0
else
  workshop=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-demo-XXXXXX")
  temporary=1
fi
tools/make-workshop.sh "$workshop" build/default/bin >/dev/null

# The back-end: on 127.0.0.1 and a port the system hands out; its port goes into the
# workshop system's ini.
server_log="$workshop/backend-requests.log"
port_file="$workshop/backend.port"
rm -f "$port_file"
build/default/bin/kestrin-backend-server --port 0 --port-file "$port_file" --log "$server_log" >/dev/null &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
# At the end, whatever happened: the back-end stops and a temporary workshop goes.
finish() {
  stop_server
  if [ "$temporary" = 1 ]; then
    rm -rf "$workshop"
    echo "=== The temporary workshop $workshop was removed; name a folder to keep it: tools/run-demo.sh <folder>"
  fi
}
trap finish EXIT
for _ in $(seq 1 100); do
  [ -s "$port_file" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "run-demo: the back-end did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$port_file" ] || { echo "run-demo: the back-end did not report its port" >&2; exit 1; }
port=$(tr -d '\r\n' < "$port_file")
sed -i "s/^DBLPortPlinth=.*\$/DBLPortPlinth=$port\r/" "$workshop/Veld/VELD.INF"

# Runs one job unattended from its program folder and shows its log and its reports.
#   run_job <title> <program folder> <arguments...>
run_job() {
  local title=$1 folder=$2
  shift 2
  echo "=== $title: Kestrin $*"
  (
    cd "$workshop/$folder"
    KESTRIN_DRIVES="$workshop/drives.txt" KESTRIN_OPERATOR="${KESTRIN_OPERATOR:-ok}" ./Kestrin "$@"
  )
  echo
  echo "=== Log ($workshop/$folder/Kestrin.log, UTF-16LE):"
  iconv -f UTF-16LE -t UTF-8 "$workshop/$folder/Kestrin.log" | tr -d '\r'
  echo
  echo "=== Return documentation (the reports in $workshop/$folder/Outbox):"
  shopt -s nullglob
  local reports=("$workshop/$folder"/Outbox/*.xml)
  if [ ${#reports[@]} -eq 0 ]; then
    echo "(none)"
  fi
  for report in "${reports[@]}"; do
    echo "--- $(basename "$report"):"
    # The base64 copies are long; the report shows them, the demo leaves them out.
    sed -E 's#<(LogBase64|XmlBase64)>[^<]*</(LogBase64|XmlBase64)>#<\1>(base64 copy left out here)</\1>#' "$report"
  done
  echo
}

echo "=== Workshop: $workshop"
echo "=== Back-end: 127.0.0.1:$port (pid $server_pid)"
KESTRIN_ECU_STATE_FOLDER="$workshop/Data/Cbf" KESTRIN_WAIT_SCALE=${KESTRIN_WAIT_SCALE:-0.05} run_job Job Kestrin XQW66660123456789 MCM21T 6 \
  DJ_SecurityAccess_RequestSeed#DJ_SecurityAccess_SendKey NONE 1 \
  -d:DC_Flash -s:0014464502 -DriverType:DRIVER_TYPE_CANHS -Baudrate:500000 -i:FN_ExtendedSession -r:FN_HardReset -EUROVIRUECKDOKU -ConfigurationCRC \
  -ZKB
echo "=== Requests the back-end received ($server_log):"
if [ -s "$server_log" ]; then cat "$server_log"; else echo "(none)"; fi
echo
echo "=== What the ECU keeps ($workshop/Data/Cbf/MCM21T.state):"
if [ -s "$workshop/Data/Cbf/MCM21T.state" ]; then cat "$workshop/Data/Cbf/MCM21T.state"; echo; else echo "(none)"; fi
echo
# The EURO VI job's emission documentation: the ECU data file <FIN>_<hardware part number>.xml
# in the job's log folder.
emission_file="$workshop/Kestrin/XQW66660123456789_A0014464502.xml"
echo "=== Emission documentation ($emission_file, UTF-16LE):"
if [ -s "$emission_file" ]; then iconv -f UTF-16LE -t UTF-8 "$emission_file" | sed '1s/^\xEF\xBB\xBF//'; else echo "(none)"; fi
echo
run_job "Legacy job" KestrinLegacy XQW77770123456789 HRVDM01 7 FN_Open FN_Post 1
