// The exports of the download library: each hands on to the application object and its
// communication object.
#include "common/StatusMessages.h"
#include "tavlo/Tavlo.h"
#include "tavlo/TavloApp.h"
#include "tavlo/TavloRows.h"
#include "win32/Profile.h"

namespace {

// Turns the handle back into the application object whose address CreateCom returned.
CTavloApp& App(TavloHandle handle) {
    return *reinterpret_cast<CTavloApp*>(handle);
}

// Between DeleteCom and the next CreateCom, m_pCom is null, so every export going through here
// needs a live job.
CC25Com& Com(TavloHandle handle) {
    return *App(handle).m_pCom;
}

// A download that failed is reported to the operator and in the log.
bool ReportDownload(CC25Com& com, bool done) {
    if (done) return true;
    const CString failed = com.Thesaurus(54886);
    const CString cancelled = com.Thesaurus(54916);
    com.SendStatus(failed + L"\r\n" + cancelled);
    com.WriteLog(failed + L" " + cancelled, 1);
    return false;
}

}  // namespace

TavloHandle CreateCom(const std::atomic<HWND>* statusWindow, const CString* ecuName, const CString* iniPath,
                      const CString* modPath, const int* thesaurus, CStdioFile* log, const CString* substitution,
                      BYTE substitute, const CPtrArray* comParameters) {
    CTavloApp& app = TavloApp();
    // A second CreateCom replaces the first job: its communication object is deleted and its
    // parameter source forgotten before the new object is made.
    delete app.m_pCom;
    app.m_ParaSource.ForgetSource();
    auto* com = new CC25Com;
    app.m_pCom = com;
    // The status window is read only here, so later stores into the caller's atomic reach the
    // object no more.
    com->m_hWnd = statusWindow != nullptr ? statusWindow->load() : 0;
    com->m_sEcuName = *ecuName;
    com->m_sIniPath = *iniPath;
    com->m_sModPath = *modPath;
    // The substitution must point to two texts: the first and second are copied.
    com->m_asSubstitution[0] = substitution[0];
    com->m_asSubstitution[1] = substitution[1];
    com->m_pLogFile = log;
    // The log header is written only when a log was handed over. The line count starts again at 0
    // after it.
    if (log != nullptr) com->WriteLogText(L"[DownloadLog]\r\n");
    com->m_nLogLine = 0;
    com->m_bSubstitute = substitute;
    app.m_pComParameters = comParameters;
    com->m_pComParameters = comParameters;
    com->m_hThesaurus = *thesaurus;
    // A thesaurus handle of 0 deletes the new object and returns kTavloNoHandle. The comParameters
    // stay lent to the application object all the same.
    if (com->m_hThesaurus == 0) {
        delete com;
        app.m_pCom = nullptr;
        return kTavloNoHandle;
    }
    app.m_sMessage = CString(TavloRow(1000)) + kTavloVersion;
    com->WriteLog(app.m_sMessage, 1);

    // The buffer holds at most 7 characters. A missing key gives "" and so level 0, and wcstol
    // reads only the leading number: "3x" gives 3.
    wchar_t level[kTavloDebugLevelChars + 1] = {};
    GetPrivateProfileString(L"FILES", L"DebugLevel", L"", level, kTavloDebugLevelChars + 1, com->m_sIniPath);
    com->m_nDebugLevel = static_cast<int>(std::wcstol(level, nullptr, 10));
    return reinterpret_cast<TavloHandle>(&app);
}

BOOL COMGetDORVEXLibVersion(TavloHandle handle, char* version, char* date) {
    Com(handle).GetLibVersion(version, date);
    return TRUE;
}

int WriteLogFile(TavloHandle handle, LPCWSTR text, const int* level) {
    Com(handle).WriteLog(CString(text), *level);
    return 1;
}

int OpenChannel(TavloHandle handle, const int* pin, int firmware, int driverType, int baudRate) {
    CC25Com& com = Com(handle);
    com.m_nPin = *pin;
    if (!com.LoadRuntimeFiles()) return 0;
    // The pin is kept before the runtime files load. A failed load returns 0 without a connection,
    // and the ECU name is cut to 31 characters.
    return com.StartConnection(com.m_sEcuName.Left(static_cast<int>(kTavloEcuNameChars)), *pin, firmware, driverType, baudRate);
}

const CString* QZSachnummerlesen(TavloHandle handle, const int* channel, wchar_t* diagVersion, wchar_t* shortId,
                                 wchar_t* manufacturing) {
    CC25Com& com = Com(handle);
    com.ReadQZSachnummer(*channel, diagVersion, shortId, manufacturing);
    return &com.m_sPartNumber;
}

int FindData(TavloHandle handle, CString* pattern, const CString* vin) {
    // The pattern is both input and output: it is overwritten with the path that was found.
    return App(handle).FindData(*pattern, *vin, *pattern);
}

int PrepareData(TavloHandle handle) {
    return App(handle).PrepareData();
}

bool Download(TavloHandle handle, const int* channel, const CString* initJob, const CString* preService,
              const CString* postService, int firmware, int driverType, int baudRate) {
    CTavloApp& app = App(handle);
    CC25Com& com = *app.m_pCom;
    const bool done = app.m_ParaByte.RunDownload(com, *channel, com.m_sEcuName, *initJob, *preService, *postService,
                                                 firmware, driverType, baudRate);
    // The source file is deleted only after a download that succeeded. DownloadTest never deletes
    // it.
    if (done) app.m_ParaSource.DeleteDownloadedSource();
    return ReportDownload(com, done);
}

bool DownloadTest(TavloHandle handle, const int* channel, const CString* initJob, const CString* preService,
                  const CString* postService, int testValue, int firmware, int driverType, int baudRate) {
    CTavloApp& app = App(handle);
    CC25Com& com = *app.m_pCom;
    return ReportDownload(com, app.m_ParaByte.RunDownloadTest(com, *channel, com.m_sEcuName, *initJob, *preService,
                                                              *postService, testValue, firmware, driverType,
                                                              baudRate));
}

bool EcuReset(TavloHandle handle, const int* channel, LPCWSTR firstByte, LPCWSTR secondByte, const CString* ecuName,
              const CString* serviceName, const CString* initJob, const CString* preService,
              const CString* postService) {
    return Com(handle).ResetEcu(*channel, CString(firstByte), CString(secondByte), *ecuName, *serviceName, *initJob,
                                *preService, *postService);
}

int CheckIgnition(TavloHandle handle, const int* channel) {
    return Com(handle).IgnitionState(*channel);
}

bool CloseChannel(TavloHandle handle, int* channel) {
    return Com(handle).CloseChannel(channel);
}

bool DeleteCom(TavloHandle handle) {
    CTavloApp& app = App(handle);
    // Only the communication object goes. The application object and its parameter source stay for
    // the next CreateCom.
    delete app.m_pCom;
    app.m_pCom = nullptr;
    return true;
}

// Needs no handle: the state goes into the application object's atomic pointer, whichever job is
// running.
void TavloLendJobState(const CJobState* state) { TavloApp().m_pJobState = state; }
