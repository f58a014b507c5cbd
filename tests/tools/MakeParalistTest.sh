#!/usr/bin/env bash
# tools/make-paralist.sh: the lines it takes and the lines it refuses, and the generator found
# where the default build puts it.
#   MakeParalistTest.sh <source folder> <make-paramsource>
# shellcheck source=tests/tools/ScriptTest.sh
source "$(dirname "$0")/ScriptTest.sh"
source_dir=$1
generator=$2
script=$source_dir/tools/make-paralist.sh
fin=XQW66660123456789

# exit code | line | what the refusal names
cases=(
  "0|$fin:A0014479001:002|"
  "0|$fin:00144790010:AB1|"
  "0|=a plain line as it stands|"
  "2|XQW6666012345678:A0014479001:002|the FIN 'XQW6666012345678'"
  "2|XQW666601234567890:A0014479001:002|the FIN 'XQW666601234567890'"
  "2|xqw66660123456789:A0014479001:002|the FIN 'xqw66660123456789'"
  "2|XQW6666 123456789:A0014479001:002|the FIN 'XQW6666 123456789'"
  "2|XQW66660123456-89:A0014479001:002|the FIN 'XQW66660123456-89'"
  "2|:A0014479001:002|the FIN ''"
  "2|$fin:A001447900:002|the parameter part number 'A001447900'"
  "2|$fin:A00144790012:002|the parameter part number 'A00144790012'"
  "2|$fin:A0014479001:02|the ZGS '02'"
  "2|$fin:A0014479001:0021|the ZGS '0021'"
  "2|$fin:A0014479001:002:|the ZGS '002:'"
  "2|$fin:A0014479001|does not have the three fields"
  "2|$fin|does not have the three fields"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r expected line named <<<"$entry"
  file=$scratch/list.cod
  printf 'earlier list\r\n' > "$file"
  status=0
  "$script" -g "$generator" "$file" "$fin:A0014479009:001" "$line" 2>"$scratch/stderr" || status=$?
  check "'$line' ends with $expected (got $status)" [ "$status" -eq "$expected" ]
  if [ "$expected" -eq 0 ]; then
    # The header and both lines, each ended by CR LF.
    check "'$line' writes three lines" [ "$(tr -cd '\n' < "$file" | wc -c)" -eq 3 ]
  else
    check "'$line' leaves the earlier list as it was" [ "$(cat "$file")" = $'earlier list\r' ]
    check "the refusal of '$line' names $named" grep -qF -- "$named" "$scratch/stderr"
  fi
done

# A source tree whose default build holds the generator: found without -g.
mkdir -p "$scratch/tree/tools" "$scratch/tree/build/default/bin"
cp "$script" "$(dirname "$script")/arguments.sh" "$scratch/tree/tools/"
ln -s "$generator" "$scratch/tree/build/default/bin/make-paramsource"
check "the generator of the default build is found" \
  env -u MAKE_PARAMSOURCE "$scratch/tree/tools/make-paralist.sh" "$scratch/found.cod" "$fin:A0014479001:002"
check "the list is written" [ -s "$scratch/found.cod" ]

end_test
