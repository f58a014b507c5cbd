#!/usr/bin/env bash
# make-workshop.sh into a folder that cannot take the workshop whole: refused with a message
# and exit code 1, and the folder holds what it held.
#   WorkshopRefusalsTest.sh <source folder> <build bin folder>
# shellcheck source=tests/tools/ScriptTest.sh
source "$(dirname "$0")/ScriptTest.sh"
source_dir=$1
bin=$2
tools=$source_dir/tools

expect_refusal() {
  local what=$1 expected=$2 text=$3 status=0
  shift 3
  guarded "$@" > "$scratch/stdout" 2> "$scratch/stderr" || status=$?
  check "$what: exits with $expected (got $status)" [ "$status" -eq "$expected" ]
  check "$what: says '$text'" grep -qF -- "$text" "$scratch/stderr"
}

# A file of the workshop that meets a folder, or the reverse, or a folder that is itself a file.
for blocked in Kestrin drives.txt .; do
  place=$scratch/blocked/$(tr '/.' '__' <<<"$blocked")
  mkdir -p "$(dirname "$place/$blocked")"
  case $blocked in
    *.txt) mkdir -p "$place/$blocked" ;;
    .) rm -rf "$place" && : > "$place" ;;
    *) : > "$place/$blocked" ;;
  esac
  before=$(find "$place" | sort)
  expect_refusal "make-workshop.sh where '$blocked' is in the way" 1 "cannot be laid out" \
    "$tools/make-workshop.sh" "$place" "$bin"
  check "make-workshop.sh where '$blocked' is in the way wrote nothing" [ "$(find "$place" | sort)" = "$before" ]
done

end_test
