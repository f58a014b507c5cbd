// Wrappers of the loaded description files (the CCF list and an opened CCF file) and of
// what the runtime knows of the ECU description that a channel uses.
#include <cstring>

#include "dorvex/Description.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// Every error-state wrapper checks only the global runtime error on channel 0 and needs no nonzero
// result. The guard defaults to None, so the runtime's fatal error reaches the caller unless
// Guard::Catch is passed.
WrapperShape ErrorStateShape(const wchar_t* method, const wchar_t* runtimeName, Guard guard = Guard::None) {
    return WrapperShape{method, runtimeName, CheckKind::ErrorState, guard};
}

// One text of an opened CCF file, taken over as a copy.
template <typename Read>
int ReadCcfText(CSgCom25* session, CStdioFile* log, const wchar_t* method, const wchar_t* runtimeName,
                CString* text, Read&& read) {
    // Guard::Catch turns the runtime's fatal error, or any other exception, into a report and 0.
    // The copy into *text happens inside the locked call, before the error is read, so a call
    // judged failed may already have written *text.
    return CallDorvex(session, log, ErrorStateShape(method, runtimeName, Guard::Catch),
                      [&] { *text = FromAnsi(read()); });
}

// A description text of the runtime into the caller's buffer of SG_DESCRIPTION_TEXT_BYTES;
// no text, or one that does not fit, fails the call.
template <typename Read>
int CopyDescriptionText(CSgCom25* session, CStdioFile* log, const wchar_t* method, const wchar_t* runtimeName,
                        int channel, char* buffer, Read&& read) {
    // Set under the error lock to whatever read() gives, including null when the runtime has no
    // text.
    const char* text = nullptr;
    // A Status check on the caller's channel with needsResult set. The lambda below turns the
    // pointer into true or false, so a null text counts as a failed call.
    const WrapperShape shape{method, runtimeName, CheckKind::Status, Guard::None, channel, true};
    if (!CallDorvex(session, log, shape, [&] {
            text = read();
            return text != nullptr;
        })) {
        return 0;
    }
    // strnlen never reads past SG_DESCRIPTION_TEXT_BYTES bytes. With a limit of 4, "abc" gives 3
    // and is copied. "abcd", or a block with no zero in range, gives 4 and is refused, because its
    // terminator would not fit.
    const std::size_t length = strnlen(text, SG_DESCRIPTION_TEXT_BYTES);
    if (length >= static_cast<std::size_t>(SG_DESCRIPTION_TEXT_BYTES)) {
        // The caller's buffer is left untouched, and the refusal's result is what the caller gets.
        return session->RefuseOversizedAnswer(log, method, SG_DESCRIPTION_TEXT_BYTES);
    }
    // length + 1 also copies the terminating zero, so at most SG_DESCRIPTION_TEXT_BYTES bytes are
    // written.
    std::memcpy(buffer, text, length + 1);
    return 1;
}

}  // namespace

// ---- The file lists ----------------------------------------------------------------------

int CSgCom25::DVXAPIVCRemoveCCF_Files(CSgCom25* session, CStdioFile* log, CString file) {
    // The narrowed path is kept in a local so that its c_str() stays valid for the whole runtime
    // call inside the lambda.
    const std::string narrow = NarrowPath(file);
    return CallDorvex(session, log, ErrorStateShape(L"DVXAPIVCRemoveCCF_Files()", L"VCRemoveCCF_Files"),
                      [&] { VCRemoveCCF_Files(narrow.c_str(), 0, GlobalErrorHandle()); });
}

// Same pattern as the CCF removal, with no guard, so the runtime's fatal error passes to the
// caller.
int CSgCom25::DVXAPIDIRemoveCBF_Files(CSgCom25* session, CStdioFile* log, CString file) {
    const std::string narrow = NarrowPath(file);
    return CallDorvex(session, log, ErrorStateShape(L"DVXAPIDIRemoveCBF_Files()", L"DIRemoveCBF_Files"),
                      [&] { DIRemoveCBF_Files(narrow.c_str(), 0, GlobalErrorHandle()); });
}

// The count is written before the global error is read, so on a 0 result *count may already hold
// the runtime's value. A count of 0 is a success.
int CSgCom25::DVXAPIDIGetNumberOfCCF_Files(CSgCom25* session, CStdioFile* log, int* count) {
    return CallDorvex(session, log,
                      ErrorStateShape(L"DVXAPIDIGetNumberOfCCF_Files()", L"DIGetNumberOfCCF_Files", Guard::Catch),
                      [&] { *count = DIGetNumberOfCCF_Files(); });
}

// The index reaches the runtime unchecked. OpenCCFByName passes indices from 0 up to the count
// read just before.
int CSgCom25::DVXAPIDIGetNameAndPathOfCCF_FileByIndex(CSgCom25* session, CStdioFile* log, CString* name, int index) {
    return CallDorvex(session, log,
                      ErrorStateShape(L"DVXAPIDIGetNameAndPathOfCCF_FileByIndex()",
                                      L"DIGetNameAndPathOfCCF_FileByIndex", Guard::Catch),
                      [&] { *name = FromAnsi(DIGetNameAndPathOfCCF_FileByIndex(index)); });
}

// The lambda returns nothing, so the result judged is 1. Only the global error decides, and a zero
// handle in *ccf is not by itself a failure.
int CSgCom25::DVXAPIDIOpenCCF(CSgCom25* session, CStdioFile* log, int index, std::uint32_t* ccf) {
    return CallDorvex(session, log, ErrorStateShape(L"DVXAPIDIOpenCCF()", L"DIOpenCCF"),
                      [&] { *ccf = DIOpenCCF(index, GlobalErrorHandle()); });
}

// Takes a handle that DVXAPIDIOpenCCF filled in. There is no guard, so a fatal error here reaches
// the caller.
int CSgCom25::DVXAPIDICloseCCF(CSgCom25* session, CStdioFile* log, std::uint32_t ccf) {
    return CallDorvex(session, log, ErrorStateShape(L"DVXAPIDICloseCCF()", L"DICloseCCF"), [&] { DICloseCCF(ccf); });
}

// ---- Information of an opened CCF file ---------------------------------------------------

int CSgCom25::DVXAPIDIGetCCFName(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text) {
    // These CCF readers differ only in the runtime getter and in their names. All of them share
    // ReadCcfText's guarded error-state check.
    return ReadCcfText(session, log, L"DVXAPIDIGetCCFName()", L"DIGetCCFName", text,
                       [&] { return DIGetCCFName(ccf, 0); });
}

int CSgCom25::DVXAPIDIGetCCFTrafoArguments(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text) {
    return ReadCcfText(session, log, L"DVXAPIDIGetCCFTrafoArguments()", L"DIGetCCFTrafoArguments", text,
                       [&] { return DIGetCCFTrafoArguments(ccf); });
}

int CSgCom25::DVXAPIDIGetCCFDescription(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text) {
    return ReadCcfText(session, log, L"DVXAPIDIGetCCFDescription()", L"DIGetCCFDescription", text,
                       [&] { return DIGetCCFDescription(ccf, 0); });
}

int CSgCom25::DVXAPIDIGetCCFVarCodeAuthor(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text) {
    return ReadCcfText(session, log, L"DVXAPIDIGetCCFVarCodeAuthor()", L"DIGetCCFVarCodeAuthor", text,
                       [&] { return DIGetCCFVarCodeAuthor(ccf); });
}

int CSgCom25::DVXAPIDIGetCCFVarCodeDate(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text) {
    return ReadCcfText(session, log, L"DVXAPIDIGetCCFVarCodeDate()", L"DIGetCCFVarCodeDate", text,
                       [&] { return DIGetCCFVarCodeDate(ccf); });
}

int CSgCom25::DVXAPIDIGetCCFVarCodeVersion(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text) {
    return ReadCcfText(session, log, L"DVXAPIDIGetCCFVarCodeVersion()", L"DIGetCCFVarCodeVersion", text,
                       [&] { return DIGetCCFVarCodeVersion(ccf); });
}

int CSgCom25::DVXAPIDIGetCCFTrafoVersionString(CSgCom25* session, CStdioFile* log, std::uint32_t ccf,
                                               CString* text) {
    return ReadCcfText(session, log, L"DVXAPIDIGetCCFTrafoVersionString()", L"DIGetCCFTrafoVersionString", text,
                       [&] { return DIGetCCFTrafoVersionString(ccf); });
}

int CSgCom25::DVXAPIDIGetCCFVersionString(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text) {
    return ReadCcfText(session, log, L"DVXAPIDIGetCCFVersionString()", L"DIGetCCFVersionString", text,
                       [&] { return DIGetCCFVersionString(ccf); });
}

// ---- The ECU description of a channel; the channel index serves the check only -------------

int CSgCom25::DVXAPIDIECUGetFileName(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle,
                                     char* buffer) {
    // buffer must hold SG_DESCRIPTION_TEXT_BYTES bytes. The ECU is named by ecuHandle, and the
    // channel only selects where the status is checked.
    return CopyDescriptionText(session, log, L"DVXAPIDIECUGetFileName()", L"DIECUGetFileName", channel, buffer,
                               [&] { return DIECUGetFileName(ecuHandle); });
}

// Same copy and size limit as the file name above.
int CSgCom25::DVXAPIDIGetCBFVersionString(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle,
                                          char* buffer) {
    return CopyDescriptionText(session, log, L"DVXAPIDIGetCBFVersionString()", L"DIGetCBFVersionString", channel,
                               buffer, [&] { return DIGetCBFVersionString(ecuHandle); });
}

int CSgCom25::DVXAPIDIGetECUDescriptionDataVersion(CSgCom25* session, CStdioFile* log, int channel,
                                                   std::uint32_t ecuHandle, int* version) {
    // A Status check without needsResult, and the lambda returns nothing, so a version of 0 is no
    // failure by itself.
    const WrapperShape shape{L"DVXAPIDIGetECUDescriptionDataVersion()", L"DIGetECUDescriptionDataVersion",
                             CheckKind::Status, Guard::None, channel};
    return CallDorvex(session, log, shape, [&] { *version = DIGetECUDescriptionDataVersion(ecuHandle); });
}

int CSgCom25::DVXAPIDIGetGPDVersionString(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle,
                                          const char** text) {
    const WrapperShape shape{L"DVXAPIDIGetGPDVersionString()", L"DIGetGPDVersionString", CheckKind::Status,
                             Guard::None, channel};
    // Only the runtime's pointer is stored, with no characters copied, unlike the two buffer
    // wrappers above. A null pointer is not a failure here.
    return CallDorvex(session, log, shape, [&] { *text = DIGetGPDVersionString(ecuHandle); });
}

int CSgCom25::DVXAPIDIGetProtocolName(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle,
                                      const char** text) {
    const WrapperShape shape{L"DVXAPIDIGetProtocolName()", L"DIGetProtocolName", CheckKind::Status, Guard::None,
                             channel};
    return CallDorvex(session, log, shape, [&] { *text = DIGetProtocolName(ecuHandle); });
}

int CSgCom25::DVXAPIDIGetECULongName(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle,
                                     CString* name) {
    // Unlike its sibling wrappers this one uses Guard::Catch, so an exception thrown in the getter
    // or in FromAnsi gives a report and 0.
    const WrapperShape shape{L"DVXAPIDIGetECULongName()", L"DIGetECULongName", CheckKind::Status, Guard::Catch,
                             channel};
    return CallDorvex(session, log, shape, [&] { *name = FromAnsi(DIGetECULongName(ecuHandle, 0)); });
}
