// The job's command line: the positional values and one reader per option.
#include <climits>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "afx/OneLine.h"
#include "common/LogText.h"
#include "tavlo/Tavlo.h"
#include "kestrin/shell/ComParSplit.h"
#include "kestrin/shell/CommandLineNumber.h"
#include "kestrin/shell/CommandLineTokens.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/SearchValues.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/LastError.h"
#include "win32/Profile.h"

namespace {

// The .mod file's section (the ECU name) and service are held in fields of 32 characters,
// the terminating zero included.
constexpr int kModFieldChars = 31;
// The download reads a service of the .mod file into a buffer of this many characters.
constexpr DWORD kModServiceChars = 80;
// A .mod entry that cannot be written is a fault of the program's own files, as a log that
// cannot be written is.
constexpr int kModEntryNotWrittenRow = 1447;
constexpr LPCWSTR kModEntryNotWrittenCode = L"020000003";
// A -f: or -t: without its value counts as absent, a -m: without its service is skipped: each
// told in the log with what the job does instead.
constexpr int kNoCodingFileRow = 2080;
constexpr int kNoTransferFolderRow = 2081;
constexpr int kModEntrySkippedRow = 2082;

const wchar_t* const kUsageExamples[] = {
    L"XQW66660123456789 SKRWS 4 DJ_Entr FN_Diagnosemodbeenden -i:FN_Diagmode_ini\r\n\r\n",
    L"XQW66660123456789 HRVDM01 4 DJ_Entriegelung_71 FN_DiagnosemodeBeenden -o:ONLINE\r\n\r\n",
    L"XQW66660123456789 FRPARA 4 FN_Entriegelung73 FN_DiagnosemodeBeenden -m:5=FN_Entriegelung71 "
    L"-m:9=FN_Entriegelung75\r\n\r\n",
    L"XQW66660123456789 FRPARA 4 FN_Entriegelung73 FN_DiagnosemodeBeenden -k:NO_KL15 "
    L"-f:XQW62901113520389_V003.cod -t:C:\\Transfer\r\n\r\n",
    L"XQW66660123456789 CPC0 4 FN_Entriegelung73 FN_Diagnosemodbeenden -d:DC_Flash "
    L"-i:FN_startDiagnosticSession -s:0014464502 -r:FN_ecuReset -rs:powerOn\r\n",
};

CString CatalogueText(int row) { return CString(LoadCatalogueRow(row)); }

// The part number as the reports and the file names carry it.
CString PartNumberOf(CString value) {
    for (int i = 0; i < value.GetLength(); ++i) {
        if (value[i] > 128) value.SetAt(i, L'?');
    }
    return value;
}

// A -m: value "<id>=<service>"; nothing without "=" or without a service: such a value is
// skipped.
std::optional<CommandLineModEntry> SplitModEntry(const CString& value) {
    const int equals = value.Find(L'=');
    if (equals < 0 || equals + 1 == value.GetLength()) return std::nullopt;
    CommandLineModEntry entry;
    entry.id = value.Left(equals);
    entry.service = value.Mid(equals + 1);
    return entry;
}

// A value that holds a control or format character: it would break the line of a file it is
// written into, or reach the log and the ECU as a name that shows as another.
bool HoldsUnshownCharacter(const CString& value) {
    for (const wchar_t ch : value.str()) {
        if (afx::IsUnshownCharacter(ch)) return true;
    }
    return false;
}

// A text that the runtime, the ECU and the .mod file, which take Windows-1252, get as it is;
// any other character would reach them as "?" or as another character.
bool IsInCodePage(const CString& text) { return win32::AnsiToWide(win32::WideToAnsi(text.str())) == text.str(); }

// The ECU name heads its section of the .mod file: a bracket would end the section's name
// early, and a character that Windows-1252 cannot hold would be written as "?", so that the
// section is never found again.
bool IsSectionName(const CString& name) { return name.FindOneOf(L"[]") < 0 && IsInCodePage(name); }

// The FIN that a coding file's name carries before its first "_"; nothing when it carries none.
std::optional<CString> FinOfCodingFile(const CString& name) {
    const int underscore = name.Find(L'_');
    if (underscore <= 0) return std::nullopt;
    return name.Left(underscore);
}

// The ECU gets a FIN one byte a character, the character's low byte, while the log, the reports
// and the file names write it in Windows-1252: the two agree for the characters below U+0100
// alone ("€" would reach the ECU as 0xAC, "¬").
bool IsFin(const CString& fin) {
    for (const wchar_t ch : fin.str()) {
        if (ch > 0xFF) return false;
    }
    return IsPlainNamePart(fin);
}

// The ranges of the line's numbers. The channel takes the pin as a 16-bit word. The FIN
// WORM counter takes 0 to 254: the routine's option byte 0xFF reads the counter instead of
// setting it, and a larger number would reach the write-once guard as its low byte. A .mod
// entry's id is the byte of the group whose pass it opens, written in hexadecimal.
constexpr long long kLargestPin = 0xFFFF;
constexpr long long kLargestFinWormCounter = 254;
constexpr long long kLargestModId = 0xFF;
// The FIN WORM counter that -SetFINWORM: without a value sets.
constexpr int kDefaultFinWormCounter = 111;

// An option's number, which the option may leave empty: true when the value is empty (nothing
// in `number`) or a number up to `largest`.
bool ReadOptionalNumber(const CString& value, long long largest, std::optional<int>* number) {
    if (value.IsEmpty()) return true;
    const std::optional<long long> read = CommandLineNumber(value, largest);
    if (read) *number = static_cast<int>(*read);
    return read.has_value();
}

// The list of -COMPAR: of the upper-case line; false without one.
bool FindComParameterText(const CString& line, CString* value) {
    return CCommandLineTokens(CString(line).MakeUpper()).FindOption(L"-COMPAR:", value);
}

// The -COMPAR: list of the line: every item a name, "," and a number. False when an item is not.
bool ReadComParameters(const CString& list, std::vector<CommandLineComParameter>* parameters) {
    std::vector<CComParamPair> pairs;
    ParseComParameterList(list, L"#", L",", pairs);
    for (const CComParamPair& pair : pairs) {
        const std::optional<long long> number = CommandLineNumber(pair.value, kLargestChannelNumber);
        if (pair.name.IsEmpty() || !number) return false;
        parameters->push_back({pair.name, static_cast<int>(*number)});
    }
    return true;
}

// The first value of the line that the job cannot take as it stands, as the line writes it (an
// option with its marker); nothing when all fit, and then `values` holds the line's numbers and
// .mod entries. Every value the job would otherwise wrap, cut, write as another or take as 0
// refuses the line here, before anything of it is taken. An empty -f: or -t: counts as absent
// and a -m: without its service is skipped, which their readers tell in the log.
std::optional<CString> RefusedValue(const CString& line, CommandLineValues* values) {
    const CCommandLineTokens tokens(line);
    // Whatever the value stands for: a control or format character refuses it.
    for (int i = 0; i < tokens.GetCount(); ++i) {
        if (HoldsUnshownCharacter(tokens.GetAt(i))) return tokens.GetAt(i);
    }
    const CString& fin = tokens.GetAt(0);
    const CString& ecuName = tokens.GetAt(1);
    if (!IsFin(fin)) return fin;
    if (!IsPlainNamePart(ecuName) || !IsSectionName(ecuName) || ecuName.GetLength() > kModFieldChars) return ecuName;
    const std::optional<long long> pin = CommandLineNumber(tokens.GetAt(2), kLargestPin);
    if (!pin) return tokens.GetAt(2);
    values->pin = static_cast<int>(*pin);
    // With a key calculation value 4 names the seed and key jobs ("#"), or holds a "|".
    const CString& preService = tokens.GetAt(3);
    if (tokens.HasFlag(L"-ZKB") && preService.Find(L'#') < 0 && preService.Find(L'|') < 0) return preService;

    // The option that counts (the first of its marker) and its value; each check refuses it
    // whole.
    struct Check {
        LPCWSTR marker;
        std::function<bool(const CString&)> takes;
    };
    const Check checks[] = {
        {L"-s", [](const CString& v) { return IsPlainNamePart(PartNumberOf(v)); }},
        // The coding file's name may carry the job's FIN.
        {L"-f", [](const CString& v) { return IsPlainNamePart(v) && IsFin(FinOfCodingFile(v).value_or(CString())); }},
        {L"-SetFINWORM:",
         [values](const CString& v) { return ReadOptionalNumber(v, kLargestFinWormCounter, &values->finWormCounter); }},
        {L"-Baudrate:", [values](const CString& v) { return ReadOptionalNumber(v, kLargestChannelNumber, &values->baudrate); }},
    };
    for (const Check& check : checks) {
        const std::vector<int> places = tokens.OptionPlaces(check.marker);
        if (!places.empty() && !check.takes(tokens.ValueAt(places.front(), check.marker))) return tokens.GetAt(places.front());
    }
    // Found on the upper-case line, named as the line writes it.
    const CCommandLineTokens upper(CString(line).MakeUpper());
    if (const std::vector<int> places = upper.OptionPlaces(L"-COMPAR:"); !places.empty()) {
        values->comParameters.emplace();
        if (!ReadComParameters(upper.ValueAt(places.front(), L"-COMPAR:"), &*values->comParameters)) {
            return tokens.GetAt(places.front());
        }
    }
    // Every -m: with its service counts: its id in range, its service whole as the .mod file and
    // the download take it.
    for (const int place : tokens.OptionPlaces(L"-m")) {
        std::optional<CommandLineModEntry> entry = SplitModEntry(tokens.ValueAt(place, L"-m"));
        if (!entry) {
            values->skippedModValues.push_back(tokens.GetAt(place));
            continue;
        }
        const std::optional<long long> id = CommandLineNumber(entry->id, kLargestModId, 16);
        if (!id || entry->service.GetLength() > kModFieldChars || !IsInCodePage(entry->service)) return tokens.GetAt(place);
        entry->number = static_cast<int>(*id);
        values->modEntries.push_back(std::move(*entry));
    }
    return std::nullopt;
}

// A reader's first trace line, at debug level 4.
void TraceReader(const CKestrinApp& app, LPCWSTR trace) {
    if (app.m_nDebugLevel == 4) WriteLogStraight(trace);
}

// An option without a value: 1 when it stands on the line.
int ReadFlagOption(const CKestrinApp& app, LPCWSTR trace, LPCWSTR marker) {
    TraceReader(app, trace);
    return CCommandLineTokens(app.m_lpCmdLine).HasFlag(marker) ? 1 : 0;
}

// An option with its value; the line that it was taken, from debug level 3.
bool ReadValueOption(const CKestrinApp& app, LPCWSTR trace, LPCWSTR marker, LPCWSTR name, CString* value) {
    TraceReader(app, trace);
    if (!CCommandLineTokens(app.m_lpCmdLine).FindOption(marker, value)) return false;
    if (app.m_nDebugLevel > 2) WriteLogStraight(FormatText(L"--- '%s' ---\r\n", name));
    return true;
}

// A value that the job takes as absent or skips: from debug level 3 the box that shows how to
// write it, and at every level the log line that says what the job does instead.
void TellSkippedValue(CKestrinApp& app, LPCWSTR method, const CString& wrong, LPCWSTR correct, const CString& told) {
    if (app.m_nDebugLevel >= 3) ShellMessageBox(FormatText(L"Parameter wrong: <%s>\r\n\r\n", LogText(wrong).GetString()) + correct);
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method, told);
}

}  // namespace

int CKestrinApp::ExtractCmdLine() {
    TraceReader(*this, L"--- ExtractCmdLine() ---\r\n");
    CString line(m_lpCmdLine);
    line.Trim();
    if (m_nDebugLevel > 1) {
        WriteLogStraight(FormatText(L"--- %s", ThesaurusText(*this, 54804).GetString()) + L": " + LogText(m_sExePath) + L" " +
                                 LogText(line) + L"\r\n");
    }

    // Nothing of an earlier line stays for the readers.
    m_LineValues = {};
    CommandLineValues values;
    const CCommandLineTokens tokens(line);
    if (line.IsEmpty() || line.Find(L' ') < 0) {
        CString text = CatalogueText(1225) + L"\r\n\r\n\r\n\r\n";
        text.AppendFormat(L"%s\r\n\r\n", ThesaurusText(*this, 29873).GetString());
        for (const wchar_t* example : kUsageExamples) text += example;
        ShellMessageBox(text);
    } else if (tokens.GetCount() < CCommandLineTokens::kPositionalCount) {
        ShellMessageBox(CatalogueText(1225));
    } else if (const auto refused = RefusedValue(line, &values)) {
        ShellMessageBox(FormatText(L"Parameter wrong: <%s>\r\n\r\n", LogText(*refused).GetString()) + CatalogueText(1225));
    } else {
        m_LineValues = std::move(values);
        if (tokens.GetCount() > CCommandLineTokens::kPositionalCount) {
            const CString& source = tokens.GetAt(CCommandLineTokens::kPositionalCount);
            if (source == L"0") {
                m_bSourceCd = 1;
            } else if (source == L"1") {
                m_bSourceCd = 0;
                m_bSourceUsb = 0;
            } else if (source == L"2") {
                m_bSourceCd = 0;
                m_bSourceUsb = 1;
            }
        }
        m_sVin = tokens.GetAt(0);
        m_sEcuName = tokens.GetAt(1);
        m_nPin = m_LineValues.pin;
        const CString& preService = tokens.GetAt(3);
        if (!m_bZkb) {
            m_sPreService = preService;
            m_sPostService = tokens.GetAt(4);
            return 1;
        }
        // With a key calculation the value holds two texts; a value with "|" is taken
        // without storing the services.
        if (preService.Find(L'|') >= 0) return 1;
        // RefusedValue took no value without either.
        const int hash = preService.Find(L'#');
        m_sPreService = preService;
        m_sZkbValue1 = preService.Left(hash);
        m_sZkbValue2 = preService.Mid(hash + 1);
        m_sPostService = tokens.GetAt(4);
        return 1;
    }

    // The FIN is not taken yet: the reports go without it.
    EndJobOnFailure(L"020000009", PartNumberText(), L"", L"", L"");
    return 0;
}

void CKestrinApp::TakeLineNamesForReports() {
    m_sLineFin.Empty();
    m_sLinePartNumber.Empty();
    CString line(m_lpCmdLine);
    line.Trim();
    const CCommandLineTokens tokens(line);
    CommandLineValues values;
    if (tokens.GetCount() < CCommandLineTokens::kPositionalCount || RefusedValue(line, &values)) return;
    m_sLineFin = tokens.GetAt(0);
    if (CString value; tokens.FindOption(L"-s", &value) && !PartNumberOf(value).IsEmpty()) {
        m_sLinePartNumber = L"A" + PartNumberOf(value);
    }
}

void CKestrinApp::ReadTestingAndZkbFlags() {
    const CCommandLineTokens tokens(m_lpCmdLine);
    m_bTesting = tokens.HasFlag(L"-TESTING") ? 1 : 0;
    m_bZkb = tokens.HasFlag(L"-ZKB") ? 1 : 0;
    // Known before anything can end the job: every end sends its reports only when allowed.
    m_bRueckDokuDisabled = tokens.HasFlag(L"-RUECKDOKUDISABLED") ? 1 : 0;
}

void CKestrinApp::ReadEmissionFlags() {
    const CCommandLineTokens tokens(CString(m_lpCmdLine).MakeUpper());
    m_bEpa10 = tokens.HasFlag(L"-EPA10RUECKDOKU") ? 1 : 0;
    m_bEuroVi = tokens.HasFlag(L"-EUROVIRUECKDOKU") ? 1 : 0;
    m_bEuroMot4 = tokens.HasFlag(L"-EUROMOT4RUECKDOKU") ? 1 : 0;
}

bool CKestrinApp::GetComParameterText(CString* value) const { return FindComParameterText(m_lpCmdLine, value); }

int CKestrinApp::Is_SG_QZSach() {
    TraceReader(*this, L"--- Is_SG_QZSach() ---\r\n");
    CString value;
    const bool found = CCommandLineTokens(m_lpCmdLine).FindOption(L"-s", &value);
    if (found) {
        m_asSubstitution[0] = m_sEcuName;
        m_asSubstitution[1] = PartNumberOf(value);
        m_bSubstitutePartNumber = 1;
    } else {
        m_asSubstitution[0].Empty();
        m_asSubstitution[1].Empty();
    }
    if (m_nDebugLevel > 2) WriteLogStraight(FormatText(L"--- ModusSetSGQZSachNr = %i\r\n", found ? 1 : 0));
    return found ? 1 : 0;
}

int CKestrinApp::IsDCFlashSG() {
    TraceReader(*this, L"--- IsDCFlashSG(): ");
    const CCommandLineTokens tokens(m_lpCmdLine);
    CString value;
    tokens.FindOption(L"-d", &value);
    const bool uncoded = value == L"DC_Flash_PL_uncoded";
    if (tokens.NamesDCFlashRoad()) {
        m_bDcFlash = 1;
        m_bParaListUncoded = uncoded ? 1 : 0;
        if (uncoded) m_bSourceCd = 0;
        m_sUnpackFolder = m_sTempPath;
        if (m_nDebugLevel > 2) {
            WriteLogStraight(FormatText(L"--- 'DC-Flash' - %s ---\r\n", ThesaurusText(*this, 12613).GetString()));
        }
        return 1;
    }
    m_bDcFlash = 0;
    m_bParaListUncoded = 0;
    if (m_nDebugLevel > 2) {
        WriteLogStraight(FormatText(L"--- %s (Harvel GmbH) ---\r\n", ThesaurusText(*this, 36606).GetString()));
    }
    return 0;
}

int CKestrinApp::IsSetFINWORM() {
    CString value;
    m_bSetFinWorm = ReadValueOption(*this, L"--- IsSetFINWORM(): ", L"-SetFINWORM:", L"SetFINWORM", &value) ? 1 : 0;
    if (m_bSetFinWorm) m_nFinWormValue = m_LineValues.finWormCounter.value_or(kDefaultFinWormCounter);
    return m_bSetFinWorm;
}

int CKestrinApp::bReloadOriginalSupplierConfiguration() {
    m_bReloadSupplierConfig = ReadFlagOption(*this, L"--- bReloadOriginalSupplierConfiguration(): ",
                                             L"-ReloadOriginalSupplierConfiguration");
    return m_bReloadSupplierConfig;
}

int CKestrinApp::bConfigurationCRC() {
    m_bConfigurationCrc = ReadFlagOption(*this, L"--- bConfigurationCRC(): ", L"-ConfigurationCRC");
    return m_bConfigurationCrc;
}

int CKestrinApp::bNoHWCheck() {
    m_bNoHwCheck = ReadFlagOption(*this, L"--- bNoHWCheck(): ", L"-NO_HWCHECK");
    return m_bNoHwCheck;
}

int CKestrinApp::bRueckDokuDisabled() {
    m_bRueckDokuDisabled = ReadFlagOption(*this, L"--- bRueckDokuDisabled(): ", L"-RUECKDOKUDISABLED");
    return m_bRueckDokuDisabled;
}

int CKestrinApp::IsSetDORVEXFirmware() {
    CString value;
    const bool found =
        ReadValueOption(*this, L"--- IsSetDORVEXFirmware(): ", L"-DORVEXFirmware:", L"DORVEXFirmware", &value);
    m_nFirmware = found && value == L"TLSlave" ? 1 : 0;
    return found ? 1 : 0;
}

int CKestrinApp::IsSetDriverType() {
    CString value;
    const bool found = ReadValueOption(*this, L"--- IsSetDriverType(): ", L"-DriverType:", L"DriverType", &value);
    m_nDriverType = found && value == L"DRIVER_TYPE_CANHS" ? 4 : 1;
    return found ? 1 : 0;
}

int CKestrinApp::IsSetBaudrate() {
    CString value;
    const bool found = ReadValueOption(*this, L"--- IsSetBaudrate(): ", L"-Baudrate:", L"Baudrate", &value);
    // Without a value the runtime keeps its own rate.
    m_nBaudrate = found ? m_LineValues.baudrate.value_or(0) : 0;
    return found ? 1 : 0;
}

int CKestrinApp::IsInitJob() {
    TraceReader(*this, L"--- IsInitJob() ---\r\n");
    CString value;
    if (!CCommandLineTokens(m_lpCmdLine).FindOption(L"-i", &value)) {
        m_sInitJob.Empty();
        if (m_nDebugLevel > 2) WriteLogStraight(FormatText(L"--- %s ---\r\n", ThesaurusText(*this, 97809).GetString()));
        return 0;
    }
    m_sInitJob = value;
    if (m_nDebugLevel > 2) {
        WriteLogStraight(L"--- " + ThesaurusText(*this, 97808) + L"\r\n--- DS_Init: " + LogText(m_sInitJob) + L"\r\n");
    }
    return 1;
}

int CKestrinApp::IsResetJob() {
    TraceReader(*this, L"--- IsResetJob() ---\r\n");
    const CCommandLineTokens tokens(m_lpCmdLine);
    CString value;
    const bool resetJob = tokens.FindOption(L"-r:", &value);
    if (resetJob) m_sResetJob = value;
    const bool prepValue = tokens.FindOption(L"-rs:", &value);
    if (prepValue) {
        const int percent = value.Find(L'%');
        if (percent >= 0) value.SetAt(percent, L' ');
        m_sResetPrepValue = value;
    }
    if (resetJob && m_nDebugLevel > 2) {
        WriteLogStraight(L"--- " + ThesaurusText(*this, 95071) + L"\r\n--- DS_Reset: " +
                                 LogText(FormatText(L"%s: '%s'", m_sResetJob.GetString(), m_sResetPrepValue.GetString())) +
                                 L"\r\n");
    }
    return resetJob || prepValue ? 1 : 0;
}

int CKestrinApp::No_KL15() {
    TraceReader(*this, L"--- No_KL15() ---\r\n");
    const bool found = CCommandLineTokens(m_lpCmdLine).FindOption(L"-k");
    // These ECUs are never run through an ignition cycle.
    m_bNoKl15 = found || m_sEcuName.Left(5).CompareNoCase(L"HRVDM") == 0 ? 1 : 0;
    if (m_nDebugLevel > 2) WriteLogStraight(FormatText(L"--- ModusNoKL15 = %i\r\n", m_bNoKl15));
    return found ? 1 : 0;
}

int CKestrinApp::IsModeOption() {
    TraceReader(*this, L"--- IsModeOption() ---\r\n");
    // The box names the value as the line writes it, as every other box of the line does.
    for (const CString& skipped : m_LineValues.skippedModValues) {
        TellSkippedValue(*this, L"IsModeOption()", skipped, L"Set parameter correct: <pid=SpecialPreDiagServiceName>\r\n",
                         MessageText(LoadCatalogueRow(kModEntrySkippedRow), skipped, m_sModFilePath));
    }
    const std::vector<CommandLineModEntry>& entries = m_LineValues.modEntries;
    m_bModOption = entries.empty() ? 0 : 1;
    if (entries.empty()) {
        if (m_nDebugLevel > 2) WriteLogStraight(FormatText(L"--- ModusSetModeOption = %i\r\n", 0));
        return 0;
    }
    for (const CommandLineModEntry& entry : entries) {
        CString key;
        key.Format(L"%X", entry.number);
        if (!WritePrivateProfileString(m_sEcuName, key, entry.service, m_sModFilePath)) {
            const DWORD cause = win32::GetLastError();
            // A file that names the service already (kept read-only with the entries its jobs
            // ask for) needs no write; any other would have the download open the group with
            // another service than the job asks for.
            std::vector<wchar_t> stands(kModServiceChars, L'\0');
            GetPrivateProfileString(m_sEcuName, key, L"", stands.data(), kModServiceChars, m_sModFilePath);
            if (entry.service != stands.data()) {
                const CString text = MessageText(LoadCatalogueRow(kModEntryNotWrittenRow), key, entry.service,
                                                 m_sEcuName, m_sModFilePath, CString(win32::SystemErrorText(cause)));
                m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, L"IsModeOption()", text);
                ShellMessageBox(text, MB_ICONERROR);
                EndJobOnFailure(kModEntryNotWrittenCode, PartNumberText(), L"", m_sVin, L"");
                return -1;
            }
        }
        if (m_nDebugLevel >= 3) {
            WriteLogStraight(L"--- " + FormatText(L"Set Special-ID-Mode: %s=%s\r\n", LogText(key).GetString(),
                                                      LogText(entry.service).GetString()));
        }
    }
    return 1;
}

int CKestrinApp::IsFileNameSet() {
    TraceReader(*this, L"--- IsFileNameSet() ---\r\n");
    const CCommandLineTokens tokens(m_lpCmdLine);
    CString value;
    if (tokens.FindOption(L"-f", &value) && !value.IsEmpty()) {
        m_sCodFileName = value;
        m_bCodFileSet = 1;
        // The coding file is named after the FIN, which its name carries before its first "_";
        // a name that carries none leaves the FIN of the command line.
        if (const std::optional<CString> fin = FinOfCodingFile(value)) m_sVin = *fin;
    } else {
        m_sCodFileName = m_sVin + L"*.cod";
        m_bCodFileSet = 0;
        if (const std::vector<int> places = tokens.OptionPlaces(L"-f"); !places.empty()) {
            const CString& option = tokens.GetAt(places.front());
            // What the road searches by the FIN: the DC-flash road the vehicle's archive, whose
            // parameter list it unpacks; the legacy road the coding file.
            const CString searched = m_bDcFlash ? m_sVin + L"*.flw" : m_sCodFileName;
            TellSkippedValue(*this, L"IsFileNameSet()", option, L"Set COD-filename correct <filename.cod>\r\n",
                             MessageText(LoadCatalogueRow(kNoCodingFileRow), option, searched));
        }
    }
    if (m_nDebugLevel > 2) {
        WriteLogStraight(FormatText(L"--- ModusSetFileName = %i\r\n", m_bCodFileSet));
        if (m_bCodFileSet) {
            WriteLogStraight(FormatText(L"--- %s %s", ThesaurusText(*this, 2693).GetString(), LogText(m_sCodFileName).GetString()) +
                                     L" (FIN: " + LogText(m_sVin) + L")\r\n");
        }
    }
    return m_bCodFileSet;
}

int CKestrinApp::IsTransferPathSet() {
    TraceReader(*this, L"--- IsTransferPathSet() ---\r\n");
    const CCommandLineTokens tokens(m_lpCmdLine);
    CString value;
    if (!tokens.FindOption(L"-t", &value) || value.IsEmpty()) {
        if (const std::vector<int> places = tokens.OptionPlaces(L"-t"); !places.empty()) {
            const CString& option = tokens.GetAt(places.front());
            TellSkippedValue(*this, L"IsTransferPathSet()", option, L"Set COD-transfer path correct <source:\\path>\r\n",
                             MessageText(LoadCatalogueRow(kNoTransferFolderRow), option));
        }
        m_sUnpackFolder.Empty();
        m_bTransferPathSet = 0;
        if (m_nDebugLevel > 2) WriteLogStraight(FormatText(L"--- ModusSetTkransferPath = %i\r\n", 0));
        return 0;
    }
    m_sUnpackFolder = win32::NormalizePathValue(value.str());
    m_sDataPath = win32::WidePath(win32::NativePath(m_sUnpackFolder.str()) / win32::NativePath(m_sCodFileName.str()));
    m_bTransferPathSet = 1;
    if (m_nDebugLevel > 2) {
        WriteLogStraight(FormatText(L"--- ModusSetTransferPath = %i\r\n", 1));
        const CString label = ThesaurusText(*this, 51667).SpanExcluding(L"%");
        WriteLogStraight(L"--- " + label + L": " + LogText(m_sUnpackFolder) + L"\r\n");
    }
    return 1;
}
