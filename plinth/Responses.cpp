// The answers of the back-end, each read once by the XML parser (AnswerReading): the status
// is the response's own, the key only from its key element of a whole answer whose status is
// 0, and the values are the texts of their elements, references decoded.
#include <optional>
#include <string>
#include <string_view>

#include "afx/JobSecrets.h"
#include "afx/JobSecretsLearnt.h"
#include "afx/MessageBox.h"
#include "plinth/PlinthApp.h"

namespace {

// The leading digits as a number; none give 0.
unsigned long long ReleaseNumber(CString version) {
    version.Remove(L'.');
    unsigned long long number = 0;
    for (const wchar_t ch : version.str()) {
        if (ch < L'0' || ch > L'9') break;
        const unsigned digit = static_cast<unsigned>(ch - L'0');
        if (number > (~0ULL - digit) / 10) return ~0ULL;
        number = number * 10 + digit;
    }
    return number;
}

// An answer that does not parse whole, or has no response with a status, says nothing.
bool HasStatus(const AnswerReading& reading) { return reading.whole && reading.hasResponse && reading.hasStatus; }

}  // namespace

int CPlinthApp::CheckResponse_KeyCalculation() {
    static constexpr LPCWSTR kMethod = L"CheckResponse_KeyCalculation()";
    const AnswerReading& reading = Reading();
    if (!reading.key) {
        LogRow(kMethod, 123, {AnswerForLog()});
        LogRow(kMethod, 113);
        return 0;
    }
    const CString key(*reading.key);
    afx::AddJobSecret(key.str());
    m_Request.key = key;
    if (m_nShowKey) {
        const CString box = FormatText(L"CPlinthApp::CheckResponse_KeyCalculation():\n\r>>>seed = '%s'\n\r>>>key  = '%s'",
                                       m_Request.seed.GetString(), key.GetString());
        AfxMessageBox(box, MB_ICONINFORMATION);
    }
    return 1;
}

int CPlinthApp::CheckStatusZero(const wchar_t* method, const AnswerReading& reading) {
    if (!HasStatus(reading)) {
        LogRow(method, 113);
        return 0;
    }
    // A status that is no number is no 0 either.
    if (reading.status != 0) {
        LogRow(method, 114);
        return 0;
    }
    return 1;
}

int CPlinthApp::CheckResponse_UID() {
    static constexpr LPCWSTR kMethod = L"CheckResponse_UID()";
    const AnswerReading& reading = Reading();
    if (!CheckStatusZero(kMethod, reading)) return 0;
    if (!ParseUID(reading)) {
        LogRow(kMethod, 136);
        return 0;
    }
    return 1;
}

int CPlinthApp::CheckResponse_DBLVersion(ReleaseMetaData& release) {
    static constexpr LPCWSTR kMethod = L"CheckResponse_DBLVersion()";
    const AnswerReading& reading = Reading();
    if (!CheckStatusZero(kMethod, reading)) return 0;
    if (!ParseReleaseMetaData(reading, release)) {
        LogRow(kMethod, 131);
        return 0;
    }
    return 1;
}

int CPlinthApp::CheckResponse_MaintenanceData() {
    static constexpr LPCWSTR kMethod = L"CheckResponse_MaintenanceData()";
    const AnswerReading& reading = Reading();
    if (!HasStatus(reading)) {
        LogRow(kMethod, 123, {AnswerForLog()});
        LogRow(kMethod, 113);
        return 0;
    }
    m_nOnline = reading.status == 0 ? 1 : 0;
    return 1;
}

int CPlinthApp::ParseUID(const AnswerReading& reading) {
    if (!reading.hasResponse) return 0;
    if (!reading.hasUserData) return 1;
    const std::pair<CString*, const std::optional<std::wstring>*> fields[] = {
        {&m_UserData.userId, &reading.user.userId}, {&m_UserData.userName, &reading.user.userName},
        {&m_UserData.firstName, &reading.user.firstName}, {&m_UserData.phone, &reading.user.phone},
        {&m_UserData.fax, &reading.user.fax},       {&m_UserData.email, &reading.user.email},
    };
    const afx::JobSecretsLearning learning;
    for (const auto& [field, value] : fields) {
        if (!*value) continue;
        *field = CString(**value);
        // The user's data are the job's secrets; the user id is what the log shows of the user.
        if (field != &m_UserData.userId) afx::AddJobSecret(**value);
    }
    return 1;
}

int CPlinthApp::ParseReleaseMetaData(const AnswerReading& reading, ReleaseMetaData& release) {
    if (!reading.hasResponse || !reading.hasReleases) return 0;
    for (const AnswerRelease& entry : reading.releases) {
        m_Releases.push_back({CString(entry.ascReleaseVersion), CString(entry.xmlSchemaVersion), CString(entry.xmlSchemaName)});
    }
    unsigned long long best = 0;
    for (const ReleaseMetaData& entry : m_Releases) {
        const unsigned long long number = ReleaseNumber(entry.ascReleaseVersion);
        if (number > best) {
            best = number;
            release = entry;
        }
    }
    return 1;
}
