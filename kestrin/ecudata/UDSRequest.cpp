// The engine's raw requests and the logging and release of their answers.
#include "kestrin/ecudata/UDSRequest.h"

#include <algorithm>
#include <cwchar>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

// The library's request record, released when the holder goes unless released before.
class RequestRecord {
public:
    // The library may leave the record null, so Get can return null; SendService checks for that
    // before it writes any request byte.
    RequestRecord() { BroskAllocData(&m_record); }
    ~RequestRecord() { Release(); }
    RequestRecord(const RequestRecord&) = delete;
    RequestRecord& operator=(const RequestRecord&) = delete;

    DiagData* Get() const { return m_record; }
    // SendService calls this before it frees the answer, and the destructor calls it again; the
    // null check skips the call when no record was allocated.
    void Release() {
        if (m_record) BroskDestroyData(&m_record);
    }

private:
    DiagData* m_record = nullptr;
};

// An array counts as the engine's own only with exactly RESPONSE_BLOCKS entries; the log and free
// operations check this before they cast any block.
bool WellFormed(const ResponseArray& response) { return response.GetSize() == RESPONSE_BLOCKS; }

// Each block is deleted in the form ResponseBlocks allocated it: array, single int, array.
// RemoveAll then empties the array, so a later WellFormed check fails and nothing is freed twice.
void FreeBlocks(ResponseArray& response) {
    delete[] static_cast<BYTE*>(response[RESPONSE_PAYLOAD]);
    delete static_cast<int*>(response[RESPONSE_LENGTH]);
    delete[] static_cast<wchar_t*>(response[RESPONSE_KIND]);
    response.RemoveAll();
}

// The three answer blocks in the sizes the library writes into, zero-filled; freed when the
// holder goes unless the array was emptied before (by the engine's free operations).
class ResponseBlocks {
public:
    // The Add order must match the indices RESPONSE_PAYLOAD, RESPONSE_LENGTH and RESPONSE_KIND
    // that the readers and FreeBlocks cast by. The trailing () zero-fills the blocks, and
    // AnswerTaker relies on that for bytes past the answer.
    ResponseBlocks() {
        m_response.Add(new BYTE[RESPONSE_PAYLOAD_BYTES]());
        m_response.Add(new int());
        m_response.Add(new wchar_t[RESPONSE_KIND_CHARS]());
    }
    // This covers an early return or an exception before a free operation ran; after FreeBlocks
    // has emptied the array, the check fails and nothing is deleted.
    ~ResponseBlocks() {
        if (WellFormed(m_response)) FreeBlocks(m_response);
    }
    ResponseBlocks(const ResponseBlocks&) = delete;
    ResponseBlocks& operator=(const ResponseBlocks&) = delete;

    ResponseArray* Array() { return &m_response; }

private:
    ResponseArray m_response;
};

// If the library never wrote a length, this reads the zero-initialised int as 0.
int ReportedLength(const ResponseArray& response) { return *static_cast<const int*>(response[RESPONSE_LENGTH]); }

// The span covers the whole block, not just the reported length.
std::span<const BYTE> AnswerBlock(const ResponseArray& response) {
    return {static_cast<const BYTE*>(response[RESPONSE_PAYLOAD]), RESPONSE_PAYLOAD_BYTES};
}

// "%02X " for each byte of the answer; never past the block, whatever length the array claims.
CString HexText(const ResponseArray& response) {
    const std::span<const BYTE> answer = AnswerBlock(response);
    // A negative reported length prints nothing. A length above RESPONSE_PAYLOAD_BYTES prints only
    // the block's bytes.
    const int count = std::clamp(ReportedLength(response), 0, RESPONSE_PAYLOAD_BYTES);
    CString text;
    for (int i = 0; i < count; ++i) text.AppendFormat(L"%02X ", answer[static_cast<std::size_t>(i)]);
    return text;
}

CString KindText(const ResponseArray& response) {
    const auto* kind = static_cast<const wchar_t*>(response[RESPONSE_KIND]);
    // wcsnlen limits the scan to RESPONSE_KIND_CHARS, so kind text with no terminator still stops
    // inside its block.
    return CString(kind, static_cast<int>(wcsnlen(kind, RESPONSE_KIND_CHARS)));
}

bool LengthFits(const UDSService& service, int length) {
    // With length 5, Exact accepts only an answer of 5 bytes, while AtLeast accepts 5, 12 or any
    // larger length.
    return service.rule == LengthRule::Exact ? length == service.length : length >= service.length;
}

// The pattern with the answer's log and free operations of the calling class.
template <typename LogAnswer, typename FreeAnswer>
int SendService(const EngineMethod& method, CSgCom25* session, int channel, int dumpLevel, const UDSService& service,
                const AnswerTaker& take, LogAnswer logAnswer, FreeAnswer freeAnswer) {
    // The record lives for the whole call, and its destructor releases it on any early return or
    // exception.
    RequestRecord request;
    DiagData* record = request.Get();
    // No answer exists yet at this point, so a missing record or an oversized request gives 0 with
    // nothing logged.
    if (record == nullptr || record->data == nullptr ||
        service.request.size() > static_cast<std::size_t>(DIAG_DATA_BUFFER_BYTES)) {
        return 0;
    }
    std::copy(service.request.begin(), service.request.end(), record->data);
    record->length = static_cast<int>(service.request.size());

    // Being declared after the request, the blocks are destroyed before it when an exception
    // unwinds the call.
    ResponseBlocks blocks;
    ResponseArray* response = blocks.Array();
    // The answer is logged before it is freed because logging reads the blocks. Freeing empties
    // the array, so the ResponseBlocks destructor then does nothing.
    const auto fail = [&] {
        logAnswer(response);
        request.Release();
        freeAnswer(response);
        return 0;
    };
    if (!BroskExecDiagService_Response_New(session, record, response, dumpLevel, channel, method.LogFile())) {
        return fail();
    }
    const int length = ReportedLength(*response);
    if (!LengthFits(service, length)) {
        // After fail() the blocks are gone, so the length row uses the local copy of the length.
        fail();
        method.WriteRow(service.lengthRow, FormatText(L"%d", length), FormatText(L"%d", service.length));
        return 0;
    }
    // The span points into the blocks and is valid only until freeAnswer runs below.
    if (take) take(AnswerBlock(*response), length);
    request.Release();
    freeAnswer(response);
    return 1;
}

}  // namespace

// Uses dump level 1 and the method's log file for both the logging and the release of the answer.
int CCommonData::UDSRequest(const EngineMethod& method, CSgCom25* session, int channel, const UDSService& service,
                            const AnswerTaker& take) {
    CStdioFile* log = method.LogFile();
    return SendService(
        method, session, channel, 1, service, take,
        [&](ResponseArray* response) { UDSLogResponse(response, channel, log); },
        [&](ResponseArray* response) { UDSDestroyResponseArray(response, log); });
}

// The channel is fixed at 1, and the dump level comes from the application's debug level.
int CDCFlashData::FINPartRequest(const EngineMethod& method, CSgCom25* session, const UDSService& service,
                                 const AnswerTaker& take) {
    return SendService(
        method, session, 1, KestrinApp()->m_nDebugLevel, service, take,
        [&](ResponseArray* response) { LogResponse(response); },
        [&](ResponseArray* response) { DestroyResponseArray(response); });
}

// An answer with no bytes logs nothing. The channel parameter is unused.
int CCommonData::UDSLogResponse(ResponseArray* response, int, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSLogResponse()", log);
    return method.Frame(OnException::PassOn, [&] {
        if (!WellFormed(*response)) {
            method.WriteRow(1296);
        } else if (const CString hex = HexText(*response); !hex.IsEmpty()) {
            method.WriteRow(1297, KindText(*response), hex);
        }
        return 1;
    });
}

// A malformed array is logged with row 1298 and left untouched; the result is 1 either way.
int CCommonData::UDSDestroyResponseArray(ResponseArray* response, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSDestroyResponseArray()", log);
    return method.Frame(OnException::PassOn, [&] {
        if (WellFormed(*response)) {
            FreeBlocks(*response);
        } else {
            method.WriteRow(1298);
        }
        return 1;
    });
}

// Unlike UDSLogResponse, this logs row 1245 even when the hex text is empty, and it runs without a
// Frame.
int CDCFlashData::LogResponse(ResponseArray* response) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"LogResponse()");
    if (WellFormed(*response)) {
        method.WriteRow(1245, KindText(*response), HexText(*response));
    } else {
        method.WriteRow(1244);
    }
    return 1;
}

// Does the same as UDSDestroyResponseArray with row 1246, but without a Frame.
int CDCFlashData::DestroyResponseArray(ResponseArray* response) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"DestroyResponseArray()");
    if (WellFormed(*response)) {
        FreeBlocks(*response);
    } else {
        method.WriteRow(1246);
    }
    return 1;
}
