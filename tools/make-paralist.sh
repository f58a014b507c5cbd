#!/usr/bin/env bash
# Writes a parameter list file as the vehicle data brings it: the start digit, the byte
# sum and the file's own name in upper case, scrambled, then one scrambled line per FIN
# and parameter set, every line ended by CR LF. The scrambling is make-paramsource's
# (tools/paramsource), which this script drives.
#
#   tools/make-paralist.sh [-d <digit>] [-g <make-paramsource>] <file> <line>...
#
# The file and at least one line are required; a first argument that has the form of a line
# (it starts with "=", or holds two ":" before any "/") is refused as a forgotten file.
# <line> is FIN:PARTNUMBER:ZGS (the FIN, four filler digits, the 11-character parameter
# part number, a blank and the 3-character ZGS) or =TEXT (the plain line as it stands).
# The reader takes each field from its column, so a FIN of other than 17 letters and digits,
# or a part number or ZGS of another width, is refused before anything is written.
# Without -d the first start digit whose scrambled lines hold no LF or NUL byte is taken,
# so that any reader of text lines reads the file; -d fixes the digit. -g names the
# make-paramsource program (default: $MAKE_PARAMSOURCE, else the default build's,
# build/default/bin/make-paramsource).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
digit=
generator=${MAKE_PARAMSOURCE:-$(dirname "$here")/build/default/bin/make-paramsource}
usage_line="usage: $0 [-d <digit 0-9>] [-g <make-paramsource>] <file> FIN:PARTNUMBER:ZGS|=TEXT ..."
usage() {
  echo "$usage_line" >&2
  exit 2
}
# The options' faults in the tool's own words (the leading ":"), not in those of getopts.
while getopts ":d:g:" option; do
  case $option in
    d) digit=$OPTARG ;;
    g) generator=$OPTARG ;;
    :) echo "$0: the option -$OPTARG needs its value" >&2; usage ;;
    *) echo "$0: -$OPTARG is no option of this tool" >&2; usage ;;
  esac
done
shift $((OPTIND - 1))
if [ "$#" -lt 2 ] || { [ -n "$digit" ] && ! [[ $digit =~ ^[0-9]$ ]]; }; then
  usage
fi
# A first argument in the form of a line means the file was forgotten: no file is named after it.
if [[ ${1:0:1} == "=" || $1 =~ ^[^/]*:.*: ]]; then
  echo "$0: '$1' is a line, not the file to write" >&2
  usage
fi

# shellcheck source=tools/arguments.sh
source "$here/arguments.sh"
refuse_empty_arguments "the file to write" "$usage_line" "$1"
file=$1
shift

# A line of the fields: the FIN, the parameter part number and the ZGS at their widths.
malformed() {
  if [[ ! $1 =~ ^([^:]*):([^:]*):(.*)$ ]]; then
    echo "it does not have the three fields"
    return
  fi
  local fin=${BASH_REMATCH[1]} part=${BASH_REMATCH[2]} zgs=${BASH_REMATCH[3]}
  if [[ ! $fin =~ ^[A-Z0-9]{17}$ ]]; then
    echo "the FIN '$fin' is not 17 capital letters and digits"
  elif [[ ! $part =~ ^[A-Z0-9]{11}$ ]]; then
    echo "the parameter part number '$part' is not 11 capital letters and digits"
  elif [[ ! $zgs =~ ^[A-Z0-9]{3}$ ]]; then
    echo "the ZGS '$zgs' is not 3 capital letters and digits"
  fi
}
for line in "$@"; do
  [ "${line:0:1}" = "=" ] && continue
  problem=$(malformed "$line")
  if [ -n "$problem" ]; then
    echo "$0: line '$line' refused: $problem (FIN:PARTNUMBER:ZGS, or =TEXT for a plain line)" >&2
    exit 2
  fi
done
[ -x "$generator" ] || { echo "$0: make-paramsource not found at $generator (build it: cmake --build --preset default --target make-paramsource, or pass -g)" >&2; exit 1; }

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
