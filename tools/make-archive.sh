#!/usr/bin/env bash
# Builds a vehicle data archive: a program that unpacks itself into its current directory
# when it is run with the arguments "-Directories -Overwrite", keeping the files' times.
# It is a small shell script with the zip of the folder's contents appended; unpacking
# needs `unzip` (tools/install-deps.sh installs it).
#
#   tools/make-archive.sh [--store] <archive> <folder>
#
# With --store the files are stored as they are, not compressed: a test can then change a
# stored file's bytes in the archive, as a damaged copy would, and the unpacker finds its CRC
# wrong. Every file and folder below <folder> goes into the archive under its path relative to
# <folder>, so the archive recreates the folder's layout wherever it is run.
set -euo pipefail

level=()
if [ "${1:-}" = "--store" ]; then
  level=(-0)
  shift
fi
usage="usage: $0 [--store] <archive> <folder>"
if [ "$#" -ne 2 ]; then
  echo "$usage" >&2
  exit 2
fi
# shellcheck source=tools/arguments.sh
source "$(dirname "$0")/arguments.sh"
refuse_empty_arguments "the archive or its folder" "$usage" "$@"
if [ ! -d "$2" ]; then
  echo "$0: no folder $2 to archive" >&2
  echo "$usage" >&2
  exit 2
fi
# The archive is a file of that name: an existing folder there would take it in under a name
# of its own, and nothing would be where the caller looks.
if [ -d "$1" ]; then
  echo "$0: the archive $1 is a folder; name the archive's file" >&2
  echo "$usage" >&2
  exit 2
fi
if [ -z "$(ls -A "$2")" ]; then
  echo "$0: the folder $2 holds nothing to archive" >&2
  exit 2
fi
command -v zip >/dev/null || { echo "$0: zip is missing (tools/install-deps.sh)" >&2; exit 1; }

archive=$1
folder=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/stub" <<'STUB'
#!/bin/sh
# Kestrin vehicle data archive. Unpacks itself into the current directory:
#   <archive> -Directories -Overwrite
if [ "$#" -ne 2 ] || [ "$1" != "-Directories" ] || [ "$2" != "-Overwrite" ]; then
  echo "usage: $0 -Directories -Overwrite" >&2
  exit 2
fi
exec unzip -o -qq "$0"
STUB

# The payload keeps each file's time; -D leaves out entries of their own for folders.
(cd "$folder" && zip -q -r -D -y "${level[@]}" "$work/payload.zip" .)
cat "$work/stub" "$work/payload.zip" > "$work/archive.zip"
# The zip's offsets now count from the start of the script as well.
zip -q -A "$work/archive.zip"
chmod 755 "$work/archive.zip"
if ! mv -fT "$work/archive.zip" "$archive" 2>/dev/null; then
  echo "$0: the archive cannot be written as $archive (its folder is missing or may not be written)" >&2
  exit 1
fi
