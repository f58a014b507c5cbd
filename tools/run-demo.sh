#!/usr/bin/env bash
# Builds the program, lays out a demo workshop in a temporary folder, starts the loopback
# back-end on a free port (tools/start-backend.sh), runs one DC-flash job in it unattended and
# shows what the job left: the log, the return documentation, the requests the back-end
# received, the state file in which the simulated ECU keeps its coding and FIN, and the emission
# documentation. The job's waits (the EURO VI job's reset after the coding alone waits 13 s) run
# at KESTRIN_WAIT_SCALE=0.05 unless the variable is set. Then it runs the legacy job (an older ECU parametrized by
# parameter-byte download) from its own program folder and shows its log and reports. The
# back-end is stopped at the end, whatever happened. In the folder of an earlier run only what
# this run wrote is shown as its own. Ctrl-C (or SIGTERM) stops the job that runs, which ends with
# its reports, and the demo with it: nothing after that job runs, and the demo exits with 130
# (143 for SIGTERM).
#
#   tools/run-demo.sh [<folder> [<build bin folder>]]
#
# Without a folder the workshop is a new temporary folder, removed at the end. Without a bin
# folder the missing packages are installed and the default build made (build/default/bin);
# with one, that build's programs run as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
usage="usage: $0 [<folder> [<build bin folder>]]"
if [ $# -gt 2 ]; then
  echo "$usage" >&2
  exit 2
fi
# shellcheck source=tools/arguments.sh
source "$here/arguments.sh"
# The workshop would be laid out in the current folder (the source tree, run from there) and
# the jobs run on it.
if [ $# -ge 1 ]; then
  refuse_empty_arguments "the workshop folder (name one, or none for a temporary one)" "$usage" "$1"
fi
if [ $# -ge 2 ]; then
  refuse_empty_arguments "the build bin folder (name one, or none to build)" "$usage" "$2"
  if ! bin=$(cd "$2" 2>/dev/null && pwd); then
    echo "$0: no program Kestrin in the build's bin folder $2 (there is no such folder): build it first" \
      "(cmake --preset default && cmake --build --preset default) or name the bin folder of a build" >&2
    exit 1
  fi
fi
# The folder is made by make-workshop.sh once the workshop can stand there whole, so that a
# refusal leaves no folder behind.
if [ $# -ge 1 ]; then
  case $1 in
    /*) workshop=$1 ;;
    *) workshop=$PWD/$1 ;;
  esac
  temporary=0
fi
cd "$source_dir"

if [ -z "${bin:-}" ]; then
  bash tools/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target Kestrin kestrin-backend-server make-paramsource
  bin=$source_dir/build/default/bin
fi

if [ -z "${workshop:-}" ]; then
  workshop=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-demo-XXXXXX")
  temporary=1
fi
if ! tools/make-workshop.sh "$workshop" "$bin" >/dev/null; then
  [ "$temporary" = 1 ] && rm -rf "$workshop"
  exit 1
fi
workshop=$(cd "$workshop" && pwd)

# The back-end: on 127.0.0.1 and a port the system hands out, written into the workshop
# system's ini. Its request log grows from run to run: this run shows what was added to it.
server_log="$workshop/backend-requests.log"
server_log_start=0
[ -f "$server_log" ] && server_log_start=$(wc -c < "$server_log")
server_pid=
# The server is start-backend.sh's child, not ours: once it has ended it may stay a zombie
# until somebody else reaps it.
server_running() {
  local state
  state=$(cut -d' ' -f3 "/proc/$server_pid/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill -TERM "$server_pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do
    server_running || return 0
    sleep 0.05
  done
}
# What a job wrote is told from what earlier runs left in the same folder: a file is the job's
# when it was not there before the job, or is another file (inode) or was written since.
shopt -s nullglob
stamp() { stat -c '%i %y' "$1" 2>/dev/null; }
# The stamps of the files before the job.
#   note_files <file>...
before=
note_files() {
  local file
  before=$(for file in "$@"; do printf '%s %s\n' "$file" "$(stamp "$file")"; done)
}
written() { ! grep -qxF -- "$1 $(stamp "$1")" <<<"$before"; }
# At the end, whatever happened: the back-end stops and a temporary workshop goes.
finish() {
  stop_server
  if [ "$temporary" = 1 ]; then
    rm -rf "$workshop"
    echo "=== The temporary workshop $workshop was removed; name a folder to keep it: tools/run-demo.sh <folder>"
  fi
}
trap finish EXIT
# The job hears the signal too and ends by itself, with its reports; the demo waits for that end
# and then stops as interrupted.
interrupted=
trap 'interrupted=INT' INT
trap 'interrupted=TERM' TERM
stop_if_interrupted() {
  [ -n "$interrupted" ] || return 0
  echo "=== The demo was stopped (SIG$interrupted); nothing after the job that ran was started." >&2
  if [ "$interrupted" = INT ]; then exit 130; fi
  exit 143
}
server_pid=$(tools/start-backend.sh "$workshop" "$bin")
port=$(tr -d '\r\n' < "$workshop/backend.port")

# A file that the last job wrote: the file, or what stands in its place.
#   this_run <file> <command that shows it...>
this_run() {
  local file=$1
  shift
  if [ ! -e "$file" ]; then
    echo "(none)"
  elif ! written "$file"; then
    echo "(none from this run; the file there is an earlier run's)"
  else
    "$@" "$file"
  fi
}
show_utf16() { iconv -f UTF-16LE -t UTF-8 "$1" | tr -d '\r'; }
show_xml_utf16() { iconv -f UTF-16LE -t UTF-8 "$1" | sed '1s/^\xEF\xBB\xBF//'; }

# Runs one job unattended from its program folder and shows its log and its reports.
#   run_job <title> <program folder> <arguments...>
run_job() {
  local title=$1 folder=$2
  shift 2
  echo "=== $title: Kestrin $*"
  note_files "$workshop/$folder"/Outbox/*.xml "$workshop/$folder/Kestrin.log" "$workshop/$folder"/*.xml
  (
    cd "$workshop/$folder"
    KESTRIN_DRIVES="$workshop/drives.txt" KESTRIN_OPERATOR="${KESTRIN_OPERATOR:-ok}" ./Kestrin "$@"
  )
  stop_if_interrupted
  echo
  echo "=== Log ($workshop/$folder/Kestrin.log, UTF-16LE):"
  this_run "$workshop/$folder/Kestrin.log" show_utf16
  echo
  echo "=== Return documentation (the reports in $workshop/$folder/Outbox):"
  local reports=() earlier=0 report
  for report in "$workshop/$folder"/Outbox/*.xml; do
    if written "$report"; then reports+=("$report"); else earlier=$((earlier + 1)); fi
  done
  if [ ${#reports[@]} -eq 0 ]; then
    echo "(none)"
  fi
  for report in "${reports[@]}"; do
    echo "--- $(basename "$report"):"
    # The base64 copies are long; the report shows them, the demo leaves them out.
    sed -E 's#<(LogBase64|XmlBase64)>[^<]*</(LogBase64|XmlBase64)>#<\1>(base64 copy left out here)</\1>#' "$report"
  done
  if [ "$earlier" -gt 0 ]; then
    echo "($earlier reports of earlier runs in the outbox are not shown)"
  fi
  echo
}

echo "=== Workshop: $workshop"
echo "=== Back-end: 127.0.0.1:$port (pid $server_pid)"
KESTRIN_ECU_STATE_FOLDER="$workshop/Data/Cbf" KESTRIN_WAIT_SCALE=${KESTRIN_WAIT_SCALE:-0.05} run_job Job Kestrin XQW66660123456789 MCM21T 6 \
  DJ_SecurityAccess_RequestSeed#DJ_SecurityAccess_SendKey NONE 1 \
  -d:DC_Flash -s:0014464502 -DriverType:DRIVER_TYPE_CANHS -Baudrate:500000 -i:FN_ExtendedSession -r:FN_HardReset -EUROVIRUECKDOKU -ConfigurationCRC \
  -ZKB
echo "=== Requests the back-end received ($server_log):"
if [ -f "$server_log" ] && [ "$(wc -c < "$server_log")" -gt "$server_log_start" ]; then
  tail -c +"$((server_log_start + 1))" "$server_log"
else
  echo "(none)"
fi
echo
echo "=== What the ECU keeps ($workshop/Data/Cbf/MCM21T.state):"
if [ -s "$workshop/Data/Cbf/MCM21T.state" ]; then cat "$workshop/Data/Cbf/MCM21T.state"; echo; else echo "(none)"; fi
echo
# The EURO VI job's emission documentation: the ECU data file <FIN>_<hardware part number>.xml
# in the job's log folder.
emission_file="$workshop/Kestrin/XQW66660123456789_A0014464502.xml"
echo "=== Emission documentation ($emission_file, UTF-16LE):"
this_run "$emission_file" show_xml_utf16
echo
stop_if_interrupted
run_job "Legacy job" KestrinLegacy XQW77770123456789 HRVDM01 7 FN_Open FN_Post 1
