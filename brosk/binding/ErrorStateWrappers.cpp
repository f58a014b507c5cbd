// Wrappers of the runtime's error state. The error readers call them; they test and
// report nothing themselves, and catch nothing.
#include "dorvex/Errors.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"

namespace {

// With CheckKind::Plain, JudgeWrapperCall reads no error state; any other kind would call the
// error readers, and those call these wrappers.
WrapperShape PlainShape(const wchar_t* method, const wchar_t* runtimeName, int channel = 0) {
    return WrapperShape{method, runtimeName, CheckKind::Plain, Guard::None, channel};
}

}  // namespace

int CSgCom25::DVXAPIDorvexIsErrorSet(CSgCom25* session, CStdioFile* log, int* isSet) {
    // Always asks the calling thread's global error handle, never a channel's.
    return CallDorvex(session, log, PlainShape(L"DVXAPIDorvexIsErrorSet()", L"DorvexIsErrorSet"),
                      [&] { *isSet = DorvexIsErrorSet(GlobalErrorHandle()); });
}

int CSgCom25::DVXAPIDorvexErrorNumber(CSgCom25* session, CStdioFile* log, const std::uint32_t* source,
                                      WORD* number) {
    // source is the global or the current handle, whichever the error reader passed.
    return CallDorvex(session, log, PlainShape(L"DVXAPIDorvexErrorNumber()", L"DorvexErrorNumber"),
                      [&] { *number = DorvexErrorNumber(source); });
}

int CSgCom25::DVXAPIDorvexErrorTextAlloc(CSgCom25* session, CStdioFile* log, const std::uint32_t* source,
                                         char** text) {
    // The runtime allocates the text; the reader hands it back through DVXAPIDorvexFree once it
    // has copied it.
    return CallDorvex(session, log, PlainShape(L"DVXAPIDorvexErrorTextAlloc()", L"DorvexErrorTextAlloc"),
                      [&] { *text = DorvexErrorTextAlloc(source); });
}

int CSgCom25::DVXAPIDorvexFree(CSgCom25* session, CStdioFile* log, void* memory) {
    return CallDorvex(session, log, PlainShape(L"DVXAPIDorvexFree()", L"DorvexFree"), [&] { DorvexFree(memory); });
}

int CSgCom25::DVXAPIDorvexResetError(CSgCom25* session, const std::uint32_t* source, CStdioFile* log) {
    return CallDorvex(session, log, PlainShape(L"DVXAPIDorvexResetError()", L"DorvexResetError"),
                      [&] { DorvexResetError(source); });
}

int CSgCom25::DVXAPICHIsErrorSet(CSgCom25* session, CStdioFile* log, int channel, int* isSet) {
    return CallDorvexOnChannel(session, log, PlainShape(L"DVXAPICHIsErrorSet()", L"CHIsErrorSet", channel),
                               [&](DorvexHandle handle) { *isSet = CHIsErrorSet(handle); });
}

int CSgCom25::DVXAPICHErrorHandle(CSgCom25* session, CStdioFile* log, int channel) {
    // Leaves the channel's error handle in the thread's current handle, where the number and text
    // calls of the same reading find it.
    return CallDorvexOnChannel(session, log, PlainShape(L"DVXAPICHErrorHandle()", L"CHErrorHandle", channel),
                               [&](DorvexHandle handle) { *CurrentErrorHandle() = CHErrorHandle(handle); });
}

int CSgCom25::DVXAPICHResetError(CSgCom25* session, CStdioFile* log, int channel) {
    // Resets through the channel handle, not through the current error handle.
    return CallDorvexOnChannel(session, log, PlainShape(L"DVXAPICHResetError()", L"CHResetError", channel),
                               [&](DorvexHandle handle) { CHResetError(handle); });
}

int CSgCom25::DVXAPIVCIsErrorSet(CSgCom25* session, CStdioFile* log, int* isSet, int channel) {
    // The varcoding handle for the channel is looked up inside the call, and no channel handle is
    // used.
    return CallDorvex(session, log, PlainShape(L"DVXAPIVCIsErrorSet()", L"VCIsErrorSet", channel),
                      [&] { *isSet = VCIsErrorSet(session->VarcodingHandleAt(channel)); });
}

int CSgCom25::DVXAPIVCErrorHandle(CSgCom25* session, CStdioFile* log, int channel) {
    // Like the channel version, it fills the thread's current handle; GetVCError then resets this
    // error through DVXAPIDorvexResetError on that handle.
    return CallDorvex(session, log, PlainShape(L"DVXAPIVCErrorHandle()", L"VCErrorHandle", channel),
                      [&] { *CurrentErrorHandle() = VCErrorHandle(session->VarcodingHandleAt(channel)); });
}
