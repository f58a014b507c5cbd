// Wrappers of the runtime's error state. The error readers call them; they report
// nothing themselves and catch nothing.
#include "dorvex/Errors.h"
#include "runtime/ErrorState.h"
#include "runtime/SgCom25.h"

// Reads the flag through the address GlobalErrorHandle gives. That variable is one per thread, so
// it shows only the calling thread's error. Returns 1.
int CSgCom25::DVXAPIDorvexIsErrorSet(CSgCom25* /*session*/, CStdioFile* /*log*/, int* isSet) {
    *isSet = DorvexIsErrorSet(GlobalErrorHandle());
    return 1;
}

int CSgCom25::DVXAPIDorvexErrorNumber(CSgCom25* /*session*/, CStdioFile* /*log*/, const std::uint32_t* source,
                                      WORD* number) {
    *number = DorvexErrorNumber(source);
    return 1;
}

// The pointer is passed out exactly as the runtime returns it. The wrapper keeps no copy and frees
// nothing; DVXAPIDorvexFree is the wrapper that passes memory back.
int CSgCom25::DVXAPIDorvexErrorTextAlloc(CSgCom25* /*session*/, CStdioFile* /*log*/, const std::uint32_t* source,
                                         char** text) {
    *text = DorvexErrorTextAlloc(source);
    return 1;
}

int CSgCom25::DVXAPIDorvexFree(CSgCom25* /*session*/, CStdioFile* /*log*/, void* memory) {
    DorvexFree(memory);
    return 1;
}

int CSgCom25::DVXAPIDorvexResetError(CSgCom25* /*session*/, const std::uint32_t* source, CStdioFile* /*log*/) {
    DorvexResetError(source);
    return 1;
}

// A channel that the session maps to handle 0 gives 0 and leaves *isSet untouched, so the caller's
// preset value stands.
int CSgCom25::DVXAPICHIsErrorSet(CSgCom25* session, CStdioFile* /*log*/, int channel, int* isSet) {
    const DorvexHandle handle = session->ChannelHandleAt(channel);
    if (handle == 0) return 0;
    *isSet = CHIsErrorSet(handle);
    return 1;
}

// Writes the shared current-error variable, which is to be written only under DorvexErrorLock.
// This wrapper does not take that lock itself.
int CSgCom25::DVXAPICHErrorHandle(CSgCom25* session, CStdioFile* /*log*/, int channel) {
    const DorvexHandle handle = session->ChannelHandleAt(channel);
    if (handle == 0) return 0;
    *CurrentErrorHandle() = CHErrorHandle(handle);
    return 1;
}

int CSgCom25::DVXAPICHResetError(CSgCom25* session, CStdioFile* /*log*/, int channel) {
    const DorvexHandle handle = session->ChannelHandleAt(channel);
    if (handle == 0) return 0;
    CHResetError(handle);
    return 1;
}

// Unlike the channel wrappers, isSet comes before channel here. The varcoding handle goes to the
// runtime as the session returns it.
int CSgCom25::DVXAPIVCIsErrorSet(CSgCom25* session, CStdioFile* /*log*/, int* isSet, int channel) {
    *isSet = VCIsErrorSet(session->VarcodingHandleAt(channel));
    return 1;
}

int CSgCom25::DVXAPIVCErrorHandle(CSgCom25* session, CStdioFile* /*log*/, int channel) {
    *CurrentErrorHandle() = VCErrorHandle(session->VarcodingHandleAt(channel));
    return 1;
}
