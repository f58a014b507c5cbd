// An answer of the back-end as the client receives it, read by every check of the key
// calculation and its preparatory exchanges. Whatever the answer holds, no copy of it that goes
// into the log shows the key: neither the exchange's copy with its base64 payloads cut nor the
// whole answer that a failed check logs.
//
// An input whose first byte numbers one of the key answer forms puts the rest around an answer
// of that form, split at its first zero byte: before it and behind it. The key of that answer is
// made of a character that the rest never holds, so that none of its characters may stand in a
// copy, whatever the form and whatever stands around it. Any other input is the answer itself:
// the key the client takes from it stands nowhere in the copies.
#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "KeyAnswerForms.h"
#include "plinth/LogMasking.h"
#include "plinth/PlinthApp.h"
#include "win32/CodePage.h"

namespace {

constexpr char kKeyMark = '#';
const std::string kFormKey = "#E1#";

std::string WithoutKeyMark(std::string_view text) {
    std::string copy(text);
    copy.erase(std::remove(copy.begin(), copy.end(), kKeyMark), copy.end());
    return copy;
}

// The copies of the answer that the log takes.
std::string LogCopies(const CPlinthApp& app) {
    return AnswerLogCopy(app.ReceivedBytes()) + "\n" + win32::WideToAnsi(app.AnswerForLog().str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    CPlinthApp& app = PlinthApp();
    app.m_nShowKey = 0;
    app.ResetExchange();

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
    const std::string key = win32::WideToAnsi(app.m_Request.key.str());
    const std::string copies = LogCopies(app);
    if (taken) {
        fuzz::Expect(!key.empty() && key.size() <= 4);
        // The mask is written with "*": a key made of it cannot be told from it.
        if (key.find('*') == std::string::npos) fuzz::Expect(copies.find(key) == std::string::npos);
    }
    // A key that stands outside its element as well is hidden there only when the client took it.
    if (form && (!form->outside || key == kFormKey)) fuzz::Expect(copies.find(kKeyMark) == std::string::npos);
    app.ResetExchange();
    return 0;
}
