#pragma once
// The download library's one communication object: everything a legacy job carries
// between the exports - the caller's window, log and thesaurus, the ini and .mod
// paths, the runtime's files and driver, the channel, the last runtime error, the
// source lines and the parameter-byte records.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "afx/Collections.h"
#include "afx/StdioFile.h"
#include "afx/Types.h"
#include "dorvex/Types.h"
#include "tavlo/CutSourceLine.h"
#include "tavlo/TavloFixedReads.h"

class CC25Com {
public:
    CC25Com();
    virtual ~CC25Com();
    CC25Com(const CC25Com&) = delete;
    CC25Com& operator=(const CC25Com&) = delete;

    // Log and status texts. WriteLogText writes the text as it stands into the lent log.
    void WriteLog(const CString& text, int level);
    void WriteLogText(const CString& text);
    void SendStatus(const CString& text) const;
    // "Fatal-Error in: <method>", a line that nothing raised while writing it can stop.
    void WriteFatalError(const wchar_t* method);
    CString Thesaurus(int id);            // the text of a thesaurus id; empty for none
    CString Label(const CString& text);   // the text laid out as a log label
    CString LabelOf(int id) { return Label(Thesaurus(id)); }

    // Runtime errors.
    bool GetRuntimeError();
    WORD GetChannelError(DorvexHandle channel);
    void ReportRuntimeError();
    void ReportChannelError();
    // Reads and reports the channel's error when one is set; true when there was one.
    bool ReportChannelErrorIfSet(DorvexHandle channel);
    // The check after every step of a request to the ECU: an error of the channel, or one the
    // runtime keeps in its global store, also when the ECU answered (an ECU that could not keep
    // what the request changed says so only there). Reports it; true when there was one.
    bool ReportRequestErrorIfSet(DorvexHandle channel);

    // Runtime and channel.
    bool LoadRuntimeFiles();
    bool StartRuntime();
    // The runtime and its communication with the interface, started where they are not: no
    // channel to the ECU. The firmware as StartConnection takes it.
    bool StartCommunication(int firmware);
    int StartConnection(const CString& ecuName, int pin, int firmware, int driverType, int baudRate);
    int OpenChannel(const CString& ecuName, int pin, int driverType, int baudRate);
    bool CloseChannel(int* channel);
    bool ExitRuntime();
    int CallGuarded(DorvexHandle card);
    void GetLibVersion(char* version, char* date);

    // The one gate of every request to the ECU: true when it may leave. It refuses at once
    // once the lent log lost a line (the library's own or the program's, as the lent job state
    // tells), and once the job was asked to stop, unless a unit of requests has begun on the
    // ECU (its requests go on to its end). A refusal is logged and fails the request.
    bool EcuRequestMayLeave(const wchar_t* what);

    // Requests.
    bool SendCollectionMessage(int channel, const BYTE* request, int length);
    // The reply is copied only as far as the caller's buffer holds (replySize bytes).
    bool SendCollectionMessage(int channel, const BYTE* request, int length, BYTE* reply, int replySize,
                               int* replyCount);
    static BYTE ParseHexByte(const CString& text);
    int DoDiagService(int channel, const CString& name, void* const* inputs, void** results, WORD* negative);
    int SetServiceParams(DorvexHandle service, void* const* inputs);
    int GetServiceResults(DorvexHandle service, void** results);
    // Without a parameter the service runs with no input value.
    int DoServiceWithReport(int channel, const CString& name, const std::optional<CString>& parameter);
    bool DoDiagServiceLogged(int channel, const CString& name, const BYTE* inputs, int inputCount,
                             BYTE* results, int resultCount);
    bool DoDiagServiceWait(int channel, const CString& name);
    bool DoRawService(int channel, const CString& key, const CString& section, const CString& fallback);
    // The service the raw service of the key runs: the entry of the key (two hexadecimal
    // characters, looked up as its byte in "%X") in the section of the .mod file, or the
    // fallback where the entry is empty. None, with the refusal logged, when the value is longer
    // than the library reads it: it would run cut, as another service.
    std::optional<CString> RawServiceName(const CString& key, const CString& section, const CString& fallback);
    // Runs that raw service and logs it.
    bool RunRawService(int channel, const CString& service);
    // Both catch whatever is raised inside them and log it as their fatal error.
    bool LogResponse(const BYTE* reply, int length);
    bool GetNRCCode(BYTE status);

    // Part number, reset and ignition.
    void ReadQZSachnummer(int channel, wchar_t* diagVersion, wchar_t* shortId, wchar_t* manufacturing);
    void SubstituteQZSachnummer(CString& partNumber);
    bool ResetEcu(int channel, const CString& firstByte, const CString& secondByte, const CString& ecuName,
                  const CString& serviceName, const CString& initJob, const CString& preService,
                  const CString& postService);
    DorvexHandle ReadIgnition(int channel);
    // The interface's card, as the runtime's card list holds it first; 0 for none.
    DorvexHandle InterfaceCard();
    // The ignition of the interface that serves the ECU, whatever the download left open: 0
    // while it is on, non-zero while it is off (or cannot be read).
    int IgnitionState(int channel);

    // State (read and written by the library's other classes).
    bool m_bChannelOpen = false;
    int m_nOpenChannel = 0;               // the open channel's handle
    // The firmware the interface was last reached with; none before the first time.
    std::optional<int> m_interfaceFirmware;
    bool m_bInterfaceRestarted = false;   // the ignition read started it again once
    bool m_bComConstructed = false;
    bool m_bRuntimeConstructed = false;
    std::int16_t m_nComConstructValue = 50;
    int m_nOpenChannelValue = 5000;
    HWND m_hWnd = 0;
    int m_hThesaurus = 0;
    DorvexErrorHandle* m_pErrorContext;
    WORD m_nLastError = 0;
    CString m_sLastErrorText;
    CString m_sIniPath;
    CString m_sModPath;
    CString m_sSourcePath;
    CString m_sSourceFileName;
    CString m_asSubstitution[2];
    BYTE m_bSubstitute = 0;
    CString m_sVin;
    std::int32_t m_nDriverValue = 0;
    CStringArray m_SourceLines;
    // The source lines a blank cut short of what stood behind it, by their index.
    std::map<int, CutSourceLine> m_CutSourceLines;
    void ForgetSourceLines() {
        m_SourceLines.RemoveAll();
        m_CutSourceLines.clear();
    }
    CPtrArray m_Records;                  // ParaByteRecord*, owned
    int m_nCbfCount = 0;
    int m_nGbfCount = 0;
    CString m_sPartNumber;
    CString m_sMessage;
    CString m_sEcuName;
    BYTE m_nReqTargetByte = 0;
    int m_nPin = 0;
    std::vector<std::string> m_GbfFiles;  // the runtime's lists, each closed by a null entry
    std::vector<std::string> m_CbfFiles;
    std::string m_sDriverPath;
    int m_nDebugLevel = 3;
    CStdioFile* m_pLogFile = nullptr;
    int m_nLogLine = 0;
    // Set once the lent log refused a line: the gate then lets no further request leave.
    bool m_bLogLineLost = false;
    // Requests that belong together on the ECU (a download group from its header to its end);
    // CEcuUnit opens and closes one (units may nest: the outermost counts). Once a request of
    // the open unit has left, a stop waits for the unit's end; a unit none of whose requests
    // has left yet stops at once.
    void BeginEcuUnit() {
        if (m_nOpenEcuUnits++ == 0) m_bEcuUnitBegun = false;
    }
    void EndEcuUnit() {
        if (--m_nOpenEcuUnits == 0) m_bEcuUnitBegun = false;
    }
    int m_nOpenEcuUnits = 0;
    bool m_bEcuUnitBegun = false;
    const CPtrArray* m_pComParameters = nullptr;   // the caller's ComParameterArray

private:
    // Appends every file that the pattern matches, as ANSI full paths; the count of the list.
    int AppendMatches(const CString& pattern, std::vector<std::string>& list);
    static std::vector<const char*> NullClosed(const std::vector<std::string>& list);
    CString IniValue(const wchar_t* section, const wchar_t* key, DWORD size = kTavloDorvexSettingChars + 1) const;
    CString IniPath(const CString& value) const;   // relative to the ini's folder
    bool InitWithRetry(DorvexHandle channel);
    // The four lines of a parameter distribution's status byte.
    void LogStatusBits(BYTE status);
};
