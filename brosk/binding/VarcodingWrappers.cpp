// Wrappers of the runtime's variant coding on a channel slot: start and end, the
// fragments with their meanings and default strings, the coding string, the coding and
// the fragment values. Each passes the slot's varcoding handle.
#include <algorithm>
#include <cstring>
#include <memory>

#include "dorvex/Errors.h"
#include "dorvex/Lifecycle.h"
#include "dorvex/Varcoding.h"
#include "brosk/binding/EcuGate.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// Builds the shape that every varcoding wrapper here uses, with the check kind fixed to Varcoding.
// The arguments are placed in the order WrapperShape's fields take them, so a caller names only
// what differs from the defaults: no guard, no result to check and no unknown name.
WrapperShape VcShape(const wchar_t* method, const wchar_t* runtimeName, int channel, Guard guard = Guard::None,
                     bool needsResult = false, const wchar_t* unknownName = nullptr) {
    return WrapperShape{method, runtimeName, CheckKind::Varcoding, guard, channel, needsResult, unknownName};
}

// Each wrapper calls this inside its runtime call. The handle is therefore the session's value at
// the moment of the call, not when the shape was built.
DorvexHandle Vh(CSgCom25* session, int channel) { return session->VarcodingHandleAt(channel); }

// A text handed out by the runtime becomes the output and goes back; a null text leaves
// the output as it was.
void TakeAndFree(char* text, CString* output) {
    // With a null text the output keeps its earlier content and nothing is released.
    if (text == nullptr) return;
    *output = FormatText(L"%s", FromAnsi(text).GetString());
    DorvexFree(text);
}

// The record's text as the setters hand it over: at most its length, ended early at a zero
// byte, in a buffer that always holds the terminating zero.
std::unique_ptr<char[]> HandedText(const DiagData* record) {
    // make_unique for an array value-initialises it, so every byte after the copied text is
    // already zero and the text is always terminated.
    auto buffer = std::make_unique<char[]>(DIAG_DATA_CAPACITY);
    // A negative length copies nothing. For a capacity C, a length of C+10 copies at most C-1
    // bytes, which keeps the buffer's last byte zero.
    const int length = std::clamp(record->length, 0, DIAG_DATA_CAPACITY - 1);
    // Copying stops at the first zero byte. A record of length 5 holding 'a','b',0,'c','d'
    // therefore hands over just "ab".
    for (int i = 0; i < length && record->data[i] != 0; ++i) buffer[i] = static_cast<char>(record->data[i]);
    return buffer;
}

// A setter's record must be of its type: logs the refusal (row 215) or the type (row 217).
bool RecordOfType(CSgCom25* session, CStdioFile* log, const wchar_t* method, const DiagData* record, int type,
                  const wchar_t* function, const wchar_t* typeName) {
    // On a mismatch the refusal names the runtime function and the expected type, and the setter
    // returns before anything reaches the runtime.
    if (record->type != type) {
        session->TraceLog(1, session->m_sClassName, method, ResText(215, function, typeName), log);
        return false;
    }
    // A matching record is logged as well, so each setter call that passes leaves exactly one type
    // line before its runtime call.
    session->TraceLog(1, session->m_sClassName, method, ResText(217, typeName), log);
    return true;
}

}  // namespace

// ---- Start and end ---------------------------------------------------------------------------

int CSgCom25::DVXAPIVCInit(CSgCom25* session, int channel, CStdioFile* log) {
    // This is the only wrapper here that goes through CallDorvexOnChannel. Its lambda uses the
    // handle it is given rather than Vh, because the channel's varcoding handle is the value this
    // call sets.
    return CallDorvexOnChannel(session, log, VcShape(L"DVXAPIVCInit()", L"VCInit", channel, Guard::Catch),
                               [&](DorvexHandle handle) {
                                   // Stored before the check: a start that reports an error keeps its handle.
                                   session->m_hVarcoding[channel] = VCInit(handle);
                               });
}

int CSgCom25::DVXAPIVCExit(CSgCom25* session, int channel, CStdioFile* log) {
    // Built directly rather than by VcShape because VCExit is checked as a plain status, not as a
    // varcoding result.
    const WrapperShape shape{L"DVXAPIVCExit()", L"VCExit", CheckKind::Status, Guard::Catch, channel};
    const int result = CallDorvex(session, log, shape, [&] { VCExit(Vh(session, channel)); });
    // The stored handle is cleared only after a successful exit and only for a valid channel
    // index. A failed exit keeps the handle, and an out-of-range channel is never written.
    if (result && IsChannelIndex(channel)) session->m_hVarcoding[channel] = 0;
    return result;
}

// ---- Fragments ---------------------------------------------------------------------------------

int CSgCom25::DVXAPIVCGetNumberOfFragments(CSgCom25* session, int channel, CStdioFile* log, int* count) {
    // The count is written only by the lambda. Unlike the value getters further down, its output
    // is not reset beforehand.
    return CallDorvex(session, log, VcShape(L"DVXAPIVCGetNumberOfFragments()", L"VCGetNumberOfFragments", channel),
                      [&] { *count = VCGetNumberOfFragments(Vh(session, channel)); });
}

int CSgCom25::DVXAPIVCGetFragmentHandleByIndex(CSgCom25* session, int channel, CStdioFile* log, int index,
                                               std::uint32_t* fragment) {
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetFragmentHandleByIndex()", L"VCGetFragmentHandleByIndex", channel),
                      [&] { *fragment = VCGetFragmentHandleByIndex(Vh(session, channel), index); });
}

int CSgCom25::DVXAPIVCGetFragmentHandle(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t* fragment,
                                        CString name) {
    // The narrowed name lives in this local for the whole call, because the c_str() pointer handed
    // to the runtime points into it.
    const std::string narrow = Narrow(name);
    return CallDorvex(session, log, VcShape(L"DVXAPIVCGetFragmentHandle()", L"VCGetFragmentHandle", channel),
                      [&] { *fragment = VCGetFragmentHandle(Vh(session, channel), narrow.c_str()); });
}

int CSgCom25::DVXAPIVCGetFragmentName(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                      CString* name) {
    // The runtime's name is converted with FromAnsi and assigned to the output, which takes the
    // text as its own CString.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetFragmentName()", L"VCGetFragmentName", channel, Guard::Catch),
                      [&] { *name = FromAnsi(VCGetFragmentName(Vh(session, channel), fragment)); });
}

int CSgCom25::DVXAPIVCGetDomainNameOfFragment(CSgCom25* session, int channel, CStdioFile* log,
                                              std::uint32_t fragment, CString* domain) {
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetDomainNameOfFragment()", L"VCGetDomainNameOfFragment", channel, Guard::Catch),
                      [&] { *domain = FromAnsi(VCGetDomainNameOfFragment(Vh(session, channel), fragment)); });
}

int CSgCom25::DVXAPIVCGetByteAndBitPosByFragmentHandle(CSgCom25* session, int channel, CStdioFile* log,
                                                       std::uint32_t fragment, WORD* bytePosition,
                                                       BYTE* bitPosition, WORD* third) {
    // With needsResult set, the lambda returns the runtime's own answer. The byte position, bit
    // position and third value are written by the runtime through the three pointers.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetByteAndBitPosByFragmentHandle()", L"GetByteAndBitPosByFragmentHandle",
                              channel, Guard::None, true),
                      [&] {
                          return VCGetByteAndBitPosByFragmentHandle(Vh(session, channel), fragment, bytePosition,
                                                                    bitPosition, third);
                      });
}

int CSgCom25::DVXAPIVCGetFragmentAccessLevel(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                             WORD* first, WORD* second) {
    // Like the position getter, this returns the runtime's answer, while both levels reach the
    // caller through the pointers.
    return CallDorvex(
        session, log,
        VcShape(L"DVXAPIVCGetFragmentAccessLevel()", L"VCGetFragmentAccessLevel", channel, Guard::None, true),
        [&] { return VCGetFragmentAccessLevel(Vh(session, channel), fragment, first, second); });
}

int CSgCom25::DVXAPIVCGetFragmentParamType(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                           int* type) {
    return CallDorvex(session, log, VcShape(L"DVXAPIVCGetFragmentParamType()", L"VCGetFragmentParamType", channel),
                      [&] { *type = VCGetFragmentParamType(Vh(session, channel), fragment); });
}

// ---- Meanings and default strings ------------------------------------------------------------

int CSgCom25::DVXAPIVCGetFragmentNumberOfMeanings(CSgCom25* session, int channel, CStdioFile* log,
                                                  std::uint32_t fragment, int* count) {
    // Guarded with Catch, unlike the plain fragment count getter above.
    return CallDorvex(
        session, log,
        VcShape(L"DVXAPIVCGetFragmentNumberOfMeanings()", L"VCGetFragmentNumberOfMeanings", channel, Guard::Catch),
        [&] { *count = VCGetFragmentNumberOfMeanings(Vh(session, channel), fragment); });
}

int CSgCom25::DVXAPIVCGetFragmentMeaningInformationByIndex(CSgCom25* session, int channel, CStdioFile* log,
                                                           int meaning, std::uint32_t fragment, CString* t1,
                                                           std::int16_t* q1, CString* t2, std::int16_t* q2,
                                                           std::int32_t* q3, CString* t3, CString* t4) {
    // All five text pointers start as null. Each can then be released, or skipped by TakeAndFree,
    // whatever the runtime left in it.
    char *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
    std::int16_t r = 0;
    // The runtime's answer is kept in r and not returned from the lambda, so the lambda only
    // reports whether the call went through. The answer decides the result further down.
    const int passed = CallDorvex(
        session, log,
        VcShape(L"DVXAPIVCGetFragmentMeaningInformationByIndex()", L"VCGetFragmentMeaningInformationByIndex", channel,
                Guard::CatchAndPass),
        [&] { r = VCGetFragmentMeaningInformationByIndex(Vh(session, channel), fragment, meaning, &a, q1, &b, q2, q3, &c, &d, &e); });
    if (!passed) {
        // Nothing is taken over; what the runtime handed out goes back all the same.
        for (char* text : {a, b, c, d, e}) DorvexFree(text);
        return 0;
    }
    // Texts a, b, c and e go to t1, t2, t3 and t4 in that order.
    TakeAndFree(a, t1);
    TakeAndFree(b, t2);
    TakeAndFree(c, t3);
    TakeAndFree(e, t4);
    // The fourth text goes to no output and is only released.
    DorvexFree(d);
    // The result follows the runtime's answer. A call that passed but answered 0 still fills the
    // outputs and then returns 0.
    return r != 0 ? 1 : 0;
}

int CSgCom25::DVXAPIVCGetFragmentMeaningAccessLevelByIndex(CSgCom25* session, int channel, CStdioFile* log,
                                                           int meaning, std::uint32_t fragment, WORD* level) {
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetFragmentMeaningAccessLevelByIndex()",
                              L"VCGetFragmentMeaningAccessLevelByIndex", channel, Guard::Catch, true),
                      [&] { return VCGetFragmentMeaningAccessLevelByIndex(Vh(session, channel), fragment, meaning, level); });
}

// The two trailing zeros are passed to the runtime as fixed arguments; the caller supplies only
// the part number.
int CSgCom25::DVXAPIVCCanSetFragmentMeaningByPartNumberAndPartVersion(CSgCom25* session, int channel,
                                                                      CStdioFile* log, CString partNumber,
                                                                      int* answer) {
    // Kept alive for the runtime call, since the runtime gets the pointer into it.
    const std::string narrow = Narrow(partNumber);
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCCanSetFragmentMeaningByPartNumberAndPartVersion()",
                              L"VCCanSetFragmentMeaningByPartNumberAndPartVersion", channel, Guard::Catch),
                      [&] { *answer = VCCanSetFragmentMeaningByPartNumberAndPartVersion(Vh(session, channel), narrow.c_str(), 0, 0); });
}

int CSgCom25::DVXAPIVCSetFragmentMeaningByPartNumberAndPartVersion(CSgCom25* session, int channel, CStdioFile* log,
                                                                   CString partNumber, std::int32_t partVersion) {
    const std::string narrow = Narrow(partNumber);
    // Returns the runtime's own answer, so a refused meaning counts as failure.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCSetFragmentMeaningByPartNumberAndPartVersion()",
                              L"VCSetFragmentMeaningByPartNumberAndPartVersion", channel, Guard::Catch, true),
                      [&] { return VCSetFragmentMeaningByPartNumberAndPartVersion(Vh(session, channel), narrow.c_str(), partVersion); });
}

int CSgCom25::DVXAPIVCGetNumberOfDefaultStrings(CSgCom25* session, int channel, CStdioFile* log, CString domain,
                                                int* count) {
    const std::string narrow = Narrow(domain);
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetNumberOfDefaultStrings()", L"VCGetNumberOfDefaultStrings", channel),
                      [&] { *count = VCGetNumberOfDefaultStrings(Vh(session, channel), narrow.c_str()); });
}

int CSgCom25::DVXAPIVCGetDefaultStringInformationByIndex(CSgCom25* session, int channel, CStdioFile* log,
                                                         CString domain, int index, CString* t1, std::int16_t* q1,
                                                         CString* t2, std::int16_t* q2, std::int32_t* q3,
                                                         CString* t3, BYTE** block, std::int32_t* size) {
    const std::string narrow = Narrow(domain);
    // Texts and the byte block start as null, so a failing call can release whatever was handed
    // out.
    char *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    std::uint8_t* bytes = nullptr;
    std::int16_t r = 0;
    const int passed = CallDorvex(
        session, log,
        VcShape(L"DVXAPIVCGetDefaultStringInformationByIndex()", L"VCGetDefaultStringInformationByIndex", channel,
                Guard::Catch),
        [&] {
            // The runtime's answer is kept in r and checked after the call, not returned from the
            // lambda.
            r = VCGetDefaultStringInformationByIndex(Vh(session, channel), narrow.c_str(), index, &a, q1, &b, q2, q3, &c,
                                                     &d, &bytes, size);
        });
    // Unlike the meaning getter, a zero answer fails here just like a refused call. The outputs
    // then keep their values and the collected texts and byte block go back.
    if (!passed || r == 0) {
        for (char* text : {a, b, c}) DorvexFree(text);
        DorvexFree(bytes);
        return 0;
    }
    // Texts a, b and c go to t1, t2 and t3.
    TakeAndFree(a, t1);
    TakeAndFree(b, t2);
    TakeAndFree(c, t3);
    // The caller receives a copy in a new[] array and owns it. The runtime's block is released
    // right after the copy.
    if (bytes != nullptr) {
        // A negative size gives a count of 0. A size of -4, for example, still allocates a
        // zero-length array and copies nothing.
        const std::size_t count = static_cast<std::size_t>(std::max(*size, 0));
        *block = new BYTE[count];
        std::memcpy(*block, bytes, count);
        DorvexFree(bytes);
    }
    // Success here needs both a passed call and a non-zero answer.
    return 1;
}

int CSgCom25::DVXAPIVCGetDefaultStringAccessLevelByIndex(CSgCom25* session, int channel, CStdioFile* log, int index,
                                                         CString domain, WORD* level) {
    const std::string narrow = Narrow(domain);
    // The index comes before the domain in this wrapper's arguments, unlike the information
    // getter.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetDefaultStringAccessLevelByIndex()",
                              L"VCGetDefaultStringAccessLevelByIndex", channel, Guard::None, true),
                      [&] { return VCGetDefaultStringAccessLevelByIndex(Vh(session, channel), narrow.c_str(), index, level); });
}

int CSgCom25::DVXAPIVCSetDefaultStringByPartNumberAndPartVersion(CSgCom25* session, int channel, CStdioFile* log,
                                                                 CString partNumber, std::int32_t partVersion) {
    const std::string narrow = Narrow(partNumber);
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCSetDefaultStringByPartNumberAndPartVersion()",
                              L"VCSetDefaultStringByPartNumberAndPartVersion", channel, Guard::Catch, true),
                      [&] { return VCSetDefaultStringByPartNumberAndPartVersion(Vh(session, channel), narrow.c_str(), partVersion); });
}

// ---- Coding string and coding -----------------------------------------------------------------

int CSgCom25::DVXAPIVCEnableReadCodingStringFromECU(CSgCom25* session, int channel, CStdioFile* log, int flag) {
    // The flag is handed to the runtime unchanged.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCEnableReadCodingStringFromECU()", L"VCEnableReadCodingStringFromECU", channel),
                      [&] { VCEnableReadCodingStringFromECU(Vh(session, channel), flag); });
}

int CSgCom25::DVXAPIVCCurrentCodingString(CSgCom25* session, int channel, CStdioFile* log, CString domain,
                                          const BYTE** bytes) {
    const std::string narrow = Narrow(domain);
    // The bytes are the runtime's own pointer, handed out without a copy. Their length comes from
    // the separate length wrapper for the same domain.
    return CallDorvex(session, log, VcShape(L"DVXAPIVCCurrentCodingString()", L"VCCurrentCodingString", channel),
                      [&] { *bytes = VCCurrentCodingString(Vh(session, channel), narrow.c_str()); });
}

int CSgCom25::DVXAPIVCCurrentCodingStringLength(CSgCom25* session, int channel, CStdioFile* log, CString domain,
                                                int* length) {
    const std::string narrow = Narrow(domain);
    // Pairs with the coding string getter. A caller wanting both bytes and length calls the two
    // with the same domain.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCCurrentCodingStringLength()", L"VCCurrentCodingStringLength", channel),
                      [&] { *length = VCCurrentCodingStringLength(Vh(session, channel), narrow.c_str()); });
}

int CSgCom25::DVXAPIVCDoCoding(CSgCom25* session, int channel, CStdioFile* log) {
    // The ECU gate is asked first. A refusal returns 0 without any runtime call, because coding
    // writes to the ECU.
    if (!EcuRequestMayLeave(session, log, L"DVXAPIVCDoCoding()")) return 0;
    // Returns the runtime's answer, so the coding itself decides the result.
    return CallDorvex(session, log, VcShape(L"DVXAPIVCDoCoding()", L"VCDoCoding", channel, Guard::None, true),
                      [&] { return VCDoCoding(Vh(session, channel)); });
}

// ---- Fragment values ------------------------------------------------------------------------------

int CSgCom25::DVXAPIVCGetFragmentChoiceValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                             int* value) {
    // A single constant names the method both in the shape and in the trace of text 292.
    static const wchar_t* const kMethod = L"DVXAPIVCGetFragmentChoiceValue()";
    *value = 0;
    // The output was zeroed before the call, so a call that fails leaves 0, not a stale value.
    const int passed = CallDorvex(
        session, log, VcShape(kMethod, L"VCGetFragmentChoiceValue", channel, Guard::Catch, false, L"DVXAPIVCGetFragmentChoiceValue"),
        [&] { *value = VCGetFragmentChoiceValue(Vh(session, channel), fragment); });
    // The unknownName given in the shape is the wrapper's name without its parentheses, as in the
    // other value getters.
    if (!passed) return 0;
    // A value of -1 is treated as no choice. Text 292 is logged and 0 returned even though the
    // runtime call itself passed.
    if (*value == -1) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(292), log);
        return 0;
    }
    return 1;
}

int CSgCom25::DVXAPIVCGetFragmentChoiceName(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                            int choice, CString* name) {
    // Emptied first so that a failing call leaves an empty name.
    name->Empty();
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetFragmentChoiceName()", L"VCGetFragmentChoiceName", channel, Guard::Catch,
                              false, L"DVXAPIVCGetFragmentChoiceName"),
                      [&] { *name = FromAnsi(VCGetFragmentChoiceName(Vh(session, channel), fragment, choice)); });
}

int CSgCom25::DVXAPIVCGetFragmentDumpValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                           CString* hex) {
    // Emptied first. The hex text is then built by appending, so an earlier value would otherwise
    // stay in front of it.
    hex->Empty();
    return CallDorvex(
        session, log,
        VcShape(L"DVXAPIVCGetFragmentDumpValue()", L"VCGetFragmentDumpValue", channel, Guard::Catch, false,
                L"DVXAPIVCGetFragmentDumpValue"),
        [&] {
            // The bytes remain the runtime's. They are only read into the hex text, never released
            // here.
            const std::uint8_t* bytes = nullptr;
            std::uint32_t count = 0;
            const std::int16_t r = VCGetFragmentDumpValue(Vh(session, channel), fragment, &bytes, &count);
            // Each byte becomes two uppercase hex digits, so bytes 0x0A and 0xFF give "0AFF". A
            // zero answer, a null block or a count of 0 appends nothing.
            for (std::uint32_t i = 0; r != 0 && bytes != nullptr && i < count; ++i) hex->AppendFormat(L"%02X", bytes[i]);
            return r;
        },
        // A dump the runtime does not give is a failure without a message.
        [](long r) { return r == 0; });
}

int CSgCom25::DVXAPIVCGetFragmentULongValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                            std::uint32_t* value) {
    *value = 0;
    // The output was zeroed before, so a failing call leaves 0.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetFragmentULongValue()", L"VCGetFragmentULongValue", channel, Guard::Catch,
                              false, L"DVXAPIVCGetFragmentULongValue"),
                      [&] { *value = VCGetFragmentULongValue(Vh(session, channel), fragment); });
}

int CSgCom25::DVXAPIVCGetFragmentFloatValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                            float* value) {
    *value = 0.0F;
    // The output was zeroed before, so a failing call leaves 0.0.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetFragmentFloatValue()", L"VCGetFragmentFloatValue", channel, Guard::Catch,
                              false, L"DVXAPIVCGetFragmentFloatValue"),
                      [&] { *value = VCGetFragmentFloatValue(Vh(session, channel), fragment); });
}

int CSgCom25::DVXAPIVCGetFragmentStringValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                             CString* value) {
    value->Empty();
    // Emptied before the call, so a failing call leaves an empty string.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetFragmentStringValue()", L"VCGetFragmentStringValue", channel, Guard::Catch,
                              false, L"DVXAPIVCGetFragmentStringValue"),
                      [&] { *value = FromAnsi(VCGetFragmentStringValue(Vh(session, channel), fragment)); });
}

int CSgCom25::DVXAPIVCGetFragmentUnit(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                      CString* unit) {
    unit->Empty();
    // Unlike the value getters around it, this shape gives no unknown name.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetFragmentUnit()", L"VCGetFragmentUnit", channel, Guard::Catch),
                      [&] { *unit = FromAnsi(VCGetFragmentUnit(Vh(session, channel), fragment)); });
}

int CSgCom25::DVXAPIVCGetDIVarcodeFragHandle(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                             std::uint32_t* description) {
    // The description handle is written only by the lambda and not reset before the call.
    return CallDorvex(session, log,
                      VcShape(L"DVXAPIVCGetDIVarcodeFragHandle()", L"VCGetDIVarcodeFragHandle", channel, Guard::Catch,
                              false, L"DVXAPIVCGetDIVarcodeFragHandle"),
                      [&] { *description = VCGetDIVarcodeFragHandle(Vh(session, channel), fragment); });
}

int CSgCom25::DVXAPIVCReadFragmentStringValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                              int type, DiagData* record) {
    static const wchar_t* const kMethod = L"DVXAPIVCReadFragmentStringValue()";
    // Collected inside the call and checked afterwards, so the record is untouched unless the call
    // passed.
    std::string text;
    const int passed = CallDorvex(session, log, VcShape(kMethod, L"VCGetFragmentStringValue", channel, Guard::Catch), [&] {
        const char* value = VCGetFragmentStringValue(Vh(session, channel), fragment);
        // A null answer becomes an empty text, which then fits any room of at least one byte.
        text = value ? value : "";
        // Every answer is logged, also one that the check then refuses.
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(18, FromAnsi(value)), log);
    });
    if (!passed) return 0;
    // The text must fit below the record's room, and that room is never more than the
    // record's buffer holds, whatever its capacity says.
    const int room = std::clamp(record->capacity, 0, DIAG_DATA_CAPACITY);
    // The terminating zero needs a byte too, so a text as long as the room is refused. With a room
    // of 10, a 9-character text fits and a 10-character one does not.
    if (text.size() >= static_cast<std::size_t>(room)) {
        // Text 214 reports the room that applied, after the clamp.
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(214, FormatText(L"%d", room)), log);
        return 0;
    }
    // The length excludes the terminator, matching what HandedText later reads back.
    record->length = static_cast<int>(text.size());
    // Copies size + 1 bytes, so the record's data always ends in zero.
    std::memcpy(record->data, text.c_str(), text.size() + 1);
    // The type is stored only after a successful copy, so a refused record keeps its previous
    // type.
    record->type = type;
    return 1;
}

int CSgCom25::DVXAPIVCSetFragmentStringValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                             DiagData* record) {
    static const wchar_t* const kMethod = L"DVXAPIVCSetFragmentStringValue()";
    // Only a DSP_TYPE_STRING record is accepted; any other type is refused before the text is
    // read.
    if (!RecordOfType(session, log, kMethod, record, DSP_TYPE_STRING, L"VCSetFragmentStringValue", L"DSP_TYPE_STRING")) {
        return 0;
    }
    // The text is copied into its own terminated buffer, so the runtime never reads past the
    // record's length.
    const std::unique_ptr<char[]> text = HandedText(record);
    // Returns the runtime's answer, so a value the runtime refuses fails the setter.
    return CallDorvex(session, log, VcShape(kMethod, L"VCSetFragmentStringValue", channel, Guard::None, true),
                      [&] { return VCSetFragmentStringValue(Vh(session, channel), fragment, text.get()); });
}

int CSgCom25::DVXAPIVCSetFragmentChoiceValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                             DiagData* record) {
    static const wchar_t* const kMethod = L"DVXAPIVCSetFragmentChoiceValue()";
    // Only a DSP_TYPE_CHOICE record is accepted. Its text is the wanted choice's name.
    if (!RecordOfType(session, log, kMethod, record, DSP_TYPE_CHOICE, L"DVXAPIVCSetFragmentChoiceValue",
                      L"DSP_TYPE_CHOICE")) {
        return 0;
    }
    const std::unique_ptr<char[]> wanted = HandedText(record);
    // A result of this wrapper's own, separate from any runtime answer, meaning that no choice has
    // the wanted name.
    constexpr long kNoSuchChoice = -1;
    // The final predicate picks out that result. It is logged inside the lambda before being
    // returned.
    return CallDorvex(
        session, log, VcShape(kMethod, L"DVXAPIVCSetFragmentChoiceValue", channel, Guard::CatchAndPass, true),
        [&]() -> long {
            const DorvexHandle vh = Vh(session, channel);
            // The choice count is read first, and every index below it is tried in turn.
            const auto count = static_cast<std::uint32_t>(VCGetFragmentNumberOfChoices(vh, fragment));
            for (std::uint32_t k = 0; k < count; ++k) {
                const char* name = VCGetFragmentChoiceName(vh, fragment, static_cast<std::int32_t>(k));
                // Names are compared exactly, with case, by strcmp. Null names are skipped, and
                // the first match's index is the one set.
                if (name != nullptr && std::strcmp(name, wanted.get()) == 0) {
                    // The runtime's answer for the matching index is returned as the call's
                    // result.
                    return VCSetFragmentChoiceValueByIndex(vh, fragment, static_cast<std::int32_t>(k));
                }
            }
            // No name matched. Text 270 names the wanted text, and the result above tells the
            // check that the failure is already logged.
            session->TraceLog(1, session->m_sClassName, kMethod, ResText(270, FromAnsi(wanted.get())), log);
            return kNoSuchChoice;
        },
        [](long r) { return r == kNoSuchChoice; });
}
