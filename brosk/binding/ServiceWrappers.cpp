// Wrappers of the diagnostic-service IO object of a named job: creating and deleting it,
// its preparation parameters and its presentation parameters.
#include <algorithm>
#include <cstring>

#include "dorvex/Services.h"
#include "brosk/binding/DataBytes.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// Every wrapper here is checked on its channel; a few are guarded.
WrapperShape StatusShape(const wchar_t* method, const wchar_t* runtimeName, int channel,
                         Guard guard = Guard::None, bool needsResult = false) {
    // guard and needsResult default to Guard::None and false; only the choice-name and
    // string-presentation getters pass Guard::Catch, and only the string getter asks for the
    // lambda's result.
    return WrapperShape{method, runtimeName, CheckKind::Status, guard, channel, needsResult};
}

// A string presentation keeps at most this many characters before its terminating zero.
constexpr std::size_t kStringPresentationChars = DIAG_DATA_CAPACITY - 1;

}  // namespace

// ---- The IO object and its preparation parameters ----------------------------------------

int CSgCom25::DVXAPIDMCreateDiagServiceIO(CSgCom25* session, CStdioFile* log, int channel, CString service,
                                          std::uint32_t* io) {
    // The narrow copy lives until the wrapper returns, so the pointer from c_str stays valid for
    // the whole runtime call.
    const std::string narrow = Narrow(service);
    // The IO handle goes to *io; every other wrapper here takes it by value, and
    // DVXAPIDMDeleteDiagServiceIO ends its use.
    return CallDorvex(session, log, StatusShape(L"DVXAPIDMCreateDiagServiceIO()", L"DMCreateDiagServiceIO", channel),
                      [&] { *io = DMCreateDiagServiceIO(session->ChannelHandleAt(channel), narrow.c_str()); });
}

int CSgCom25::DVXAPIDMDeleteDiagServiceIO(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel) {
    return CallDorvex(session, log, StatusShape(L"DVXAPIDMDeleteDiagServiceIO()", L"DMDeleteDiagServiceIO", channel),
                      [&] { DMDeleteDiagServiceIO(io); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetNumberOfPrepParams(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                         int channel, WORD* count) {
    // The runtime's count is stored into the caller's WORD, while the wrappers below take the
    // parameter index as an int.
    return CallDorvex(session, log,
                      StatusShape(L"DVXAPIDMDiagServiceIOGetNumberOfPrepParams()",
                                  L"DMDiagServiceIOGetNumberOfPrepParams", channel),
                      [&] { *count = DMDiagServiceIOGetNumberOfPrepParams(io); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetPrepParamType(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                    int channel, int index, int* type) {
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOGetPrepParamType()", L"DMDiagServiceIOGetPrepParamType", channel),
        [&] { *type = DMDiagServiceIOGetPrepParamType(io, index); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetPrepParamNumberOfChoices(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                               int channel, int index, WORD* count) {
    return CallDorvex(session, log,
                      StatusShape(L"DVXAPIDMDiagServiceIOGetPrepParamNumberOfChoices()",
                                  L"DMDiagServiceIOGetPrepParamNumberOfChoices", channel),
                      [&] { *count = DMDiagServiceIOGetPrepParamNumberOfChoices(io, index); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetPrepParamChoiceName(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                          int channel, int index, int choice, CString* name) {
    // The runtime's narrow choice name becomes a wide CString, and a null name becomes empty
    // through FromAnsi.
    return CallDorvex(session, log,
                      StatusShape(L"DVXAPIDMDiagServiceIOGetPrepParamChoiceName()",
                                  L"DMDiagServiceIOGetPrepParamChoiceName", channel, Guard::Catch),
                      [&] { *name = FromAnsi(DMDiagServiceIOGetPrepParamChoiceName(io, index, choice)); });
}

int CSgCom25::DVXAPIDMDiagServiceIOSetChoicePrepParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                      int channel, int index, int choice) {
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOSetChoicePrepParam()", L"DMDiagServiceIOSetChoicePrepParam", channel),
        [&] { DMDiagServiceIOSetChoicePrepParam(io, index, choice); });
}

int CSgCom25::DVXAPIDMDiagServiceIOSetULongPrepParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                     int channel, int index, DiagData* record) {
    // The first four record bytes are read with the low byte first: bytes 01 02 03 04 give
    // 0x04030201.
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOSetULongPrepParam()", L"DMDiagServiceIOSetULongPrepParam", channel),
        [&] { DMDiagServiceIOSetULongPrepParam(io, index, LoadLittleEndian(record->data, 4)); });
}

int CSgCom25::DVXAPIDMDiagServiceIOSetUWordPrepParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                     int channel, int index, DiagData* record) {
    // Only the first two bytes are read, with the low byte first: bytes 34 12 give 0x1234, which
    // the cast keeps as a 16-bit value.
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOSetUWordPrepParam()", L"DMDiagServiceIOSetUWordPrepParam", channel),
        [&] { DMDiagServiceIOSetUWordPrepParam(io, index, static_cast<std::uint16_t>(LoadLittleEndian(record->data, 2))); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetPrepParamDumpLength(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                          int channel, int index, int* length) {
    // The length goes to *length, not into a record as with the presentation dump length below.
    return CallDorvex(session, log,
                      StatusShape(L"DVXAPIDMDiagServiceIOGetPrepParamDumpLength()",
                                  L"DMDiagServiceIOGetPrepParamDumpLength", channel),
                      [&] { *length = DMDiagServiceIOGetPrepParamDumpLength(io, index); });
}

int CSgCom25::DVXAPIDMDiagServiceIOSetDumpPrepParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                    int channel, int index, DiagData* record) {
    // The cast keeps only 16 bits of the record's length: a length of 70000 would be passed as
    // 4464.
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOSetDumpPrepParam()", L"DMDiagServiceIOSetDumpPrepParam", channel),
        [&] { DMDiagServiceIOSetDumpPrepParam(io, index, record->data, static_cast<std::uint16_t>(record->length)); });
}

// ---- Presentation parameters ------------------------------------------------------------

int CSgCom25::DVXAPIDMDiagServiceIOGetNumberOfPresParams(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                         int channel, WORD* count) {
    return CallDorvex(session, log,
                      StatusShape(L"DVXAPIDMDiagServiceIOGetNumberOfPresParams()",
                                  L"DMDiagServiceIOGetNumberOfPresParams", channel),
                      [&] { *count = DMDiagServiceIOGetNumberOfPresParams(io); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetPresParamType(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                    int channel, int index, int* type) {
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOGetPresParamType()", L"DMDiagServiceIOGetPresParamType", channel),
        [&] { *type = DMDiagServiceIOGetPresParamType(io, index); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetULongPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                     int channel, int index, DiagData* record) {
    // Writes the value into the first four record bytes with the low byte first; the record's
    // length field is not set.
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOGetULongPresParam()", L"DMDiagServiceIOGetULongPresParam", channel),
        [&] { StoreLittleEndian(record->data, DMDiagServiceIOGetULongPresParam(io, index), 4); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetUWordPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                     int channel, int index, DiagData* record) {
    // Same as the ULong getter but with two bytes: 0x1234 is stored as 34 12.
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOGetUWordPresParam()", L"DMDiagServiceIOGetUWordPresParam", channel),
        [&] { StoreLittleEndian(record->data, DMDiagServiceIOGetUWordPresParam(io, index), 2); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetUBytePresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                     int channel, int index, DiagData* record) {
    // Only data[0] is written; the other bytes keep what the record held.
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOGetUBytePresParam()", L"DMDiagServiceIOGetUBytePresParam", channel),
        [&] { record->data[0] = DMDiagServiceIOGetUBytePresParam(io, index); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetBoolPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                    int channel, int index, DiagData* record) {
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOGetBoolPresParam()", L"DMDiagServiceIOGetBoolPresParam", channel),
        [&] {
            const std::int32_t value = DMDiagServiceIOGetBoolPresParam(io, index);   // widened with its sign
            // The signed value is stored as four bytes, so -1 becomes FF FF FF FF and 1 becomes 01
            // 00 00 00.
            StoreLittleEndian(record->data, static_cast<std::uint32_t>(value), 4);
        });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetFloatPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                     int channel, int index, DiagData* record) {
    // The runtime's value is turned into float before StoreFloat writes it into the record.
    return CallDorvex(
        session, log,
        StatusShape(L"DVXAPIDMDiagServiceIOGetFloatPresParam()", L"DMDiagServiceIOGetFloatPresParam", channel),
        [&] { StoreFloat(record->data, static_cast<float>(DMDiagServiceIOGetFloatPresParam(io, index))); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetStringPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                      int channel, int index, DiagData* record) {
    // Set inside the lambda and read after CallDorvex returns.
    const char* text = nullptr;
    // A missing text without a runtime error fails without a message.
    const int result = CallDorvex(session, log,
                                  StatusShape(L"DVXAPIDMDiagServiceIOGetStringPresParam()",
                                              L"DMDiagServiceIOGetStringPresParam", channel, Guard::Catch, true),
                                  [&] {
                                      text = DMDiagServiceIOGetStringPresParam(io, index);
                                      // This comparison is the lambda's result, and the shape's
                                      // last flag makes it count as the wrapper's outcome.
                                      return text != nullptr;
                                  });
    // On failure the record is left as it was.
    if (!result) return 0;
    // strnlen stops at kStringPresentationChars, so at most DIAG_DATA_CAPACITY - 1 bytes are
    // copied and data[length] stays inside the record for the zero; a longer text is cut.
    const std::size_t length = strnlen(text, kStringPresentationChars);
    std::memcpy(record->data, text, length);
    record->data[length] = 0;
    // On success the record holds a zero-terminated text, and its length field is not touched.
    return 1;
}

int CSgCom25::DVXAPIDMDiagServiceIOGetPresParamDumpLength(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                          int channel, int index, DiagData* record) {
    // Sets record->length, which DVXAPIDMDiagServiceIOGetDumpPresParam then reads as the number of
    // bytes to copy, so this call must come first.
    return CallDorvex(session, log,
                      StatusShape(L"DVXAPIDMDiagServiceIOGetPresParamDumpLength()",
                                  L"DMDiagServiceIOGetPresParamDumpLength", channel),
                      [&] { record->length = DMDiagServiceIOGetPresParamDumpLength(io, index); });
}

int CSgCom25::DVXAPIDMDiagServiceIOGetDumpPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                    int channel, int index, DiagData* record) {
    static const wchar_t* const kMethod = L"DVXAPIDMDiagServiceIOGetDumpPresParam()";
    // The record's length, set from the dump length the runtime reported, is what is copied;
    // a dump that the data block cannot hold is refused rather than written past its end.
    // The record is not left claiming more bytes than it holds.
    const int expected = record->length;
    // A negative length, or one larger than DIAG_DATA_BUFFER_BYTES, sets length to 0 and returns
    // what RefuseOversizedAnswer returns, without calling the runtime.
    if (expected < 0 || expected > DIAG_DATA_BUFFER_BYTES) {
        record->length = 0;
        return session->RefuseOversizedAnswer(log, kMethod, DIAG_DATA_BUFFER_BYTES);
    }
    const std::uint8_t* bytes = nullptr;
    // count starts at the expected length and is handed to the runtime by address; the copy below
    // still uses expected.
    std::int32_t count = expected;
    const int result = CallDorvex(session, log, StatusShape(kMethod, L"DMDiagServiceIOGetDumpPresParam", channel),
                                  [&] { DMDiagServiceIOGetDumpPresParam(io, index, &bytes, &count); });
    if (!result) return 0;
    // A zero length copies nothing and succeeds even when bytes stays null.
    if (expected > 0) {
        // A dump that was announced but not delivered fails without a message and leaves the
        // record's bytes as they were.
        if (bytes == nullptr) return 0;
        std::memcpy(record->data, bytes, static_cast<std::size_t>(expected));
    }
    return 1;
}
