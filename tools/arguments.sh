# shellcheck shell=bash
# What the tools share in reading their arguments, sourced by them.
#
# refuse_empty_arguments <what the arguments name> <usage line> <argument>...
# A folder or file named by an empty argument is no folder: `cd ""` stays in the current folder
# and ${2:-<default>} takes the default, so that the tool would work on another place than the
# one its caller meant. Refused in the tool's own words, with exit code 2.
refuse_empty_arguments() {
  local what=$1 usage=$2 argument
  shift 2
  for argument in "$@"; do
    if [ -z "$argument" ]; then
      echo "$0: $what is named by an empty argument" >&2
      echo "$usage" >&2
      exit 2
    fi
  done
}
