#!/usr/bin/env bash
# Lays out a demo workshop in a folder: the program folder with its ini, thesaurus and .mod
# file, the workshop system's ini with its log and temporary folders, the ECU description
# files, drives (a CD-ROM and a USB drive as folders, named by a drive table) and the vehicle
# data of one DC-flash job on the hard disk, the CD-ROM, the USB drive and in the online folder.
#
#   tools/make-workshop.sh <folder> [<build bin folder>]
#
# With a build's bin folder (build/default/bin) the program and its libraries are copied into
# the program folder, so that the program finds its ini beside itself. Run the job with the
# drive table the script prints (KESTRIN_DRIVES).
#
#   <folder>/Kestrin/          Kestrin, Kestrin.ini, Kestrin.thes, Kestrin.mod
#   <folder>/Veld/VELD.INF     [HARVEL] LOGPATH .\Log, TMPPATH .\Temp, the back-end keys (127.0.0.1)
#   <folder>/Data/Cbf, Cbf_Variant, Ccf, Gbf/Kestrin.gbf, Driver/Kestrin.drv
#   <folder>/Data/Fahrzeugdaten/<FIN>_1.flw             hard disk (HD_Path)
#   <folder>/Data/Online/<FIN>/#F<FIN>#E<part>#D<ECU>#V001#T<ticket>.pro
#   <folder>/Drives/CD/DCFlash/<FIN>_1.flw              CD-ROM (CD_Path_DC_Flash)
#   <folder>/Drives/USB/<FIN>_1.flw                     USB drive
#   <folder>/drives.txt                                 the drive table
set -euo pipefail

if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "usage: $0 <folder> [<build bin folder>]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
mkdir -p "$1"
root=$(cd "$1" && pwd)
bin=${2:-}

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
DriverPath=..\Data\Driver
DebugLevel=3
TempPath=Kestrin
ThesaurusFile=Kestrin.thes
MHD_Check=1
HD_Path=..\Data\Fahrzeugdaten
CD_Path=Daten
CD_Path_DC_Flash=DCFlash
[Dorvex]
DORVEXDriver=PART_X
[Online]
FlashRoot=..\Data\Online
DummyFIN=DUMMYFIN00000000
FlashStatusOk=FLASH_OK
DataPortal=fahrzeugdaten.kestrin.example
ascReleaseVersion=1.10
xmlSchemaVersion=1.0
xmlSchemaName=fennik_v10.xsd
[LOG]
LoggingByHarvelInf=0
LogFileName=Kestrin.log
LogFileFolder=Kestrin
EOF
cp "$source_dir/data/Kestrin.thes" "$root/Kestrin/Kestrin.thes"
: > "$root/Kestrin/Kestrin.mod"

# The back-end keys point at the loopback back-end; tools/run-demo.sh writes the port of the
# server it starts into DBLPortPlinth.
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

# The ECU description of the job's ECU, as the vehicle data carry it.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging/pro-content/$data_version" "$staging/flw-content/pro"
cat > "$staging/pro-content/$data_version/$ecu.cbf" <<EOF
{ "ecu": {
    "name": "$ecu",
    "longName": "Motor Control Module",
    "resources": [ {"pin": 6, "driverType": 4} ],
    "comParams": {"CP_BAUDRATE": 500000},
    "variants": [ {"name": "${ecu}_A", "partNumber": "$part", "zgs": 7} ]
  } }
EOF
cat > "$staging/pro-content/$data_version/$ecu.ccf" <<EOF
{ "ecu": { "name": "$ecu" } }
EOF
cp "$staging/pro-content/$data_version/$ecu.cbf" "$root/Data/Cbf/$ecu.cbf"
cp "$staging/pro-content/$data_version/$ecu.ccf" "$root/Data/Ccf/$ecu.ccf"
# The parameter list of the vehicle, named by the part number.
printf '%s\r\n' "; parameter list of $fin, ECU $ecu, part number $part" > "$staging/pro-content/$part.cod"

# The DC-flash data file is itself an archive; the vehicle's archive holds it in its "pro" folder.
"$here/make-archive.sh" "$staging/flw-content/pro/$pro_name" "$staging/pro-content"
"$here/make-archive.sh" "$staging/vehicle.flw" "$staging/flw-content"
cp -p "$staging/vehicle.flw" "$root/Data/Fahrzeugdaten/${fin}_1.flw"
cp -p "$staging/vehicle.flw" "$root/Drives/CD/DCFlash/${fin}_1.flw"
cp -p "$staging/vehicle.flw" "$root/Drives/USB/${fin}_1.flw"
cp -p "$staging/flw-content/pro/$pro_name" "$root/Data/Online/$fin/$pro_name"

cat > "$root/drives.txt" <<EOF
# The workshop's drives: <kind> <mount point>
fixed /
cdrom Drives/CD
removable Drives/USB
EOF

if [ -n "$bin" ]; then
  if [ -x "$bin/Kestrin" ]; then
    cp "$bin/Kestrin" "$root/Kestrin/Kestrin"
    cp "$bin"/lib*.so* "$root/Kestrin/" 2>/dev/null || true
  else
    echo "$0: no program in $bin; the program folder holds no program" >&2
  fi
fi

cat <<EOF
Workshop laid out in $root
  drive table:   export KESTRIN_DRIVES=$root/drives.txt
  job (hard disk, DC-flash):
    (cd "$root/Kestrin" && ./Kestrin $fin $ecu 6 Pre Post 1 -d:DC_Flash -s:$part)
EOF
