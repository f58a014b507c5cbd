// The key calculation: release information, maintenance state, user data (online only), then
// the key request itself.
#include <vector>

#include "plinth/LogMasking.h"
#include "plinth/PlinthApp.h"
#include "win32/Profile.h"
#include "win32/ProfileValue.h"

namespace {

// The source application that SetHeaderFields writes into each request header.
constexpr LPCWSTR kSourceApplication = L"VELD";

CString ReadOnlineSetting(LPCWSTR key, const CString& iniPath) {
    // A setting missing from the [Online] section comes back as the text "ERROR", and that text
    // then stands in the release data.
    return CString(win32::GetPrivateProfileValue(L"Online", key, L"ERROR", iniPath));
}

}  // namespace

// Runs one request and answer: a failed build logs row 125, a failed send logs the sent text with
// row 128, and a failed check logs the sent text, the answer's log copy and the method's own row.
// Each path ends in ResetExchange, so the next exchange starts empty; 1 only when build, send and
// check all succeed.
template <typename Build, typename Check>
int CPlinthApp::RunExchange(const wchar_t* method, int ownRow, Build build, Check check) {
    SetHeaderFields(kSourceApplication);
    if (!build()) {
        LogRow(method, 125);
        ResetExchange();
        return 0;
    }
    // Only a negative SendData code counts as failure; 0 passes on to the check.
    if (SendData() < 0) {
        LogRow(method, 124, {SentText()});
        LogRow(method, 128);
        ResetExchange();
        return 0;
    }
    if (!check()) {
        LogRow(method, 124, {SentText()});
        LogRow(method, 123, {AnswerForLog()});
        LogRow(method, ownRow);
        ResetExchange();
        return 0;
    }
    ResetExchange();
    return 1;
}

int CPlinthApp::GetDBLVersion(ReleaseMetaData& release) {
    return RunExchange(L"GetDBLVersion()", 129, [this] { return CreateXMLDataStream_DBLVersion(); },
                       [this, &release] { return CheckResponse_DBLVersion(release); });
}

int CPlinthApp::GetMaintenanceData(const ReleaseMetaData& release) {
    return RunExchange(L"GetMaintenanceData()", 137, [this, &release] { return CreateXMLDataStream_MaintenanceData(release); },
                       [this] { return CheckResponse_MaintenanceData(); });
}

int CPlinthApp::GetUID(const ReleaseMetaData& release) {
    return RunExchange(L"GetUID()", 134, [this, &release] { return CreateXMLDataStream_UID(release); },
                       [this] { return CheckResponse_UID(); });
}

int CPlinthApp::CreateXMLData(const KeyRequestFields& record) {
    static constexpr LPCWSTR kMethod = L"CreateXMLData()";
    // The record's fields go into m_Request first, since CreateXMLDataStream builds the request
    // from them.
    m_Request.fin = record.fin;
    m_Request.accessmode = record.accessmode;
    m_Request.pelgrinName = record.pelgrinName;
    m_Request.variante = record.variante;
    m_Request.seed = record.seed;
    m_Request.sparte = record.sparte;
    m_Request.baureihe = record.baureihe;
    SetHeaderFields(kSourceApplication);

    ReleaseMetaData release;
    // Without release information the ini's values are used; without a fallback the client goes
    // offline and nothing is built, giving 0.
    if (!GetDBLVersion(release)) {
        LogRow(kMethod, 126);
        release.ascReleaseVersion = ReadOnlineSetting(L"ascReleaseVersion", m_sCallerIniPath);
        release.xmlSchemaVersion = ReadOnlineSetting(L"xmlSchemaVersion", m_sCallerIniPath);
        release.xmlSchemaName = ReadOnlineSetting(L"xmlSchemaName", m_sCallerIniPath);
        if (!m_nFallbackAllowed) {
            m_nOnline = 0;
            return 0;
        }
    }
    // A failed maintenance query sets the online flag to the fallback setting, whatever it was
    // before: fallback 0 means offline, fallback 1 means online even if it was 0.
    if (!GetMaintenanceData(release)) m_nOnline = m_nFallbackAllowed;

    if (m_nOnline) {
        // A failed user query gives OFFLINEUSER; a successful one with an empty user id gives
        // ONLINEUSER.
        if (!GetUID(release)) {
            LogRow(kMethod, 132);
            m_UserData.userId = L"OFFLINEUSER";
        }
        if (m_UserData.userId.IsEmpty()) m_UserData.userId = L"ONLINEUSER";
    } else {
        m_UserData.userId = L"OFFLINEUSER";
    }
    // The user's personal data stay out of the log.
    LogRow(kMethod, 135, {m_UserData.userId, kMaskedValue, kMaskedValue, kMaskedValue, kMaskedValue, kMaskedValue});

    // The timestamp is made before the request stream that carries it is built.
    MakeTimestamp();
    // A request that does not fit is not sent: an empty one would still be answered, and a
    // key in that answer taken.
    if (!CreateXMLDataStream(release)) {
        LogRow(kMethod, 125);
        return 0;
    }
    return 1;
}

int CPlinthApp::SendXMLDataToDBL() {
    const int code = SendData();
    if (code < 0) {
        LogRow(L"SendXMLDataToDBL()", 124, {SentText()});
        // Negative send codes go to the caller unchanged.
        return code;
    }
    // A failed check gives -8, the code for no key in the answer.
    if (!CheckResponse_KeyCalculation()) return -8;
    ResetExchange();
    return 1;
}
