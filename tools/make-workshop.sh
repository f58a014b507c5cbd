#!/usr/bin/env bash
# Lays out a demo workshop in a folder: the program folder with its ini, thesaurus and .mod
# file, the workshop system's ini with its log and temporary folders, the ECU description
# files, drives (a CD-ROM and a USB drive as folders, named by a drive table) and the vehicle
# data of one DC-flash job on the hard disk, the CD-ROM, the USB drive and in the online folder.
#
#   tools/make-workshop.sh <folder> [<build bin folder>]   (default: build/default/bin)
#
# The program and the libraries it loads are copied from the build's bin folder into the
# program folders, so that the program finds its ini beside itself; a bin folder without the program,
# make-paramsource or kestrin-backend-server (or with one that cannot start) is refused before
# anything is written. The script prints the
# commands that run both jobs: the drive table (KESTRIN_DRIVES), the wait scale, the loopback
# back-end started by tools/start-backend.sh, the jobs, and the back-end stopped.
#
#   <folder>/Kestrin/          Kestrin, Kestrin.ini, Kestrin.thes, Kestrin.mod
#   <folder>/Veld/VELD.INF     [HARVEL] LOGPATH .\Log, TMPPATH .\Temp, the back-end keys (127.0.0.1)
#   <folder>/Data/Cbf, Cbf_Variant, Ccf, Gbf/Kestrin.gbf, Driver/Kestrin.drv
#   <folder>/Data/Fahrzeugdaten/<FIN>_1.flw             hard disk (HD_Path)
#   <folder>/Data/Online/<FIN>/#F<FIN>#E<part>#D<ECU>#V001#T<ticket>.pro
#   <folder>/Drives/CD/DCFlash/<FIN>_1.flw              CD-ROM (CD_Path_DC_Flash)
#   <folder>/Drives/USB/<FIN>_1.flw                     USB drive
#   <folder>/drives.txt                                 the drive table
#   <folder>/KestrinLegacy/    the legacy job's program folder: its own ini, thesaurus and .mod
#   <folder>/Data/DriverLegacy/Kestrin.drv              its interface, with an ignition script
#   <folder>/Data/Fahrzeugdaten/<legacy FIN>_1.flw      its parameter source file, archived
set -euo pipefail

usage="usage: $0 <folder> [<build bin folder>]"
if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "$usage" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/arguments.sh
source "$here/arguments.sh"
refuse_empty_arguments "a folder (the workshop's or the build's bin folder)" "$usage" "$@"
source_dir=$(dirname "$here")
bin=${2:-$source_dir/build/default/bin}
# A workshop without its program would run nothing: refused before the folder is touched.
# A program counts when it is an executable whose libraries are all found from the bin folder
# (the program folders get the program with the libraries beside it). The back-end server is
# needed by the printed commands.
for tool in Kestrin make-paramsource kestrin-backend-server; do
  if [ ! -f "$bin/$tool" ] || [ ! -x "$bin/$tool" ] || ! libraries=$(ldd "$bin/$tool" 2>&1) ||
    grep -q '=> not found' <<<"$libraries"; then
    echo "$0: no program $tool in the build's bin folder $bin (or one that cannot start): build it first" \
      "(cmake --preset default && cmake --build --preset default) or name the bin folder of a build" >&2
    exit 1
  fi
done
bin=$(cd "$bin" && pwd)
target=$1
if { [ -e "$target" ] || [ -L "$target" ]; } && { [ ! -d "$target" ] || [ ! -w "$target" ]; }; then
  echo "$0: the workshop cannot be laid out in $target: it is no folder that may be written" >&2
  exit 1
fi
# A new folder is made in the nearest one that is there, which must take it.
there=$target
while [ ! -e "$there" ] && [ ! -L "$there" ]; do there=$(dirname "$there"); done
if [ ! -d "$there" ] || [ ! -w "$there" ] || [ ! -x "$there" ]; then
  echo "$0: the workshop cannot be laid out in $target: $there is no folder that may be written" >&2
  exit 1
fi
# The workshop is laid out in a folder of its own first and goes into <folder> only when all
# of it can stand there, so that nothing is written into a folder that cannot take it whole.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
root=$staging/workshop
mkdir "$root"

fin=XQW66660123456789
ecu=MCM21T
part=0014464502
ticket=4711
runtime=5.20.1
data_version=5.20.7
pro_name="#F${fin}#E${part}#D${ecu}#V001#T${ticket}.pro"

crlf() { sed 's/$/\r/'; }

mkdir -p "$root/Kestrin" "$root/Veld/Log" "$root/Veld/Temp" "$root/Data/Cbf" "$root/Data/Cbf_Variant" \
         "$root/Data/Ccf" "$root/Data/Gbf" "$root/Data/Driver" "$root/Data/Fahrzeugdaten" \
         "$root/Data/Online/$fin" "$root/Drives/CD/DCFlash" "$root/Drives/USB"

crlf > "$root/Kestrin/Kestrin.ini" <<'EOF'
[Setting]
PathToVeldHarvelInf=..\Veld
VELDinfName=VELD.INF
[FILES]
cbfPath=..\Data\Cbf
cbfVarPath=..\Data\Cbf_Variant
ccfPath=..\Data\Ccf
gbfFile=..\Data\Gbf\*.gbf
DriverPath=..\Data\Driver\*.drv
DebugLevel=3
TempPath=Kestrin
ThesaurusFile=Kestrin.thes
MHD_Check=1
HD_Path=..\Data\Fahrzeugdaten
CD_Path=Daten
CD_Path_DC_Flash=DCFlash
[Dorvex]
DORVEXDriver=PART_X
[SecurityAccess]
CPC0=37254
CPC301T=28460
CPC302T=5162
CPC501T=52937
CPC301T_Reload=27315
[Online]
FlashRoot=..\Data\Online
DummyFIN=DUMMYFIN00000000
FlashStatusOk=FLASH_OK
DataPortal=fahrzeugdaten.kestrin.example
ascReleaseVersion=1.10
xmlSchemaVersion=1.0
xmlSchemaName=fennik_v10.xsd
[DCFlash]
HardwarePartNumber=HW
CBFPartNumber=CBF
ParameterPartNumber=PARA
[LOG]
LoggingByHarvelInf=0
LogFileName=Kestrin.log
LogFileFolder=Kestrin
EOF
cp "$source_dir/data/Kestrin.thes" "$root/Kestrin/Kestrin.thes"
: > "$root/Kestrin/Kestrin.mod"

# The back-end keys point at the loopback back-end; tools/start-backend.sh writes the port of
# the server it starts into DBLPortPlinth.
crlf > "$root/Veld/VELD.INF" <<'EOF'
[HARVEL]
LOGPATH=.\Log
TMPPATH=.\Temp
DBLAdress=127.0.0.1
DBLAdressPlinth=127.0.0.1
DBLPortPlinth=0
DBLTimeoutPlinth=30
DBLMemosend=
DBLMemoret=
DBLMemosendPlinth=
DBLMemoretPlinth=
EOF

# The runtime's files: its version chooses the data-version folder of the vehicle data.
cat > "$root/Data/Gbf/Kestrin.gbf" <<EOF
{ "runtime": {"version": "$runtime", "compilationDate": "Mar 14 2019"} }
EOF
cat > "$root/Data/Driver/Kestrin.drv" <<'EOF'
{ "interface": { "driverCodes": [4], "cable": 1 } }
EOF

# The ECU description of the job's ECU and its coding file, as the vehicle data carry them
# (tools/demo): its identification, the extended session that the init job opens, the seed and
# key jobs of its access level 1, its coding (the Engine domain behind the access level), the
# end-of-line save and the reset job; the coding file's default strings and meanings are
# selected by the parameter part numbers of the vehicle's parameter list. They are not laid into
# Data/Cbf: the runtime would then know the ECU twice. What the ECU keeps (coding, FIN) goes to
# its state file Data/Cbf/MCM21T.state when the job runs with KESTRIN_ECU_STATE_FOLDER naming
# Data/Cbf (tools/run-demo.sh does), else beside the unpacked description.
mkdir -p "$staging/pro-content/$data_version" "$staging/flw-content/pro"
cp "$here/demo/$ecu.cbf" "$here/demo/$ecu.ccf" "$staging/pro-content/$data_version/"
# The parameter list of the vehicle, named by the part number: the parameter part numbers of
# the FIN (and one of another vehicle), scrambled by tools/make-paralist.sh.
paramsource_tool=$bin/make-paramsource
"$here/make-paralist.sh" -g "$paramsource_tool" "$staging/pro-content/$part.cod" \
  "$fin:A0014479001:002" "$fin:A0014479002:002" "$fin:A0014479003:002" "$fin:A0014479004:002" \
  "XQW99990123456789:A0014479009:001"

# The DC-flash data file is itself an archive; the vehicle's archive holds it in its "pro" folder.
"$here/make-archive.sh" "$staging/flw-content/pro/$pro_name" "$staging/pro-content"
"$here/make-archive.sh" "$staging/vehicle.flw" "$staging/flw-content"
cp -p "$staging/vehicle.flw" "$root/Data/Fahrzeugdaten/${fin}_1.flw"
cp -p "$staging/vehicle.flw" "$root/Drives/CD/DCFlash/${fin}_1.flw"
cp -p "$staging/vehicle.flw" "$root/Drives/USB/${fin}_1.flw"
cp -p "$staging/flw-content/pro/$pro_name" "$root/Data/Online/$fin/$pro_name"

# The legacy job: an older ECU parametrized by parameter-byte download, run from a program
# folder of its own, so that its interface (with the ignition script that the operator's
# ignition cycle sees) and its .mod entries stay apart from the DC-flash job.
legacy_fin=XQW77770123456789
legacy_ecu=HRVDM01
legacy_part=0004461402
mkdir -p "$root/KestrinLegacy" "$root/Data/DriverLegacy"
sed -e 's/^DriverPath=.*$/DriverPath=..\\Data\\DriverLegacy\\*.drv\r/' -e 's/^TempPath=.*$/TempPath=KestrinLegacy\r/' \
  -e 's/^LogFileFolder=.*$/LogFileFolder=KestrinLegacy\r/' "$root/Kestrin/Kestrin.ini" > "$root/KestrinLegacy/Kestrin.ini"
cp "$root/Kestrin/Kestrin.thes" "$root/KestrinLegacy/Kestrin.thes"
crlf > "$root/KestrinLegacy/Kestrin.mod" <<EOF
[$legacy_ecu]
27=FN_Unlock
50=FN_OpenGroup
60=FN_OpenBlock
EOF
# Ignition: on until the job asks for it to go off, then off for twelve seconds (the
# operator's countdown takes ten), then on again.
cat > "$root/Data/DriverLegacy/Kestrin.drv" <<'EOF'
{ "interface": { "driverCodes": [4], "cable": 1,
    "cards": [ {"id": 4712, "ignition": ["on", {"state": "off", "ms": 12000}, "on"]} ] } }
EOF
cat > "$root/Data/Cbf/$legacy_ecu.cbf" <<EOF
{ "ecu": {
    "name": "$legacy_ecu",
    "longName": "Door Module",
    "resources": [ {"pin": 7, "driverType": 1} ],
    "protocol": "KWP2000",
    "comParams": {"CP_REQTARGETBYTE": 16},
    "idBlock": {"diagVersion": 3, "manufacturingYear": 17, "manufacturingWeek": 9,
                "qzNumber": "$legacy_part", "shortIdCan": "DMX"},
    "stateFile": "$legacy_ecu.state",
    "services": [ {"name": "FN_Unlock", "request": "10 85"}, {"name": "FN_OpenGroup", "request": "10 85"},
                  {"name": "FN_OpenBlock", "request": "10 85"}, {"name": "FN_Open", "request": "10 85"},
                  {"name": "FN_Post"} ],
    "kwp2000": { "sessions": [129, 133], "parameterDownload": {"mode": 133} }
  } }
EOF
# The ECU takes the download in the mode its unlock services set and keeps what it took in its
# state file beside its description (Data/Cbf/$legacy_ecu.state).
# The vehicle's parameter source file: a block of the ECU's part number with a download group
# (PID 50) and a message of single bytes (PID 60). Its archive unpacks it where the hard-disk
# road looks for the data file of a legacy job.
mkdir -p "$staging/legacy-content/morvik"
record() { printf '%s00000%s%s000%03d%03d%s%s\n' "$legacy_fin" "$1" "$2" "$3" "$4" "$5" "$6"; }
{
  printf '%s00000%s\n' "$legacy_fin" "$legacy_part"
  record 0004471002 34 1 8 H 50
  record 0004471002 34 9 16 H 06
  record 0004471002 34 17 24 H 01
  record 0004471002 34 25 32 H 00
  record 0004471002 34 33 40 C ""
  record 0004471002 34 41 48 C ""
  record 0004471002 34 49 64 D 4660
  record 0004471002 34 65 72 E 200
  record 0004471002 34 73 75 B 101
  record 0004471002 34 76 80 B 01010
  record 0004471002 34 81 96 I BEEF
  record 0004472002 2E 1 8 H 60
  record 0004472002 2E 9 16 H 01
  record 0004472002 2E 17 24 H 02
  record 0004472002 2E 25 32 H 03
  record 0004472002 2E 33 40 H 04
  record 0004472002 2E 41 48 C ""
} | "$paramsource_tool" "$staging/legacy-content/morvik/#F${legacy_fin}_042.cod" 3
"$here/make-archive.sh" "$staging/legacy.flw" "$staging/legacy-content"
cp -p "$staging/legacy.flw" "$root/Data/Fahrzeugdaten/${legacy_fin}_1.flw"

cat > "$root/drives.txt" <<EOF
# The workshop's drives: <kind> <mount point>
fixed /
cdrom Drives/CD
removable Drives/USB
EOF

# The program with its own libraries: those its loader takes from the bin folder (the
# deliverables and the platform's stand-ins), and nothing else a build puts there, such as the
# tests' libraries.
program_libraries=()
while IFS= read -r library; do
  [ -f "$bin/$(basename "$library")" ] && [ "$library" -ef "$bin/$(basename "$library")" ] &&
    program_libraries+=("$bin/$(basename "$library")")
done < <(ldd "$bin/Kestrin" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
for folder in Kestrin KestrinLegacy; do
  cp "$bin/Kestrin" "${program_libraries[@]}" "$root/$folder/"
done

# Into <folder>: refused, with nothing written, where a file or folder of the workshop would
# meet one of another kind or one that may not be written.
conflicts=()
if [ -e "$target" ]; then
  while IFS= read -r -d '' path; do
    there=$target/${path#"$root"/}
    [ -e "$there" ] || [ -L "$there" ] || continue
    if [ -d "$path" ]; then
      [ -d "$there" ] && [ -w "$there" ] || conflicts+=("${path#"$root"/}")
    else
      [ -f "$there" ] && [ -w "$there" ] || conflicts+=("${path#"$root"/}")
    fi
  done < <(find "$root" -mindepth 1 -print0)
fi
if [ "${#conflicts[@]}" -gt 0 ]; then
  echo "$0: the workshop cannot be laid out in $target: ${conflicts[*]} cannot be written there" >&2
  exit 1
fi
if ! { mkdir -p "$target" && cp -a "$root/." "$target/"; } 2>"$staging/copy-errors"; then
  echo "$0: the workshop could not be written into $target (the first cause: $(head -n 1 "$staging/copy-errors"))" >&2
  exit 1
fi
root=$(cd "$target" && pwd)

# The commands, in the order a shell runs them: the drive table, the waits (the EURO VI job's
# reset after the coding alone waits 13 s, a twentieth of it here), the loopback back-end that -ZKB asks for
# the key, both jobs and the back-end stopped.
# Each path quoted for the shell that runs the commands.
q() { printf '%q' "$1"; }
cat <<EOF
Workshop laid out in $root
Run the jobs in one shell, in this order:
    export KESTRIN_DRIVES=$(q "$root/drives.txt")
    export KESTRIN_WAIT_SCALE=0.05
    $(q "$here/start-backend.sh") $(q "$root") $(q "$bin")
    # the DC-flash job, its data from the hard disk, its key from the back-end
    (cd $(q "$root/Kestrin") && KESTRIN_ECU_STATE_FOLDER=$(q "$root/Data/Cbf") ./Kestrin $fin $ecu 6 \\
       DJ_SecurityAccess_RequestSeed#DJ_SecurityAccess_SendKey NONE 1 -d:DC_Flash \\
       -s:$part -DriverType:DRIVER_TYPE_CANHS -Baudrate:500000 -i:FN_ExtendedSession -r:FN_HardReset \\
       -EUROVIRUECKDOKU -ConfigurationCRC -ZKB)
    # the legacy download job, its data from the hard disk
    (cd $(q "$root/KestrinLegacy") && ./Kestrin $legacy_fin $legacy_ecu 7 FN_Open FN_Post 1)
    kill "\$(cat $(q "$root/backend.pid"))"
  The drive table names the workshop's drives; KESTRIN_WAIT_SCALE=0.05 runs every wait at a
  twentieth (1 for real time). start-backend.sh starts the loopback back-end on a free port and
  writes the port into DBLPortPlinth of Veld/VELD.INF, where -ZKB asks it for the key; it prints
  the server's process id, kept in backend.pid, and the server logs each request it receives
  in backend-requests.log. A job's log is Kestrin.log in its program folder (the previous one
  kept as Kestrin.old), its reports are in the program folder's Outbox.
EOF
