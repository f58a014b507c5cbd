#!/usr/bin/env bash
# Starts the loopback back-end for a demo workshop laid out by tools/make-workshop.sh: in the
# background, on 127.0.0.1 and a port the system hands out, and writes that port into
# DBLPortPlinth of the workshop system's ini (Veld/VELD.INF), where the program looks for the
# back-end. It prints the server's process id (also kept in <folder>/backend.pid); the server
# appends every request it receives to <folder>/backend-requests.log and runs until it is
# stopped: kill "$(cat <folder>/backend.pid)". A back-end that an earlier start left running for
# the same workshop is stopped first.
#
#   tools/start-backend.sh <folder> [<build bin folder>]   (default: build/default/bin)
set -euo pipefail

usage="usage: $0 <workshop folder> [<build bin folder>]"
if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "$usage" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/arguments.sh
source "$here/arguments.sh"
refuse_empty_arguments "a folder (the workshop's or the build's bin folder)" "$usage" "$@"
workshop=$(cd "$1" 2>/dev/null && pwd) || { echo "$0: no folder $1" >&2; exit 1; }
server=${2:-$(dirname "$here")/build/default/bin}/kestrin-backend-server
ini="$workshop/Veld/VELD.INF"
if ! grep -q '^DBLPortPlinth=' "$ini" 2>/dev/null; then
  echo "$0: no DBLPortPlinth in $ini (lay the workshop out with tools/make-workshop.sh)" >&2
  exit 1
fi
if [ ! -x "$server" ]; then
  echo "$0: no back-end server at $server (build it: cmake --build --preset default --target kestrin-backend-server)" >&2
  exit 1
fi

port_file="$workshop/backend.port"
# One back-end a workshop: one that an earlier start left running for it is stopped first. Its
# pid counts only while it names this workshop's server, never a process that took the number.
if [ -s "$workshop/backend.pid" ]; then
  earlier=$(cat "$workshop/backend.pid")
  # A server that has ended (the pid file outlives it) has no command line to read: nothing to stop.
  if [[ $earlier =~ ^[0-9]+$ ]] && { tr '\0' '\n' < "/proc/$earlier/cmdline"; } 2>/dev/null | grep -qxF -- "$port_file"; then
    kill -TERM "$earlier" 2>/dev/null || true
  fi
fi
rm -f "$port_file" "$workshop/backend.pid"
"$server" --port 0 --port-file "$port_file" --log "$workshop/backend-requests.log" >/dev/null &
pid=$!
for _ in $(seq 1 100); do
  [ -s "$port_file" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "$0: the back-end did not start" >&2; exit 1; }
  sleep 0.05
done
if [ ! -s "$port_file" ]; then
  kill -TERM "$pid" 2>/dev/null || true
  echo "$0: the back-end did not report its port" >&2
  exit 1
fi
port=$(tr -d '\r\n' < "$port_file")
sed -i "s/^DBLPortPlinth=.*\$/DBLPortPlinth=$port\r/" "$ini"
echo "$pid" > "$workshop/backend.pid"
echo "$pid"
