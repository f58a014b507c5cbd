// The answers of the back-end, read by plain text search: each search runs in what is behind
// the previous find, and none runs past the end of the answer. The key alone is taken only
// from a whole key element of a whole answer, for a piece of a key sent to the ECU costs it an
// attempt.
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>

#include "afx/MessageBox.h"
#include "plinth/AnswerKey.h"
#include "plinth/PlinthApp.h"
#include "win32/CodePage.h"

namespace {

constexpr std::size_t kNotFound = std::wstring::npos;

// The position behind the first `what` at or after `from`; kNotFound when there is none.
std::size_t After(std::wstring_view text, std::wstring_view what, std::size_t from) {
    if (from == kNotFound || from > text.size()) return kNotFound;
    const std::size_t at = text.find(what, from);
    return at == kNotFound ? kNotFound : at + what.size();
}

std::size_t SkipSpace(std::wstring_view text, std::size_t from) {
    while (from < text.size() && std::iswspace(text[from])) ++from;
    return from;
}

// The text behind the first `tag` in the block up to the next "<" (or the end); nothing when
// the block has no such tag.
bool ValueBehind(std::wstring_view block, const CString& tag, CString& value) {
    const std::size_t start = After(block, tag.str(), 0);
    if (start == kNotFound) return false;
    const std::size_t end = block.find(L'<', start);
    value = CString(block.substr(start, end == kNotFound ? kNotFound : end - start));
    return true;
}

CString DataTag(const wchar_t* id) { return FormatText(L"<data type=\"string\" id=\"%s\">", id); }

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

}  // namespace

int CPlinthApp::CheckResponse_KeyCalculation() {
    static constexpr LPCWSTR kMethod = L"CheckResponse_KeyCalculation()";
    const std::optional<std::string_view> taken = KeyOfAnswer(ReceivedBytes());
    const CString key = taken ? CString(win32::AnsiToWide(*taken)) : CString();
    if (key.IsEmpty()) {
        LogRow(kMethod, 123, {AnswerForLog()});
        LogRow(kMethod, 113);
        return 0;
    }
    m_Request.key = key;
    if (m_nShowKey) {
        const CString box = FormatText(L"CPlinthApp::CheckResponse_KeyCalculation():\n\r>>>seed = '%s'\n\r>>>key  = '%s'",
                                       m_Request.seed.GetString(), key.GetString());
        AfxMessageBox(box, MB_ICONINFORMATION);
    }
    return 1;
}

namespace {

// "<response>", then "<status>": 0 when missing, 1 with the status text behind it.
std::size_t StatusOf(std::wstring_view text) { return After(text, L"<status>", After(text, L"<response>", 0)); }

}  // namespace

int CPlinthApp::CheckStatusZero(const wchar_t* method, const CString& answer) {
    const std::size_t status = StatusOf(answer.str());
    if (status == kNotFound || status >= answer.str().size()) {
        LogRow(method, 113);
        return 0;
    }
    // The first character read as a number; one that is no digit reads as 0.
    if (std::iswdigit(answer.str()[status]) && answer.str()[status] != L'0') {
        LogRow(method, 114);
        return 0;
    }
    return 1;
}

int CPlinthApp::CheckResponse_UID() {
    static constexpr LPCWSTR kMethod = L"CheckResponse_UID()";
    const CString answer = Answer();
    if (!CheckStatusZero(kMethod, answer)) return 0;
    if (!ParseUID(answer)) {
        LogRow(kMethod, 136);
        return 0;
    }
    return 1;
}

int CPlinthApp::CheckResponse_DBLVersion(ReleaseMetaData& release) {
    static constexpr LPCWSTR kMethod = L"CheckResponse_DBLVersion()";
    const CString answer = Answer();
    if (!CheckStatusZero(kMethod, answer)) return 0;
    if (!ParseReleaseMetaData(answer, release)) {
        LogRow(kMethod, 131);
        return 0;
    }
    return 1;
}

int CPlinthApp::CheckResponse_MaintenanceData() {
    static constexpr LPCWSTR kMethod = L"CheckResponse_MaintenanceData()";
    const CString answer = Answer();
    const std::size_t status = StatusOf(answer.str());
    if (status == kNotFound) {
        LogRow(kMethod, 123, {AnswerForLog()});
        LogRow(kMethod, 113);
        return 0;
    }
    m_nOnline = status < answer.str().size() && answer.str()[status] == L'0' ? 1 : 0;
    return 1;
}

int CPlinthApp::ParseUID(const CString& answer) {
    const std::wstring_view text = answer.str();
    const std::size_t response = After(text, L"<response>", 0);
    if (response == kNotFound) return 0;
    const std::wstring_view block = text.substr(SkipSpace(text, response));
    const std::size_t userData = After(block, L"<responseData id=\"1\" type=\"userData\"", 0);
    if (userData == kNotFound) return 1;
    const std::wstring_view fields = block.substr(SkipSpace(block, userData));
    const std::pair<CString*, const wchar_t*> names[] = {
        {&m_UserData.userId, L"userId"}, {&m_UserData.userName, L"userName"}, {&m_UserData.firstName, L"firstName"},
        {&m_UserData.phone, L"phone"},   {&m_UserData.fax, L"fax"},           {&m_UserData.email, L"email"},
    };
    for (const auto& [field, name] : names) ValueBehind(fields, DataTag(name), *field);
    return 1;
}

int CPlinthApp::ParseReleaseMetaData(const CString& answer, ReleaseMetaData& release) {
    const std::wstring_view whole = answer.str();
    const std::size_t response = After(whole, L"<response>", 0);
    if (response == kNotFound) return 0;
    const std::wstring_view text = whole.substr(SkipSpace(whole, response));
    bool found = false;
    for (int n = 1;; ++n) {
        const CString tag = FormatText(L"<responseData id=\"%d\" type=\"releaseMetaData\">", n);
        const std::size_t start = After(text, tag.str(), 0);
        if (start == kNotFound) break;
        found = true;
        const std::wstring_view block = text.substr(SkipSpace(text, start));
        ReleaseMetaData entry;
        ValueBehind(block, DataTag(L"ascReleaseVersion"), entry.ascReleaseVersion);
        ValueBehind(block, DataTag(L"xmlSchemaVersion"), entry.xmlSchemaVersion);
        const bool named = ValueBehind(block, DataTag(L"xmlSchemaName"), entry.xmlSchemaName);
        m_Releases.push_back(entry);
        if (!named) break;
    }
    if (!found) return 0;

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
