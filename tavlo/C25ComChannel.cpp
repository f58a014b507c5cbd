// Finding the runtime's files, starting the runtime and its communication, opening and
// closing the ECU channel.
#include <cstring>
#include <filesystem>

#include "afx/FileFind.h"
#include "common/DriverCodes.h"
#include "common/InterfaceNodeWalk.h"
#include "common/PathSearch.h"
#include "tavlo/Tavlo.h"
#include "dorvex/Cards.h"
#include "dorvex/Channels.h"
#include "dorvex/Errors.h"
#include "dorvex/Lifecycle.h"
#include "tavlo/C25Com.h"
#include "tavlo/TavloRows.h"
#include "brosk/jobs/ComParameter.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/Profile.h"
#include "win32/StructuredException.h"

namespace {

// Errors of CMInitChannel after which the other initialisation type is tried once.
bool AsksOtherInitType(WORD error) {
    // The runtime error numbers after which InitWithRetry switches CP_INITTYPE and tries once
    // more. Any other error fails the open.
    return error == 2005 || error == 2009 || error == 2015 || error == 2028;
}

// The ignition reads must answer the caller's polling loop even when the runtime faults: an
// access violation inside the query gives the fallback. Every other exception passes on.
template <class Query>
auto GuardAccessViolation(Query&& query, decltype(query()) fallback) -> decltype(query()) {
    // decltype(query()) gives the fallback the query's own type: int 1 for the ignition state,
    // handle 0 for a card.
    try {
        return query();
    } catch (const win32::StructuredException& raised) {
        // The bare throw rethrows the original structured exception unchanged to callers higher
        // up.
        if (raised.code != EXCEPTION_ACCESS_VIOLATION) throw;
        return fallback;
    }
}

}  // namespace

// size counts the terminating zero, so at most size-1 characters are read and a longer value is
// cut. A missing key gives the empty default.
CString CC25Com::IniValue(const wchar_t* section, const wchar_t* key, DWORD size) const {
    std::vector<wchar_t> buffer(size, L'\0');
    GetPrivateProfileString(section, key, L"", buffer.data(), size, m_sIniPath);
    return CString(buffer.data());
}

// An empty result of SettingPath is returned as it is. Any other result is normalised lexically,
// dropping "." and ".." parts without touching the disk.
CString CC25Com::IniPath(const CString& value) const {
    const CString folder(win32::WidePath(win32::NativePath(m_sIniPath.str()).parent_path()));
    const CString path = SettingPath(folder, value);
    if (path.IsEmpty()) return path;
    return CString(win32::WidePath(win32::NativePath(path.str()).lexically_normal()));
}

// Appends without clearing, so the result is the size of the whole list, not the number found by
// this call. FindNextFile returns false on the last match, which is still handled in that pass.
int CC25Com::AppendMatches(const CString& pattern, std::vector<std::string>& list) {
    CFileFind finder;
    for (BOOL more = finder.FindFile(pattern); more;) {
        more = finder.FindNextFile();
        if (finder.IsDirectory()) continue;
        list.push_back(win32::WidePathToAnsi(finder.GetFilePath().str()));
    }
    return static_cast<int>(list.size());
}

// The pointers stay valid only while the strings of the list are neither changed nor destroyed.
// The closing nullptr marks the list's end for the runtime.
std::vector<const char*> CC25Com::NullClosed(const std::vector<std::string>& list) {
    std::vector<const char*> entries;
    for (const std::string& file : list) entries.push_back(file.c_str());
    entries.push_back(nullptr);
    return entries;
}

// Order: CBF list, the ECU's own CBF, GBF list, driver, driver code. The first piece not found
// logs thesaurus text 54901 with its path and returns false before any later step.
bool CC25Com::LoadRuntimeFiles() {
    const CString cbfPath = IniPath(IniValue(L"FILES", L"cbfPath", kTavloPathSettingChars + 1));
    // Every .cbf file in the folder goes into the runtime's list, not just the ECU's.
    m_nCbfCount = AppendMatches(CString(win32::WidePath(win32::NativePath(cbfPath.str()) / "*.cbf")), m_CbfFiles);
    const std::filesystem::path ecuFile =
        win32::ResolveNoCase(win32::NativePath(cbfPath.str()) / win32::NativePath((m_sEcuName + L".cbf").str()));
    if (!std::filesystem::is_regular_file(ecuFile)) {
        m_sMessage = Thesaurus(54901) + L" " + CString(win32::WidePath(ecuFile));
        WriteLog(m_sMessage, 1);
        return false;
    }
    m_sMessage = Label(L"CBF-" + Thesaurus(50071)) + CString(win32::WidePath(ecuFile));
    WriteLog(m_sMessage, 1);

    const CString gbfFile = IniPath(IniValue(L"FILES", L"gbfFile", kTavloPathSettingChars + 1));
    const int gbfBefore = m_nGbfCount;
    m_nGbfCount = AppendMatches(gbfFile, m_GbfFiles);
    // AppendMatches returns the list's total, so the count before the call is compared. Example: 2
    // files from an earlier call and no new match gives 2 == 2, a failure.
    if (m_nGbfCount == gbfBefore) {
        m_sMessage = Thesaurus(54901) + L" " + gbfFile;
        WriteLog(m_sMessage, 1);
        return false;
    }
    m_sMessage = Label(L"GBF-" + Thesaurus(50071)) + gbfFile;
    WriteLog(m_sMessage, 1);

    const CString driverPattern = IniPath(IniValue(L"FILES", L"DriverPath", kTavloPathSettingChars + 1));
    std::vector<std::string> drivers;
    if (AppendMatches(driverPattern, drivers) == 0) {
        m_sMessage = Thesaurus(54901) + L" " + driverPattern;
        WriteLog(m_sMessage, 1);
        return false;
    }
    // Only the first match of the driver pattern is used.
    m_sDriverPath = drivers.front();
    m_sMessage = LabelOf(54918) + CString(win32::AnsiPathToWide(m_sDriverPath));
    WriteLog(m_sMessage, 1);

    const CString driverName = IniValue(L"Dorvex", L"DORVEXDriver");
    // There is no break, so the last entry matching the name wins. An unknown name leaves
    // m_nDriverValue as it was, 0 at first.
    for (const DriverCode& driver : kDriverCodes) {
        if (driverName.CompareNoCase(driver.name) == 0) m_nDriverValue = DorvexDriverValue(driver.code);
    }
    m_sMessage = Label(L"DORVEX-Part") + driverName;
    WriteLog(m_sMessage, 1);
    return true;
}

bool CC25Com::StartRuntime() {
    // A runtime already built is kept, and the file lists are not passed again.
    if (m_bRuntimeConstructed) return true;
    static const DorvexConstructRecord record = DORVEX_CONSTRUCT_RECORD_INIT;
    // Both pointer lists live to the end of the function, so they cover the DorvexConstruct call.
    const std::vector<const char*> gbf = NullClosed(m_GbfFiles);
    const std::vector<const char*> cbf = NullClosed(m_CbfFiles);
    // Failures come back through m_pErrorContext and are read by GetRuntimeError, not through a
    // return value.
    DorvexConstruct(&record, "deutsch", 0, 0, gbf.data(), cbf.data(), 0, 0, 0, 40, m_pErrorContext);
    if (GetRuntimeError()) {
        ReportRuntimeError();
        return false;
    }
    m_bRuntimeConstructed = true;
    return true;
}

bool CC25Com::StartCommunication(int firmware) {
    if (m_bComConstructed) return true;
    if (!StartRuntime()) return false;
    const CString cable = IniValue(L"Dorvex", L"CheckCable");
    // Only a value beginning with '0' turns the cable check off. Example: "0" gives 0, while "no"
    // or an empty value gives 1.
    const int cableCheck = !cable.IsEmpty() && cable[0] == L'0' ? 0 : 1;
    // Firmware 1 selects mode 3 with the node callback; any other value selects mode 0 without
    // one.
    const bool slave = firmware == 1;
    DorvexComConstruct(&m_nDriverValue, m_nComConstructValue, slave ? 3 : 0, m_sDriverPath.c_str(),
                       slave ? OnDorvexComConstructNode : nullptr, cableCheck, 0, 0, m_pErrorContext);
    if (GetRuntimeError()) {
        ReportRuntimeError();
        // The runtime is destroyed too, whether or not this call built it, so a failure leaves
        // neither constructed.
        DorvexDestruct();
        m_bRuntimeConstructed = false;
        return false;
    }
    m_bComConstructed = true;
    // Kept so that IgnitionState can reach the interface again with the same firmware.
    m_interfaceFirmware = firmware;
    return true;
}

int CC25Com::StartConnection(const CString& ecuName, int pin, int firmware, int driverType, int baudRate) {
    WriteLog(L"StartConnection Start", 4);
    if (!StartCommunication(firmware)) return 0;
    int channel = 0;
    // With a channel already open, no channel is opened and 0 is returned; the open channel stays
    // in m_nOpenChannel.
    if (!m_bChannelOpen) {
        channel = OpenChannel(ecuName, pin, driverType, baudRate);
        if (channel == 0) {
            // A failed open undoes only the communication; the runtime stays constructed.
            DorvexComDestruct();
            m_bComConstructed = false;
            WriteLog(L"'StartConnection' failed because of try 'OpenChannel' (no cable, wrong Pin, ...)", 1);
            return 0;
        }
    }
    WriteLog(L"StartConnection Success", 4);
    return channel;
}

int CC25Com::OpenChannel(const CString& ecuName, int pin, int driverType, int baudRate) {
    WriteLog(L"OpenChannel Start", 4);
    WriteLog(FormatText(L"OpenChannel Parameter: Pin %d   SG %s", pin, ecuName.GetString()), 4);
    // The resource lock covers the count, the search and the open. Each return after this point
    // unlocks first.
    CMLockResources(m_pErrorContext);
    WriteLog(FormatText(L"CMGetNumberOfAvailableChannels: %d", CMGetNumberOfAvailableChannels(m_pErrorContext)), 4);
    const std::string name = win32::WideToAnsi(ecuName.str());
    const int resources = CMGetNumberOfAvailableEcuResources(name.c_str(), m_pErrorContext);
    m_sMessage = FormatText(L"CMGetNumberOfAvailableEcuResources: %d", resources);
    WriteLog(m_sMessage, 4);
    if (resources == 0) {
        SendStatus(m_sMessage);
        for (const wchar_t* cause : {L"Mögliche Fehlerursachen :", L"    - Steuergerätename falsch",
                                     L"    - Verbindung funktioniert nicht",
                                     L"        Com-Port -> DORVEX -> Dld-Dose / Sternpunkt",
                                     L"        Leuchtet die Diode am DORVEX (gruen)",
                                     L"    - Den richtigen Com-Port einstellen (Slave.ini)",
                                     L"    - Die Zündung aus- und wieder einschalten", L"    - Den Rechner neu starten"}) {
            WriteLog(cause, 1);
        }
        CMUnlockResources();
        return 0;
    }
    DorvexHandle channel = 0;
    // Takes the first resource whose number equals pin and whose code equals driverType. The loop
    // stops there whether or not the open succeeded.
    for (int index = 0; index < resources; ++index) {
        const DorvexHandle resource = CMGetAvailableEcuResource(name.c_str(), index, m_pErrorContext);
        // A resource handle of 0 ends the whole search with 0.
        if (resource == 0) {
            CMUnlockResources();
            return 0;
        }
        if (RMGetResourceNumber(resource) == pin && RMGetResourceCode(resource) == driverType) {
            channel = CMOpenChannel(name.c_str(), resource, 0, m_nOpenChannelValue, 0, m_pErrorContext);
            if (channel != 0) ReportChannelErrorIfSet(channel);
            break;
        }
    }
    CMUnlockResources();
    // The runtime error is read after the unlock, so the report never runs under the lock.
    if (GetRuntimeError()) {
        ReportRuntimeError();
        return 0;
    }
    // No matching resource gives 0 without a message of its own.
    if (channel == 0) return 0;

    // Each set is followed by a check of the channel error. A refused parameter is logged but does
    // not stop the open.
    const auto setParameter = [&](const char* parameter, std::int32_t value) {
        CCSetComParameter(channel, parameter, &value, 1, 3);
        ReportChannelErrorIfSet(channel);
    };
    // The baud rate is set only for driver type 4.
    if (driverType == 4) setParameter("CP_BAUDRATE", baudRate);
    if (m_pComParameters != nullptr) {
        WriteLog(CString(L'~', 88), 1);
        // The command line's parameters are set after the baud rate, in their array order.
        for (void* item : *m_pComParameters) {
            const auto* parameter = static_cast<const CComParameter*>(item);
            WriteLog(FormatText(L"COM-Parameter (CmdLine) wird übernommen: Name = '%s', Wert = '%d'",
                                parameter->m_sName.GetString(), parameter->m_nValue),
                     1);
            // The ANSI temporary lives to the end of the full expression, so c_str stays valid
            // during the call.
            setParameter(win32::WideToAnsi(parameter->m_sName.str()).c_str(), parameter->m_nValue);
        }
        WriteLog(CString(L'~', 88), 1);
    }

    // A failed init closes the channel without CMExitChannel. An error left after a successful
    // init exits and then closes.
    if (!InitWithRetry(channel)) {
        CMCloseChannel(channel);
        m_bChannelOpen = false;
        return 0;
    }
    if (ReportChannelErrorIfSet(channel)) {
        CMExitChannel(channel);
        CMCloseChannel(channel);
        m_bChannelOpen = false;
        return 0;
    }
    m_bChannelOpen = true;
    m_nOpenChannel = static_cast<int>(channel);
    WriteLog(L"OpenChannel Success", 4);
    std::int32_t target = 0;
    // Read only after the open succeeded; only the low byte is kept.
    CCGetComParameter(channel, "CP_REQTARGETBYTE", &target, 2);
    ReportChannelErrorIfSet(channel);
    m_nReqTargetByte = static_cast<BYTE>(target);
    return static_cast<int>(channel);
}

bool CC25Com::InitWithRetry(DorvexHandle channel) {
    // A non-zero return is success. A zero return with no channel error also counts as success.
    if (CMInitChannel(channel) != 0) return true;
    const WORD error = GetChannelError(channel);
    if (error == 0) return true;
    if (!AsksOtherInitType(error)) {
        ReportChannelError();
        return false;
    }
    std::int32_t initType = 0;
    CCGetComParameter(channel, "CP_INITTYPE", &initType, 2);
    // Example: type 1 becomes 2; type 2, or any other value, becomes 1.
    const std::int32_t other = initType == 1 ? 2 : 1;
    CCSetComParameter(channel, "CP_INITTYPE", &other, 1, 3);
    ReportChannelErrorIfSet(channel);
    if (CMInitChannel(channel) != 0) return true;
    // Read again so that the error of the second attempt is the one reported.
    GetChannelError(channel);
    ReportChannelError();
    return false;
}

// Tears everything down: the channel if one is open, the communication, then the runtime. Returns
// true in every case, and leaves *channel untouched when no channel is open.
bool CC25Com::CloseChannel(int* channel) {
    if (m_bChannelOpen) {
        GetRuntimeError();
        // The handle comes from *channel, not from m_nOpenChannel.
        const auto handle = static_cast<DorvexHandle>(*channel);
        CMExitChannel(handle);
        GetChannelError(handle);
        CMCloseChannel(handle);
        *channel = 0;
        m_bChannelOpen = false;
        m_nOpenChannel = 0;
    }
    if (m_bComConstructed) {
        DorvexComDestruct();
        m_bComConstructed = false;
    }
    ExitRuntime();
    return true;
}

bool CC25Com::ExitRuntime() {
    // A second call only clears the flag again.
    if (m_bRuntimeConstructed) DorvexDestruct();
    m_bRuntimeConstructed = false;
    return true;
}

int CC25Com::CallGuarded(DorvexHandle card) {
    // An access violation in the query gives 1, the value IgnitionState reports for an ignition
    // that is off or cannot be read.
    return GuardAccessViolation([&] { return static_cast<int>(DorvexCardIgnitionState(card)); }, 1);
}

DorvexHandle CC25Com::ReadIgnition(int channel) {
    const auto handle = static_cast<DorvexHandle>(channel);
    // A fault while reading the card gives card 0; the channel error is still checked afterwards.
    const DorvexHandle card = GuardAccessViolation([&] { return DorvexChannelCard(handle); }, DorvexHandle{0});
    ReportChannelErrorIfSet(handle);
    return card;
}

DorvexHandle CC25Com::InterfaceCard() {
    const DorvexHandle card = GuardAccessViolation(
        [&] {
            const DorvexList* list = RMLockCardList();
            // A node carries a card only while it has a successor: the last one closes the list.
            const DorvexListNode* first = list != nullptr ? list->first : nullptr;
            const DorvexHandle found =
                first != nullptr && first->next != nullptr ? reinterpret_cast<const DorvexCardNode*>(first)->card : 0;
            RMUnlockCardList();
            return found;
        },
        DorvexHandle{0});
    // The runtime error is read after the guard, whatever the guard returned.
    if (GetRuntimeError()) ReportRuntimeError();
    return card;
}

int CC25Com::IgnitionState(int channel) {
    if (m_bChannelOpen) {
        // The channel the job holds open: the download may have opened it in place of the
        // caller's, which it closed.
        return CallGuarded(ReadIgnition(m_nOpenChannel != 0 ? m_nOpenChannel : channel));
    }
    // A download that closes its connection after every pass stops the runtime with it: the
    // interface is reached again, without a channel to the ECU, which a closed ignition would
    // not even let open. Nothing to reach before the job first reached the interface.
    if (!m_interfaceFirmware) return CallGuarded(ReadIgnition(channel));
    // Communication is down, but the interface was reached before with m_interfaceFirmware.
    if (!m_bComConstructed) {
        // Tried once: the caller polls, and an interface that could not be reached again would
        // fill the log with the same error.
        if (m_bInterfaceRestarted) return 1;
        // Set before the attempt, so a failed restart counts as the one try; nothing in this file
        // clears it.
        m_bInterfaceRestarted = true;
        WriteLog(TavloRow(957), 1);
        // A restart that fails reports 1, the value for an ignition that is off.
        if (!StartCommunication(*m_interfaceFirmware)) return 1;
    }
    // Read through the interface card, as no channel to the ECU is open here.
    return CallGuarded(InterfaceCard());
}

void CC25Com::GetLibVersion(char* version, char* date) {
    // No length is passed: version must hold the runtime's whole version text.
    CNVersionNumberToVersionString(CNGetDORVEXLibraryVersion(), version);
    const char* compiled = CNGetDORVEXLibraryCompilationDate();
    // date must hold 255 characters. At most 254 are copied, and index 254 terminates the string
    // even when it was cut. A null date from the runtime gives an empty string.
    std::strncpy(date, compiled ? compiled : "", 254);
    date[254] = '\0';
}
