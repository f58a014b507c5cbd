// An answer of the back-end as the client receives it, read by every check of the key
// calculation and its preparatory exchanges. The properties hold on the parser's reading:
// a key is taken only from a whole answer whose own status is 0, is four characters a key can
// hold at most, and no copy of the answer that goes into the log shows it: neither the
// exchange's copy with its base64 payloads cut nor the whole answer that a failed check logs;
// neither copy is longer than the answer.
//
// An input whose first byte numbers one of the key answer forms puts the rest around an answer
// of that form, split at its first zero byte: before it and behind it. The key of that answer is
// made of a letter that the rest never holds, so that none of its characters may stand in a
// copy, whatever the form and whatever stands around it. Any other input is the answer itself.
#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "KeyAnswerForms.h"
#include "afx/JobSecrets.h"
#include "plinth/LogMasking.h"
#include "plinth/PlinthApp.h"
#include "win32/CodePage.h"

namespace {

constexpr char kKeyMark = 'Q';
const std::string kFormKey = "QQQQ";

std::string WithoutKeyMark(std::string_view text) {
    std::string copy(text);
    // Without references either, so that none of them can spell the key's letter.
    copy.erase(std::remove_if(copy.begin(), copy.end(), [](char ch) { return ch == kKeyMark || ch == '&'; }), copy.end());
    return copy;
}

// The copies of the answer that the log takes.
std::wstring LogCopies(CPlinthApp& app) { return AnswerLogCopy(app.ReceivedBytes()) + L"\n" + app.AnswerForLog().str(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    CPlinthApp& app = PlinthApp();
    app.m_nShowKey = 0;
    app.ResetExchange();
    // Each input is a job of its own: the secrets of earlier inputs are not this one's.
    afx::ForgetJobSecrets();

    const std::vector<KeyAnswerForm>& forms = KeyAnswerForms();
    const KeyAnswerForm* form = size > 0 && data[0] < forms.size() ? &forms[data[0]] : nullptr;
    std::string answer;
    if (form) {
        const auto [before, behind] = fuzz::Split(fuzz::Bytes(data + 1, size - 1));
        answer = WithoutKeyMark(before) + KeyAnswer(*form, kFormKey) + WithoutKeyMark(behind);
    } else {
        answer = fuzz::Bytes(data, size);
    }
    const std::string_view received = std::string_view(answer).substr(0, CPlinthApp::kBufferBytes - 1);
    fuzz::Expect(app.AppendReceived(received.data(), static_cast<int>(received.size())));
    fuzz::Expect(app.AppendReceived("", 1, true));

    ReleaseMetaData release;
    app.CheckResponse_DBLVersion(release);
    app.CheckResponse_UID();
    app.CheckResponse_MaintenanceData();
    app.m_Request.key.Empty();
    const bool taken = app.CheckResponse_KeyCalculation();
    const AnswerReading& reading = app.Reading();
    const std::wstring key = app.m_Request.key.str();
    const std::wstring copies = LogCopies(app);
    if (taken) {
        fuzz::Expect(reading.whole && reading.hasStatus && reading.status == 0);
        fuzz::Expect(!key.empty() && key.size() <= kKeyChars && std::all_of(key.begin(), key.end(), IsKeyChar));
        // A key of one or two characters is masked only where it stands alone: inside other
        // words it says nothing.
        if (key.size() >= 3) fuzz::Expect(copies.find(key) == std::wstring::npos);
    }
    // Each copy is never longer than the answer it shows (a refused answer: its length and where
    // the parser stopped, a line of its own).
    if (reading.whole) fuzz::Expect(reading.logCopy.size() <= received.size() && AnswerLogCopy(reading).size() <= received.size());
    // Nothing but a whole answer says anything.
    if (!reading.whole) fuzz::Expect(!taken && !reading.status);
    // Whatever an element that says it holds the key holds stands in no copy.
    if (form && !form->noKeyElement) fuzz::Expect(copies.find(static_cast<wchar_t>(kKeyMark)) == std::wstring::npos);
    app.ResetExchange();
    return 0;
}
