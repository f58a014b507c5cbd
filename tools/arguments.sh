# shellcheck shell=bash
# What the tools share in reading their arguments, sourced by them.
#
# refuse_empty_arguments <what the arguments name> <usage line> <argument>...
# A folder or file named by an empty or blank argument is no folder the caller meant: `cd ""`
# stays in the current folder and ${2:-<default>} takes the default, and a blank is what an
# unset variable leaves between quotes, so that the tool would work on another place than the
# one its caller meant. An argument that begins with "-" is an option these places do not take
# (dirname, mkdir, cp and cd would read it as theirs); a folder of that name is written
# "./-name". Refused in the tool's own words, with exit code 2.
refuse_empty_arguments() {
  local what=$1 usage=$2 argument
  shift 2
  for argument in "$@"; do
    if [[ -z ${argument//[[:space:]]/} ]]; then
      echo "$0: $what is named by an empty argument" >&2
      echo "$usage" >&2
      exit 2
    fi
    if [[ $argument == -* ]]; then
      echo "$0: $argument is no option of this tool (a folder or file of that name is written ./$argument)" >&2
      echo "$usage" >&2
      exit 2
    fi
  done
}
