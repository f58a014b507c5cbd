#!/usr/bin/env bash
# The tools of tools/ as a user runs them wrongly, or after something ended under them: each
# refuses with a message and a non-zero exit (or carries on without a stray message) instead
# of doing something else quietly.
#   ToolFaultsTest.sh <source folder> <build bin folder>
# shellcheck source=tests/tools/ScriptTest.sh
source "$(dirname "$0")/ScriptTest.sh"
source_dir=$1
bin=$2
tools=$source_dir/tools
fin=XQW66660123456789

# expect_refusal <what> <exit code> <text on stderr> <command...>: run in the scratch folder.
expect_refusal() {
  local what=$1 expected=$2 text=$3 status=0
  shift 3
  (cd "$scratch/cwd" && guarded "$@") > "$scratch/stdout" 2> "$scratch/stderr" || status=$?
  check "$what: exits with $expected (got $status)" [ "$status" -eq "$expected" ]
  check "$what: says '$text'" grep -qF -- "$text" "$scratch/stderr"
}
mkdir -p "$scratch/cwd"

# make-paralist.sh with its file forgotten: no file named after a line, no success.
expect_refusal "make-paralist.sh with one line and no file" 2 "usage:" \
  "$tools/make-paralist.sh" -g "$bin/make-paramsource" "$fin:A0014479001:002"
expect_refusal "make-paralist.sh with lines and no file" 2 "is a line, not the file to write" \
  "$tools/make-paralist.sh" -g "$bin/make-paramsource" "$fin:A0014479001:002" "$fin:A0014479002:003"
expect_refusal "make-paralist.sh with a plain line and no file" 2 "is a line, not the file to write" \
  "$tools/make-paralist.sh" -g "$bin/make-paramsource" "=TEXT" "=MORE"
check "make-paralist.sh wrote no file in the working folder" [ -z "$(ls -A "$scratch/cwd")" ]

# Every script called without what it needs says how to call it.
expect_refusal "make-archive.sh without its folder" 2 "usage:" "$tools/make-archive.sh" "$scratch/cwd/x.flw"
expect_refusal "make-workshop.sh without its folder" 2 "usage:" "$tools/make-workshop.sh"
expect_refusal "start-backend.sh without its folder" 2 "usage:" "$tools/start-backend.sh"
expect_refusal "run-demo.sh with one argument too many" 2 "usage:" "$tools/run-demo.sh" a b c
# The back-end server takes a port only as digits from 0 to 65535, never a free one in place
# of a port it cannot read.
for port in abc "" " +0" "+0" -1 65536 12a 0x50 " 80" "80 " 99999999999999999999; do
  expect_refusal "kestrin-backend-server --port '$port'" 2 "usage:" \
    "$bin/kestrin-backend-server" --port "$port" --port-file "$scratch/cwd/backend.port"
done
# Nor an empty file name, which names no file: the port or the requests would never be written.
for option in --port-file --log; do
  expect_refusal "kestrin-backend-server $option ''" 2 "$option needs a file name" \
    "$bin/kestrin-backend-server" --port 0 "$option" ""
done
check "nothing was written in the working folder" [ -z "$(ls -A "$scratch/cwd")" ]

# make-workshop.sh with a bin folder that holds no usable program (none at all, only the
# program, the program not runnable, a folder in its place, an empty or a script file in its
# place, no back-end server, a program whose libraries are not found) lays out nothing.
programs=(Kestrin make-paramsource kestrin-backend-server)
for bins in program-only not-runnable folder empty-file script no-server libraries-missing; do
  mkdir -p "$scratch/bins/$bins"
  for program in "${programs[@]}"; do cp "$bin/$program" "$scratch/bins/$bins/"; done
done
mkdir -p "$scratch/bins/empty"
rm "$scratch/bins/program-only/"{make-paramsource,kestrin-backend-server}
chmod -x "$scratch/bins/not-runnable/Kestrin"
rm "$scratch/bins/folder/Kestrin" && mkdir "$scratch/bins/folder/Kestrin"
: > "$scratch/bins/empty-file/Kestrin"
printf '#!/bin/sh\nexit 0\n' > "$scratch/bins/script/Kestrin"
rm "$scratch/bins/no-server/kestrin-backend-server"
# The program with one of its libraries renamed to one that no folder holds.
sed -i 's/libTavlo\.so/libTavlX\.so/' "$scratch/bins/libraries-missing/Kestrin"
chmod +x "$scratch/bins/script/Kestrin" "$scratch/bins/empty-file/Kestrin"
for bins in empty program-only not-runnable folder empty-file script no-server libraries-missing no-such-folder; do
  expect_refusal "make-workshop.sh with the bin folder '$bins'" 1 "no program" \
    "$tools/make-workshop.sh" "$scratch/cwd/workshop" "$scratch/bins/$bins"
done
check "make-workshop.sh wrote nothing" [ -z "$(ls -A "$scratch/cwd")" ]
# run-demo.sh into a new folder (and its new parent) with such a bin folder: refused, and the
# refusal leaves nothing behind that it made.
for bins in empty program-only no-server; do
  expect_refusal "run-demo.sh into a new folder with the bin folder '$bins'" 1 "no program" \
    "$tools/run-demo.sh" new/demo "$scratch/bins/$bins"
  expect_refusal "run-demo.sh into a new absolute folder with the bin folder '$bins'" 1 "no program" \
    "$tools/run-demo.sh" "$scratch/cwd/demo" "$scratch/bins/$bins"
done
check "run-demo.sh left no folder behind: $(ls -A "$scratch/cwd")" [ -z "$(ls -A "$scratch/cwd")" ]

# A folder named by an empty argument is no folder: each tool refuses it in its own words before
# it builds, lays out or writes anything (run-demo.sh "" once laid the workshop out in the
# current folder and ran both jobs there). No refusal passes on a raw message of the shell.
no_raw_shell_error() { ! grep -qE '(^|: )(cd|mkdir|cp|mv|zip|dirname|line [0-9]+): |No such file or directory|Permission denied|illegal option|invalid option|unrecognized option' "$scratch/stderr"; }
empty_cases=(
  "run-demo.sh ''|2|the workshop folder (name one, or none for a temporary one) is named by an empty argument|$tools/run-demo.sh|"
  "run-demo.sh <folder> ''|2|the build bin folder (name one, or none to build) is named by an empty argument|$tools/run-demo.sh|$scratch/cwd/demo|"
  "make-workshop.sh ''|2|a folder (the workshop's or the build's bin folder) is named by an empty argument|$tools/make-workshop.sh|"
  "make-workshop.sh '' <bin>|2|a folder (the workshop's or the build's bin folder) is named by an empty argument|$tools/make-workshop.sh||$bin"
  "make-workshop.sh <folder> ''|2|a folder (the workshop's or the build's bin folder) is named by an empty argument|$tools/make-workshop.sh|$scratch/cwd/workshop|"
  "start-backend.sh ''|2|a folder (the workshop's or the build's bin folder) is named by an empty argument|$tools/start-backend.sh|"
  "start-backend.sh <folder> ''|2|a folder (the workshop's or the build's bin folder) is named by an empty argument|$tools/start-backend.sh|$scratch/cwd|"
  "make-archive.sh '' <folder>|2|the archive or its folder is named by an empty argument|$tools/make-archive.sh||$scratch/cwd"
  "make-archive.sh <archive> ''|2|the archive or its folder is named by an empty argument|$tools/make-archive.sh|$scratch/cwd/x.flw|"
  "make-paralist.sh ''|2|the file to write is named by an empty argument|$tools/make-paralist.sh|-g|$bin/make-paramsource||$fin:A0014479001:002"
  # A blank argument is what an unset variable leaves between quotes: no place either.
  "run-demo.sh ' '|2|is named by an empty argument|$tools/run-demo.sh| "
  "make-workshop.sh '  ' <bin>|2|is named by an empty argument|$tools/make-workshop.sh|  |$bin"
  "start-backend.sh <folder> ' '|2|is named by an empty argument|$tools/start-backend.sh|$scratch/cwd| "
  "make-archive.sh ' ' <folder>|2|is named by an empty argument|$tools/make-archive.sh| |$scratch/cwd"
  "make-paralist.sh ' '|2|is named by an empty argument|$tools/make-paralist.sh|-g|$bin/make-paramsource| |$fin:A0014479001:002"
  # An argument that begins with "-" would be read by dirname, mkdir, cp or cd as their option
  # ("cd -" goes to another folder): no option of the tool, said in its words.
  "make-workshop.sh -x <bin>|2|-x is no option of this tool|$tools/make-workshop.sh|-x|$bin"
  "make-workshop.sh --help|2|--help is no option of this tool|$tools/make-workshop.sh|--help"
  "run-demo.sh -|2|- is no option of this tool|$tools/run-demo.sh|-"
  "run-demo.sh <folder> -|2|- is no option of this tool|$tools/run-demo.sh|$scratch/cwd/demo|-"
  "start-backend.sh -|2|- is no option of this tool|$tools/start-backend.sh|-|$bin"
  "make-archive.sh <archive> -x|2|-x is no option of this tool|$tools/make-archive.sh|$scratch/cwd/x.flw|-x"
  "make-paralist.sh -x|2|-x is no option of this tool|$tools/make-paralist.sh|-x|$scratch/cwd/x.lst|$fin:A0014479001:002"
  "make-paralist.sh -g|2|the option -g needs its value|$tools/make-paralist.sh|-g"
  "make-paralist.sh -|2|- is no option of this tool|$tools/make-paralist.sh|-g|$bin/make-paramsource|-|$fin:A0014479001:002"
)
for entry in "${empty_cases[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  # A final empty field is an argument too: read drops it.
  [[ $entry == *'|' ]] && fields+=("")
  expect_refusal "${fields[0]}" "${fields[1]}" "${fields[2]}" "${fields[@]:3}"
  check "${fields[0]}: says no raw shell error: $(cat "$scratch/stderr")" no_raw_shell_error
done
check "no tool wrote into the working folder: $(ls -A "$scratch/cwd")" [ -z "$(ls -A "$scratch/cwd")" ]

# A bin folder, workshop or archive place that is not there, or that may not be written: the
# tool's own words, never the shell's.
mkdir -p "$scratch/locked"
chmod 555 "$scratch/locked"
: > "$scratch/a-plain-file"
place_cases=(
  "run-demo.sh with a missing bin folder|1|no program Kestrin in the build's bin folder|$tools/run-demo.sh|$scratch/cwd/demo|$scratch/no-such-bin"
  "run-demo.sh with a file as its bin folder|1|no program Kestrin in the build's bin folder|$tools/run-demo.sh|$scratch/cwd/demo|$scratch/a-plain-file"
  "make-workshop.sh under a file|1|cannot be laid out in|$tools/make-workshop.sh|$scratch/a-plain-file/workshop|$bin"
  "run-demo.sh under a file|1|cannot be laid out in|$tools/run-demo.sh|$scratch/a-plain-file/workshop|$bin"
  "start-backend.sh with a missing folder|1|no folder|$tools/start-backend.sh|$scratch/no-such-workshop|$bin"
  "make-archive.sh into a missing folder|1|the archive cannot be written|$tools/make-archive.sh|$scratch/no-such-folder/x.flw|$scratch/content"
  "make-archive.sh of an empty folder|2|holds nothing to archive|$tools/make-archive.sh|$scratch/x.flw|$scratch/empty"
  "make-archive.sh onto an existing folder|2|is a folder|$tools/make-archive.sh|$scratch/existing|$scratch/content"
)
mkdir -p "$scratch/content" "$scratch/empty" "$scratch/existing"
: > "$scratch/content/file.txt"
# Root writes into any folder: a locked folder refuses only other users.
if [ "$(id -u)" -ne 0 ]; then
  place_cases+=("make-workshop.sh in a folder that may not be written|1|cannot be laid out in|$tools/make-workshop.sh|$scratch/locked/new/workshop|$bin")
fi
for entry in "${place_cases[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  expect_refusal "${fields[0]}" "${fields[1]}" "${fields[2]}" "${fields[@]:3}"
  check "${fields[0]}: says no raw shell error: $(cat "$scratch/stderr")" no_raw_shell_error
done
chmod 755 "$scratch/locked"
check "nothing was written in the working folder: $(ls -A "$scratch/cwd")" [ -z "$(ls -A "$scratch/cwd")" ]
check "nothing was written under the file or the locked folder" [ -z "$(ls -A "$scratch/locked")" ]
check "nothing was written into the folder named as the archive" [ -z "$(ls -A "$scratch/existing")" ]

# run-fuzzers.sh takes whole seconds only: a target's name in their place is refused before
# anything is built or run.
for seconds in fuzz_command_line abc 0 -5 1.5; do
  expect_refusal "run-fuzzers.sh '$seconds'" 2 "usage:" "$tools/run-fuzzers.sh" "$seconds"
done

# The back-end server with a port file or request log it cannot write ends with a message.
touch "$scratch/a-file"
for port_file in "$scratch/no-such-folder/backend.port" "$scratch/a-file/backend.port"; do
  expect_refusal "kestrin-backend-server --port-file $port_file" 1 "cannot write the port file" \
    "$bin/kestrin-backend-server" --port 0 --port-file "$port_file"
done
expect_refusal "kestrin-backend-server --log into no folder" 1 "cannot write the request log" \
  "$bin/kestrin-backend-server" --port 0 --log "$scratch/no-such-folder/requests.log"

# start-backend.sh after the back-end it started has ended (its pid file stays): it starts a
# new one without a word about the old one.
workshop=$scratch/workshop
mkdir -p "$workshop/Veld"
printf '[HARVEL]\r\nDBLPortPlinth=0\r\n' > "$workshop/Veld/VELD.INF"
cleanups+=('[ -s "$workshop/backend.pid" ] && kill -TERM "$(cat "$workshop/backend.pid")" 2>/dev/null')
sleep 0 &
ended_pid=$!
wait "$ended_pid"
echo "$ended_pid" > "$workshop/backend.pid"
status=0
"$tools/start-backend.sh" "$workshop" "$bin" > "$scratch/stdout" 2> "$scratch/stderr" || status=$?
check "start-backend.sh after an ended back-end succeeds (got $status)" [ "$status" -eq 0 ]
check "start-backend.sh after an ended back-end says nothing on stderr: $(cat "$scratch/stderr")" \
  [ ! -s "$scratch/stderr" ]
check "start-backend.sh wrote the new port" grep -q $'^DBLPortPlinth=[1-9][0-9]*\r$' "$workshop/Veld/VELD.INF"

end_test
