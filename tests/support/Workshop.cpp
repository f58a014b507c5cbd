/*
 * Builds the workshop tree in a fresh TempDir, then makes the program seem to run from the
 * placeholder program file inside it, with the program folder as the current folder. The
 * destructor undoes both steps. The start folder is captured in the initializer list, before the
 * constructor body changes the current folder. The two setters edit the ini files in place through
 * the profile API.
 */
#include "Workshop.h"

#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/Module.h"
#include "win32/Profile.h"

// One "id, tab, text" line per entry; %1% marks where the program puts its value.
const char* const Workshop::kThesaurus =
    "102514\t%1% Protokoll\n"
    "36606\tKestrin\n"
    "1662\tVersion %1%\n"
    "5689\tDatum:\n"
    "22390\tAufruf: %1%\n"
    "41868\tAbbruch durch den Bediener.\n"
    "54902\tDie Datei konnte nicht geöffnet werden:\n"
    "54906\tDie Protokolldatei konnte nicht angelegt werden.\n"
    "64367\tDie Datei '%1%' wurde nicht gefunden.\n"
    "64569\tDie Protokolldatei kann nicht geschrieben werden.\n"
    "68282\tDer Pfad aus der Programmeinstellung wurde nicht gefunden\n";

namespace {

// The relative paths lead from the Kestrin folder to the folders and files the constructor makes
// under Data.
constexpr const char* kProgramIni =
    "[Setting]\r\n"
    "PathToVeldHarvelInf=..\\Veld\r\n"
    "VELDinfName=VELD.INF\r\n"
    "[FILES]\r\n"
    "cbfPath=..\\Data\\Cbf\r\n"
    "cbfVarPath=..\\Data\\Cbf_Variant\r\n"
    "ccfPath=..\\Data\\Ccf\r\n"
    "gbfFile=..\\Data\\Gbf\\*.gbf\r\n"
    "DriverPath=..\\Data\\Driver\\*.drv\r\n"
    "DebugLevel=3\r\n"
    "TempPath=Kestrin\r\n"
    "[LOG]\r\n"
    "LoggingByHarvelInf=0\r\n"
    "LogFileName=Kestrin.log\r\n"
    "LogFileFolder=Kestrin\r\n"
    "[SecurityAccess]\r\n"
    "CPC0=37254\r\n"
    "CPC301T=28460\r\n"
    "CPC302T=5162\r\n"
    "CPC501T=52937\r\n"
    "CPC301T_Reload=27315\r\n";

// These point at the Veld/Log and Veld/Temp folders the constructor creates.
constexpr const char* kVeldIni =
    "[HARVEL]\r\n"
    "LOGPATH=.\\Log\r\n"
    "TMPPATH=.\\Temp\r\n";

}  // namespace

Workshop::Workshop(std::string_view thesaurusLines) : m_startFolder(std::filesystem::current_path()) {
    m_dir.write("Kestrin/Kestrin", "#!/bin/sh\nexit 0\n");
    m_dir.write("Kestrin/Kestrin.ini", kProgramIni);
    m_dir.write("Kestrin/Kestrin.thes", thesaurusLines);
    m_dir.write("Kestrin/Kestrin.mod", "");
    m_dir.write("Veld/VELD.INF", kVeldIni);
    // These folders stay empty, while Gbf and Driver each get one file to match the *.gbf and
    // *.drv patterns in the ini.
    for (const char* folder : {"Veld/Log", "Veld/Temp", "Data/Cbf", "Data/Cbf_Variant", "Data/Ccf"}) {
        std::filesystem::create_directories(m_dir / folder);
    }
    m_dir.write("Data/Gbf/Kestrin.gbf", "gbf\n");
    m_dir.write("Data/Driver/Kestrin.drv", "driver\n");
    win32::SetProgramPathForTesting(Wide(programFile()));
    // This changes the current folder of the whole process, not just this thread.
    std::filesystem::current_path(programFolder());
}

Workshop::~Workshop() {
    std::error_code ignored;
    // Errors are ignored here; if the start folder is gone, the current folder stays where it is.
    std::filesystem::current_path(m_startFolder, ignored);
    win32::SetProgramPathForTesting({});
}

void Workshop::SetProgramSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value) const {
    WritePrivateProfileString(section, key, value, Wide(programIni()).c_str());
}

void Workshop::SetVeldSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value) const {
    WritePrivateProfileString(section, key, value, Wide(veldIni()).c_str());
}

// The path is joined at compile time, so this reads from the source tree, not from the workshop.
std::string Workshop::ShippedThesaurus() { return TempDir::read(KESTRIN_SOURCE_DIR "/data/Kestrin.thes"); }

std::wstring Workshop::Wide(const std::filesystem::path& path) { return win32::WidePath(path); }
