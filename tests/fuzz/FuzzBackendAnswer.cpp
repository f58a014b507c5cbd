// An answer of the back-end as the client receives it, read by every check of the key
// calculation and its preparatory exchanges. Whatever the answer holds, the key taken from it
// never reaches a copy of the answer that goes into the log: neither the exchange's copy with
// its base64 payloads cut nor the whole answer that a failed check logs.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "plinth/LogMasking.h"
#include "plinth/PlinthApp.h"
#include "win32/CodePage.h"

namespace {

std::size_t Occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    CPlinthApp& app = PlinthApp();
    app.m_nShowKey = 0;
    app.ResetExchange();
    const std::string_view received = fuzz::Bytes(data, size).substr(0, CPlinthApp::kBufferBytes - 1);
    fuzz::Expect(app.AppendReceived(received.data(), static_cast<int>(received.size())));
    fuzz::Expect(app.AppendReceived("", 1, true));

    ReleaseMetaData release;
    app.CheckResponse_DBLVersion(release);
    app.CheckResponse_UID();
    app.CheckResponse_MaintenanceData();
    app.m_Request.key.Empty();
    if (app.CheckResponse_KeyCalculation()) {
        const std::string key = win32::WideToAnsi(app.m_Request.key.str());
        const std::string_view answer = app.ReceivedBytes();
        fuzz::Expect(!key.empty() && key.size() <= 4);
        // Only a key that the answer holds nowhere but in its key element, and that has none of
        // the characters the masks write, can be looked for in the copies.
        if (Occurrences(answer, key) == 1 && key.find_first_of("*.") == std::string::npos) {
            fuzz::Expect(AnswerLogCopy(answer).find(key) == std::string::npos);
            fuzz::Expect(win32::WideToAnsi(app.AnswerForLog().str()).find(key) == std::string::npos);
        }
    }
    app.ResetExchange();
    return 0;
}
