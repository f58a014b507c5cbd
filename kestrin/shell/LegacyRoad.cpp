// The legacy road: an older ECU parametrized by the download library - channel, part number,
// parameter data, download, reset, the first report, the ignition cycle with the operator,
// the operator's OK and the second report.
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <vector>

#include "common/StatusMessages.h"
#include "tavlo/Tavlo.h"
#include "kestrin/ecudata/IgnitionWaitLimit.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LegacyReset.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/StatusGlobals.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/Profile.h"

namespace {

constexpr LPCWSTR kLegacyRoadMethod = L"DoParaLegacy()";
constexpr int kPartNumberChars = 31;
constexpr LPCWSTR kBrokenLegacyJobCode = L"020000003";

class LegacyRoad {
public:
    explicit LegacyRoad(CKestrinApp& app, int channel = 0) : m_app(app), m_channel(channel) {}

    int Run();
    // The ignition cycle with the operator; true when it ran (the log is then closed at the end).
    bool IgnitionCycle();

private:
    CString Row(int row) { return CString(m_app.LoadCatalogueText(m_app.m_szCatalogueText, row)); }
    CString Rows(int first, int second, const wchar_t* joint) { return Row(first) + joint + Row(second); }

    void Log(const CString& text) { WriteLogFile(m_app.m_hTavlo, text, &m_app.m_nTavloLogLevel); }
    // A catalogue row laid out as a log label, followed by the value.
    CString Labelled(const CString& label, const CString& value) {
        std::vector<wchar_t> buffer(1024, L'\0');
        std::wcsncpy(buffer.data(), label.GetString(), buffer.size() - 1);
        const wchar_t* formatted = FormatToC1W(m_app.m_hThesaurus, buffer.data());
        return CString(formatted ? formatted : L"") + value;
    }
    void Status(const CString& text, LPARAM lParam) {
        ::SendMessage(g_hStatusDialog, WM_STATUS_TEXT, reinterpret_cast<WPARAM>(text.GetString()), lParam);
    }
    void Mode(int mode) { ::SendMessage(g_hStatusDialog, WM_STATUS_MODE, static_cast<WPARAM>(mode), 0); }
    void Straight(const wchar_t* text) {
        if (m_app.m_nDebugLevel == 4) WriteLogStraight(text);
    }
    // A failure of two rows: shown joined by a line break, logged joined by a blank.
    void ShowAndLog(int first, int second) {
        Status(Rows(first, second, L"\n"), 0);
        Log(Rows(first, second, L" "));
    }
    void CloseAndDelete() {
        CloseChannel(m_app.m_hTavlo, &m_channel);
        DeleteCom(m_app.m_hTavlo);
    }
    // A job whose log lost a line, or that was asked to stop, has the operator shown why.
    // False while the job state is whole.
    bool ToldBrokenJob() {
        const CString text = m_app.BrokenJobText();
        if (text.IsEmpty()) return false;
        Status(text + L"\n" + Row(1213), 0);
        if (m_app.StoppedOnly()) {
            // The stop line stands once in the log, also when the report after it would log it.
            m_app.LogStopReason();
            Log(Row(1213));
        } else {
            Log(text + L" " + Row(1213));
        }
        return true;
    }
    void ReopenLog() {
        std::lock_guard lock(g_LogFileLock);
        if (!m_app.m_LogFile.IsOpen()) m_app.m_FlashData.ReopenLogFile(&m_app.m_LogFile);
    }

    void LogVersion();
    void LogSettings();
    bool IgnitionOn() { return CheckIgnition(m_app.m_hTavlo, &m_channel) == 0; }
    // A wait for the ignition that gave up: logged, and the cycle ends.
    bool GaveUp(const CIgnitionWaitLimit& limit) {
        if (!limit.Expired()) return false;
        CString message;
        FormatMessageText(&message, LoadCatalogueRow(CIgnitionWaitLimit::kGiveUpRow),
                          FormatText(L"%u", CIgnitionWaitLimit::Seconds()));
        Status(message, 0);
        Log(message);
        m_gaveUp = true;
        return true;
    }

    CKestrinApp& m_app;
    int m_channel = 0;
    bool m_gaveUp = false;
    CString m_partNumberText;
    wchar_t m_texts[3][32] = {};
};

void LegacyRoad::LogVersion() {
    std::vector<char> version(1024, '\0');
    std::vector<char> date(1024, '\0');
    if (!COMGetDORVEXLibVersion(m_app.m_hTavlo, version.data(), date.data())) {
        CString message;
        FormatMessageText(&message, LoadCatalogueRow(1240));
        Log(message);
    }
    m_app.m_sRuntimeVersion = CString(win32::AnsiToWide(version.data()));
    CString message;
    FormatMessageText(&message, LoadCatalogueRow(1239), m_app.m_sRuntimeVersion,
                      CString(win32::AnsiToWide(date.data())));
    Log(message);
}

void LegacyRoad::LogSettings() {
    Straight(L"--- InitInstance()-> Get Systemtime... ---\r\n");
    m_app.m_nTavloLogLevel = 1;
    const std::time_t now = win32::Now();
    Log(Labelled(Row(1211), CString(win32::FormatLocalTime(L"%d.%m.%Y  %H:%M", now))));
    const int firmware = m_app.m_nFirmware;
    Log(Labelled(Row(1283), firmware == 0 ? L"DorvexGo" : firmware == 1 ? L"TLSlave" : L"???"));
    const int driver = m_app.m_nDriverType;
    Log(Labelled(Row(1284), driver == 1 ? L"DRIVER_TYPE_KLINE" : driver == 4 ? L"DRIVER_TYPE_CANHS" : L"???"));
    if (m_app.m_nBaudrate != 0) Log(Labelled(Row(1285), FormatText(L"%d", m_app.m_nBaudrate)));
}

int LegacyRoad::Run() {
    CKestrinApp& app = m_app;
    m_partNumberText = app.PartNumberText();
    app.m_hTavlo = CreateCom(&g_hStatusDialog, &app.m_sEcuName, &app.m_sAppIniPath, &app.m_sModFilePath,
                             &app.m_hThesaurus, &app.m_LogFile, app.m_asSubstitution, app.m_bSubstitutePartNumber,
                             app.m_pComParameters);
    if (app.m_hTavlo == kTavloNoHandle) {
        // No communication object: no further call into the library.
        Status(LoadCatalogueRow(1931), 0);
        std::error_code ignored;
        std::filesystem::current_path(win32::NativePath(app.m_sWorkingDir.str()), ignored);
        app.EndJobOnFailure(L"020000021", m_partNumberText, CString(), app.m_sVin, CString());
        return 0;
    }
    LogVersion();
    Status(Rows(1201, 1202, L"\n"), 1);
    LogSettings();

    Straight(L"--- InitInstance()-> OpenChannel... ---\r\n");
    m_channel = OpenChannel(app.m_hTavlo, &app.m_nPin, app.m_nFirmware, app.m_nDriverType, app.m_nBaudrate);
    if (m_channel == 0) {
        ShowAndLog(1212, 1213);
        DeleteCom(app.m_hTavlo);
        app.EndJobOnFailure(L"020000017", m_partNumberText, CString(), app.m_sVin, CString());
        return -1;
    }

    Straight(L"--- InitInstance()-> Get QZ-Sachnummer... ---\r\n");
    const CString* read = QZSachnummerlesen(app.m_hTavlo, &m_channel, m_texts[0], m_texts[1], m_texts[2]);
    const CString partNumber = read != nullptr ? read->Left(kPartNumberChars) : CString(L"-");
    Status(Labelled(Row(1214), partNumber), 0);
    if (partNumber.IsEmpty() || partNumber[0] == L'-') {
        ShowAndLog(1220, 1213);
        CloseAndDelete();
        app.EndJobOnFailure(L"020000022", m_partNumberText, CString(), app.m_sVin, CString());
        return 0;
    }
    m_partNumberText = L"A" + partNumber;
    const CString version(m_texts[2]);
    const CString variant(m_texts[1]);

    FindData(app.m_hTavlo, &app.m_sDataPath, &app.m_sVin);
    Straight(L"--- InitInstance()-> Read Parameter... ---\r\n");
    const int records = PrepareData(app.m_hTavlo);
    if (records == 0) {
        ShowAndLog(1215, 1213);
        CloseAndDelete();
        app.EndJobOnFailure(L"020000024", m_partNumberText, version, app.m_sVin, variant);
        return 0;
    }

    app.m_nTavloLogLevel = 2;
    Log(Labelled(Row(1216), FormatText(L"%d", records)));
    Status(Rows(1217, 1202, L"\n"), 0);
    Straight(L"--- InitInstance()-> Start Download... ---\r\n");
    Status(Rows(1203, 1202, L"\n"), 0);
    if (!Download(app.m_hTavlo, &m_channel, &app.m_sInitJob, &app.m_sPreService, &app.m_sPostService,
                  app.m_nFirmware, app.m_nDriverType, app.m_nBaudrate)) {
        ToldBrokenJob();
        CloseAndDelete();
        app.EndJobOnFailure(L"020000013", m_partNumberText, version, app.m_sVin, variant);
        return -1;
    }

    if (LegacyJobResetsEcu(app.m_sEcuName)) {
        Straight(L"--- InitInstance()-> DMUX Reset... ---\r\n");
        Status(Rows(1203, 1202, L"\n"), 0);
        CString service(L"FN_Reset_81h");
        if (!EcuReset(app.m_hTavlo, &m_channel, L"11", L"81", &app.m_sEcuName, &service, &app.m_sInitJob,
                      &app.m_sPreService, &app.m_sPostService)) {
            ToldBrokenJob();
            CloseAndDelete();
            app.EndJobOnFailure(L"020000034", m_partNumberText, version, app.m_sVin, variant);
            return -1;
        }
    }

    // Before the job says that it went well: a broken job state ends it as a failure.
    if (ToldBrokenJob()) {
        CloseAndDelete();
        app.EndJobOnFailure(kBrokenLegacyJobCode, m_partNumberText, version, app.m_sVin, variant);
        return 0;
    }
    app.MakeRueckDoku(0, m_partNumberText, version, app.m_sVin, variant);
    app.m_sPartNumberText = m_partNumberText;
    app.m_nTavloLogLevel = 1;
    // The report fails when the state broke while it was written.
    if (!app.m_JobState.Broken()) {
        Status(Row(1204), 0);
        Log(Row(1204));
        Log(L"ReturnCode:0");
    }

    const bool cycled = app.m_bNoKl15 == 0 && IgnitionCycle();

    app.WaitForOperatorOk();
    CloseAndDelete();
    std::error_code ignored;
    std::filesystem::current_path(win32::NativePath(app.m_sWorkingDir.str()), ignored);
    // The first report went as a success; a job state broken since then fails the second.
    app.FinishJob(0, m_partNumberText, version, app.m_sVin, variant);
    // The ignition cycle ends with the log closed; its lines and the second report's come first.
    if (cycled) app.m_FlashData.CloseAndCopyLogFile(&app.m_LogFile);
    return 0;
}

bool LegacyRoad::IgnitionCycle() {
    CKestrinApp& app = m_app;
    CString driverName = ReadSetting(L"Dorvex", L"DORVEXDriver", L"", app.m_sAppIniPath);
    if (driverName.MakeUpper() == L"PART_J") {
        WriteLogStraight(L">>> driver_Part = 'PART_J': Zündung aus/ein wird umgangen.");
        return true;
    }

    ReopenLog();
    Straight(L"--- InitInstance()-> Zündung AUS ?... ---\r\n");
    Log(Row(1205));
    Mode(STATUS_MODE_PROGRESS);
    Status(Row(1206), 0);
    const CIgnitionWaitLimit offLimit;
    while (!m_gaveUp && !app.m_JobState.StopAsked() && IgnitionOn()) {
        app.IdleOnce();
        GaveUp(offLimit);
    }

    if (!m_gaveUp) {
        Status(Row(1202), 1);
        Mode(STATUS_MODE_COUNTDOWN);
        g_bOperatorConfirmed = false;
        const CIgnitionWaitLimit countdownLimit;
        bool early = false;
        // The ignition is looked at before the end of the countdown: switched on as the
        // countdown ends, it was still switched on too early.
        app.WaitForStatusConfirmation(
            kLegacyRoadMethod,
            [&] {
                early = IgnitionOn();
                return early || GaveUp(countdownLimit);
            },
            CKestrinApp::WaitOrder::StopFirst);
        if (early) {
            // Switched on during the countdown: warn and wait for the operator.
            Mode(STATUS_MODE_SHOWOK);
            Status(Row(1207), 1);
            app.WaitForStatusConfirmation(kLegacyRoadMethod);
        } else if (!m_gaveUp) {
            Mode(STATUS_MODE_HIDEPROGRESS);
            Status(Row(1208), 1);
            const CIgnitionWaitLimit onLimit;
            app.WaitForStatusConfirmation(kLegacyRoadMethod, [&] { return IgnitionOn() || GaveUp(onLimit); });
        }
    }

    ReopenLog();
    Straight(L"--- InitInstance()-> Zündung EIN?... ---\r\n");
    // A wait that gave up has said so, a stopped job ends: nobody switched the ignition on.
    if (!m_gaveUp && !app.m_JobState.StopAsked()) Log(Row(1209));
    return true;
}

}  // namespace

int CKestrinApp::DoParaLegacy() {
    if (EndedForUnwritableLog()) return 0;
    return LegacyRoad(*this).Run();
}

bool CKestrinApp::LegacyIgnitionCycle(int channel) {
    return LegacyRoad(*this, channel).IgnitionCycle();
}
