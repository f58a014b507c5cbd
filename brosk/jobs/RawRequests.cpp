// Raw diagnostic requests: request bytes sent on an open channel through the runtime's
// collection messages, and the ECU's answer messages collected. Answer bytes reach only
// the blocks the caller handed over, and never more of them than they hold.
#include <cstring>
#include <vector>

#include "dorvex/Types.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

namespace {

constexpr BYTE kModeRequest = 0x21;
constexpr BYTE kModeParameterBytes = 0x83;
// Dump levels above this one trace every answer message.
constexpr int kTracedDumpLevel = 4;

const wchar_t* KindText(std::uint8_t kind) {
    switch (kind) {
        case 'C': return L"COMPLETE_MSG";
        case 'D': return L"DATA_MSG";
        case 'L': return L"LAST_MSG";
        case 'R': return L"REFUSE_MSG";
        default: return L"UNKNOWN";
    }
}

bool IsKnownKind(std::uint8_t kind) { return kind == 'C' || kind == 'D' || kind == 'L' || kind == 'R'; }

// The bytes of one answer message and where its payload lies in them.
struct Answer {
    std::vector<BYTE> bytes;   // a copy, kept while the message is handled
    std::uint8_t kind = 0;
    std::size_t first = 0;
    std::size_t count = 0;
    bool valid = true;         // false: the payload position lies beyond the message

    // fromPositionMinusOne: the payload starts at the byte before the position and ends
    // before the message's last byte; else it runs from the position to the end.
    Answer(const RuntimeMessage& message, bool fromPositionMinusOne) : kind(message.kind) {
        if (message.data != nullptr) bytes.assign(message.data, message.data + message.length);
        const std::size_t length = bytes.size();
        const std::size_t position = message.payloadStart;
        if (position > length) {
            valid = false;
        } else if (fromPositionMinusOne && position > 0) {
            first = position - 1;
            count = length - position;
        } else {
            first = position;
            count = length - position;
        }
    }

    const BYTE* payload() const { return bytes.data() + first; }
};

// One raw request on one channel of a session: the steps every form shares.
class Exchange {
public:
    Exchange(CSgCom25& manager, CSgCom25* session, CStdioFile* log, int channel, const wchar_t* method)
        : m_manager(manager), m_session(session), m_log(log), m_channel(channel), m_method(method) {}

    void Log(const CString& text, int level = 1) const {
        m_session->TraceLog(level, m_session->m_sClassName, m_method, text, m_log);
    }

    // A request the caller handed over in a form that cannot be sent.
    int RefuseRequest() const { return m_session->ReportError(m_log, m_method, ResText(149)); }

    // Sends the request and starts collecting its answer.
    bool Start(const BYTE* data, WORD length, BYTE mode) const {
        RuntimeRequest request{};
        m_manager.DVXAPIFillRequest(m_session, m_log, &request, length, mode, data);
        if (!m_manager.DVXAPICCCachedSendCollectionMessage(m_session, m_log, m_channel, &request, 0)) {
            Log(ResText(151));
            return false;
        }
        if (!m_manager.DVXAPICCCollectMessageStart(m_session, m_log, m_channel)) {
            Log(ResText(152));
            return false;
        }
        return true;
    }

    // The next answer message; *delivered is the runtime's answer whether one came.
    bool Collect(RuntimeMessage* message, int* delivered) const {
        if (m_manager.DVXAPICCCollectMessage(m_session, m_log, m_channel, message, delivered)) return true;
        Log(ResText(153));
        End();
        return false;
    }

    bool End() const {
        if (m_manager.DVXAPICCCollectMessageEnd(m_session, m_log, m_channel)) return true;
        Log(ResText(154));
        return false;
    }

    // An answer that does not fit the caller's block, or whose payload position lies beyond
    // it, fails the request instead of being written past the block or read past the message.
    int RefuseAnswer(const Answer& answer, std::size_t capacity) const {
        if (answer.valid) {
            m_session->RefuseOversizedAnswer(m_log, m_method, static_cast<int>(capacity));
            Log(ResText(153));
        } else {
            m_session->ReportError(m_log, m_method, ResText(153));
        }
        End();
        return 0;
    }

    void Trace(const Answer& answer, int dumpLevel) const {
        if (dumpLevel <= kTracedDumpLevel) return;
        CString text;
        for (std::size_t i = 0; i < answer.count; ++i) text.AppendFormat(L"%02X ", answer.payload()[i]);
        Log(text, 2);
    }

private:
    CSgCom25& m_manager;
    CSgCom25* m_session;
    CStdioFile* m_log;
    int m_channel;
    const wchar_t* m_method;
};

struct ResponseBlocks {
    BYTE* payload = nullptr;
    int* length = nullptr;
    wchar_t* kind = nullptr;
};

bool TakeBlocks(ResponseArray* response, ResponseBlocks* blocks) {
    if (response == nullptr || response->GetSize() < RESPONSE_BLOCKS) return false;
    blocks->payload = static_cast<BYTE*>(response->GetAt(RESPONSE_PAYLOAD));
    blocks->length = static_cast<int*>(response->GetAt(RESPONSE_LENGTH));
    blocks->kind = static_cast<wchar_t*>(response->GetAt(RESPONSE_KIND));
    return blocks->payload != nullptr && blocks->length != nullptr && blocks->kind != nullptr;
}

bool IsSendableLength(int length, int limit) { return length >= 0 && length <= limit; }

// The answer's payload placed in the caller's block after its first `offset` bytes, and its
// kind named; false, with nothing stored, when the payload lies beyond the message or does
// not fit the block.
bool StoreAnswer(const ResponseBlocks& blocks, const Answer& answer, std::size_t offset) {
    if (!answer.valid || answer.count > RESPONSE_PAYLOAD_BYTES - offset) return false;
    // An empty message has no payload to copy (and may carry no pointer).
    if (answer.count > 0) std::memcpy(blocks.payload + offset, answer.payload(), answer.count);
    *blocks.length = static_cast<int>(offset + answer.count);
    CopyText(blocks.kind, RESPONSE_KIND_CHARS, KindText(answer.kind));
    return true;
}


// The two forms that send a byte block and take one answer message, whose payload runs
// from its position to its end; each payload byte keeps its index in the message when it
// is stored, and bytes beyond the caller's buffer are not stored.
int ExchangeBytes(const Exchange& exchange, const BYTE* request, int length, BYTE mode, BYTE* response,
                  int responseSize, int dumpLevel) {
    if (!IsSendableLength(length, 0xFFFF) || (request == nullptr && length > 0)) return exchange.RefuseRequest();
    if (!exchange.Start(request, static_cast<WORD>(length), mode)) return 0;
    int delivered = 0;
    RuntimeMessage message{};
    if (!exchange.Collect(&message, &delivered)) return 0;
    const Answer answer(message, false);
    if (!answer.valid) return exchange.RefuseAnswer(answer, 0);
    exchange.Trace(answer, dumpLevel);
    const std::size_t stored = response != nullptr && responseSize > 0 ? static_cast<std::size_t>(responseSize) : 0;
    for (std::size_t i = answer.first; i < answer.first + answer.count && i < stored; ++i) response[i] = answer.bytes[i];
    if (!IsKnownKind(answer.kind) || answer.kind == 'R') delivered = 0;
    if (!exchange.End()) return 0;
    return delivered != 0 ? 1 : 0;
}

}  // namespace

int CSgCom25::ExecDiagService_Response_New(CSgCom25* session, DiagData* request, ResponseArray* response,
                                           int dumpLevel, int channel, CStdioFile* log) {
    const Exchange exchange(*this, session, log, channel, L"ExecDiagService_Response_New()");
    ResponseBlocks blocks;
    if (request == nullptr || !IsSendableLength(request->length, DIAG_DATA_BUFFER_BYTES) ||
        !TakeBlocks(response, &blocks)) {
        return exchange.RefuseRequest();
    }
    if (!exchange.Start(request->data, static_cast<WORD>(request->length), kModeRequest)) return 0;

    *blocks.length = 0;
    bool refused = false;
    int delivered = 0;
    RuntimeMessage message{};
    for (bool first = true;; first = false) {
        if (!exchange.Collect(&message, &delivered)) return 0;
        // After a refusal the runtime may have no further message; the record then still
        // holds the refusal, which must not be taken twice.
        if (!first && delivered == 0) break;
        const Answer answer(message, true);
        if (!StoreAnswer(blocks, answer, static_cast<std::size_t>(*blocks.length))) {
            return exchange.RefuseAnswer(answer, RESPONSE_PAYLOAD_BYTES);
        }
        exchange.Trace(answer, dumpLevel);
        // A refusal is followed by the answer that ends the request.
        if (answer.kind == 'R') {
            refused = true;
            continue;
        }
        if (!IsKnownKind(answer.kind)) delivered = 0;
        break;
    }
    if (!exchange.End()) return 0;
    return !refused && delivered != 0 ? 1 : 0;
}

int CSgCom25::ExecDiagService_Response(CSgCom25* session, CPtrArray* request, ResponseArray* response,
                                       int dumpLevel, int channel, CStdioFile* log) {
    const Exchange exchange(*this, session, log, channel, L"ExecDiagService_Response()");
    ResponseBlocks blocks;
    if (request == nullptr || !IsSendableLength(request->GetSize() - 1, 0xFFFF) || !TakeBlocks(response, &blocks)) {
        return exchange.RefuseRequest();
    }
    // Element 0 is the mode byte, the others the request bytes.
    for (void* element : *request) {
        if (element == nullptr) return exchange.RefuseRequest();
    }
    const BYTE mode = *static_cast<const BYTE*>(request->GetAt(0));
    std::vector<BYTE> bytes;
    for (int i = 1; i < request->GetSize(); ++i) bytes.push_back(*static_cast<const BYTE*>(request->GetAt(i)));
    if (!exchange.Start(bytes.data(), static_cast<WORD>(bytes.size()), mode)) return 0;

    int delivered = 0;
    RuntimeMessage message{};
    if (!exchange.Collect(&message, &delivered)) return 0;
    const Answer answer(message, true);
    if (!StoreAnswer(blocks, answer, 0)) return exchange.RefuseAnswer(answer, RESPONSE_PAYLOAD_BYTES);
    exchange.Trace(answer, dumpLevel);
    if (!IsKnownKind(answer.kind) || answer.kind == 'R') delivered = 0;
    if (!exchange.End()) return 0;
    return delivered != 0 ? 1 : 0;
}

int CSgCom25::ExecDiagService(CSgCom25* session, const BYTE* request, int length, int dumpLevel, int channel,
                              CStdioFile* log) {
    const Exchange exchange(*this, session, log, channel, L"ExecDiagService()");
    return ExchangeBytes(exchange, request, length, kModeRequest, nullptr, 0, dumpLevel);
}

int CSgCom25::ExecDiagService(CSgCom25* session, const BYTE* request, int length, BYTE* response, int responseSize,
                              int dumpLevel, int channel, CStdioFile* log) {
    const Exchange exchange(*this, session, log, channel, L"ExecDiagService()");
    return ExchangeBytes(exchange, request, length, kModeParameterBytes, response, responseSize, dumpLevel);
}
