#!/usr/bin/env bash
# Writes a parameter list file as the vehicle data brings it: the start digit, the byte
# sum and the file's own name in upper case, scrambled, then one scrambled line per FIN
# and parameter set, every line ended by CR LF. The scrambling is make-paramsource's
# (tools/paramsource), which this script drives.
#
#   tools/make-paralist.sh [-d <digit>] [-g <make-paramsource>] <file> <line>...
#
# <line> is FIN:PARTNUMBER:ZGS (the FIN, four filler digits, the 11-character parameter
# part number, a blank and the 3-character ZGS) or =TEXT (the plain line as it stands).
# Without -d the first start digit whose scrambled lines hold no LF or NUL byte is taken,
# so that any reader of text lines reads the file; -d fixes the digit. -g names the
# make-paramsource program (default: $MAKE_PARAMSOURCE, else the default build's).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
digit=
generator=${MAKE_PARAMSOURCE:-$here/../build/bin/make-paramsource}
while getopts "d:g:" option; do
  case $option in
    d) digit=$OPTARG ;;
    g) generator=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ "$#" -lt 1 ] || { [ -n "$digit" ] && ! [[ $digit =~ ^[0-9]$ ]]; }; then
  echo "usage: $0 [-d <digit 0-9>] [-g <make-paramsource>] <file> FIN:PARTNUMBER:ZGS|=TEXT ..." >&2
  exit 2
fi
[ -x "$generator" ] || { echo "$0: make-paramsource not found at $generator (build it, or pass -g)" >&2; exit 1; }

file=$1
shift
plain_lines() {
  local line fin part zgs
  for line in "$@"; do
    if [ "${line:0:1}" = "=" ]; then
      printf '%s\n' "${line:1}"
    else
      IFS=: read -r fin part zgs <<<"$line"
      printf '%s0000%s %s\n' "$fin" "$part" "$zgs"
    fi
  done
}

# Every LF byte of a good file ends a line, and no byte is NUL.
readable() {
  local lines=$(( $# + 1 ))
  [ "$(LC_ALL=C tr -cd '\n' <"$file" | wc -c)" -eq "$lines" ] && [ "$(LC_ALL=C tr -cd '\000' <"$file" | wc -c)" -eq 0 ]
}

if [ -n "$digit" ]; then
  plain_lines "$@" | "$generator" "$file" "$digit"
  exit 0
fi
for digit in 0 1 2 3 4 5 6 7 8 9; do
  plain_lines "$@" | "$generator" "$file" "$digit"
  if readable "$@"; then exit 0; fi
done
echo "$0: every start digit scrambles a LF or NUL into $file" >&2
exit 1
