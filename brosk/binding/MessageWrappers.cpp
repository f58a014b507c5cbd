// Wrappers of the collection messages of a raw diagnostic request, of bus monitoring,
// and of the ECU's fault memory and identification block.
#include "dorvex/Channels.h"
#include "dorvex/Monitoring.h"
#include "dorvex/Services.h"
#include "brosk/binding/EcuGate.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"

// ---- Collection messages ------------------------------------------------------------

int CSgCom25::DVXAPIFillRequest(CSgCom25* /*session*/, CStdioFile* /*log*/, RuntimeRequest* request, WORD length,
                                BYTE mode, const BYTE* data) {
    // Every field but the unused byte, which stays as the caller's memory holds it.
    request->length = length;
    // Both length fields get the same caller-given length, so a caller cannot set them apart
    // through this wrapper.
    request->length2 = length;
    request->reserved0 = 0;
    // The kind is the same for every request filled here, whatever mode the caller passes.
    request->kind = 0x44;
    request->mode = mode;
    request->reserved1 = 0;
    request->reserved2 = 0;
    // Only the pointer is stored and the bytes are not copied, so the caller's data must stay
    // alive for as long as the request is used.
    request->data = data;
    // Always returns 1, because no step here can fail.
    return 1;
}

int CSgCom25::DVXAPICCCachedSendCollectionMessage(CSgCom25* session, CStdioFile* log, int channel,
                                                  RuntimeRequest* request, int option) {
    const WrapperShape shape{L"DVXAPICCCachedSendCollectionMessage()", L"CCCachedSendCollectionMessage",
                             CheckKind::Status, Guard::None, channel, true};
    // The gate is asked before the runtime call, so a refused request returns 0 and never reaches
    // the runtime.
    if (!EcuRequestMayLeave(session, log, shape.method)) return 0;
    // The shape's last field is set, and the lambda returns the runtime's value; the collect
    // wrappers below have lambdas that return nothing.
    return CallDorvex(session, log, shape, [&] {
        return CCCachedSendCollectionMessage(session->ChannelHandleAt(channel), request, option);
    });
}

int CSgCom25::DVXAPICCCollectMessageStart(CSgCom25* session, CStdioFile* log, int channel) {
    const WrapperShape shape{L"DVXAPICCCollectMessageStart()", L"CCCollectMessageStart", CheckKind::Status,
                             Guard::None, channel};
    // The runtime call gets its handle from CallDorvexOnChannel instead of reading ChannelHandleAt
    // itself.
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) { CCCollectMessageStart(handle); });
}

int CSgCom25::DVXAPICCCollectMessage(CSgCom25* session, CStdioFile* log, int channel, RuntimeMessage* message,
                                     int* flag) {
    const WrapperShape shape{L"DVXAPICCCollectMessage()", L"CCCollectMessage", CheckKind::Status, Guard::None, channel};
    // The runtime's value is handed out through flag and not returned, so the int result and the
    // flag answer different questions.
    return CallDorvex(session, log, shape,
                      [&] { *flag = CCCollectMessage(session->ChannelHandleAt(channel), message); });
}

int CSgCom25::DVXAPICCCollectMessageEnd(CSgCom25* session, CStdioFile* log, int channel) {
    const WrapperShape shape{L"DVXAPICCCollectMessageEnd()", L"CCCollectMessageEnd", CheckKind::Status, Guard::None,
                             channel};
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) { CCCollectMessageEnd(handle); });
}

// ---- Bus monitoring: the channel index selects the channel only when monitoring opens --

int CSgCom25::DVXAPIMONOpenMonitoring(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t* monitor) {
    const WrapperShape shape{L"DVXAPIMONOpenMonitoring()", L"MONOpenMonitoring", CheckKind::Status, Guard::None,
                             channel};
    // The monitor handle written here is what the other monitoring wrappers take; the channel they
    // are given only fills their shape.
    return CallDorvex(session, log, shape, [&] {
        *monitor = MONOpenMonitoring(session->ChannelHandleAt(channel), GlobalErrorHandle());
    });
}

int CSgCom25::DVXAPIMONGetCANMonitoringData(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t monitor,
                                            DorvexCanFrame** frames) {
    const WrapperShape shape{L"DVXAPIMONGetCANMonitoringData()", L"MONGetCANMonitoringData", CheckKind::Status,
                             Guard::None, channel};
    // The runtime fills *frames; the same pointer is handed back through
    // DVXAPIMONFreeCANMonitoringData.
    return CallDorvex(session, log, shape, [&] { MONGetCANMonitoringData(monitor, frames, GlobalErrorHandle()); });
}

int CSgCom25::DVXAPIMONFreeCANMonitoringData(CSgCom25* session, CStdioFile* log, int channel,
                                             DorvexCanFrame* frames) {
    const WrapperShape shape{L"DVXAPIMONFreeCANMonitoringData()", L"MONFreeCANMonitoringData", CheckKind::Status,
                             Guard::None, channel};
    return CallDorvex(session, log, shape, [&] { MONFreeCANMonitoringData(frames); });
}

int CSgCom25::DVXAPIMONCloseMonitoring(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t monitor) {
    const WrapperShape shape{L"DVXAPIMONCloseMonitoring()", L"MONCloseMonitoring", CheckKind::Status, Guard::None,
                             channel};
    return CallDorvex(session, log, shape, [&] { MONCloseMonitoring(monitor); });
}

int CSgCom25::DVXAPIMONLowLevelReadKLineMonitoring(CSgCom25* session, CStdioFile* log, int channel,
                                                   std::uint32_t monitor, DorvexKLineEvent** buffer, int size,
                                                   WORD* count) {
    const WrapperShape shape{L"DVXAPIMONLowLevelReadKLineMonitoring()", L"MONLowLevelReadKLineMonitoring",
                             CheckKind::Status, Guard::None, channel};
    // Passes the array that *buffer points to, together with size; the count the runtime returns
    // goes to *count.
    return CallDorvex(session, log, shape, [&] { *count = MONLowLevelReadKLineMonitoring(monitor, *buffer, size); });
}

// ---- Fault memory and identification block --------------------------------------------

int CSgCom25::DVXAPIDMClearErrors(CSgCom25* session, CStdioFile* log, int channel) {
    const WrapperShape shape{L"DVXAPIDMClearErrors()", L"DMClearErrors", CheckKind::Status, Guard::None, channel, true};
    // Clearing the fault memory is also a request to the ECU, so it is gated first like the cached
    // send, and its shape also asks for the lambda's return value.
    if (!EcuRequestMayLeave(session, log, shape.method)) return 0;
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) { return DMClearErrors(handle); });
}

int CSgCom25::DVXAPIDMReadECUIDBlock(CSgCom25* session, CStdioFile* log, int channel,
                                     const DorvexECUIDBlock** block) {
    const WrapperShape shape{L"DVXAPIDMReadECUIDBlock()", L"DMReadECUIDBlock", CheckKind::Status, Guard::None, channel};
    // *block receives the runtime's block; ReadIdBlock hands it back through
    // DVXAPIDMFreeECUIDBlock both when the read fails with a block and after the fields are read.
    return CallDorvexOnChannel(session, log, shape,
                               [&](DorvexHandle handle) { *block = DMReadECUIDBlock(handle); });
}

int CSgCom25::DVXAPIDMFreeECUIDBlock(CSgCom25* session, CStdioFile* log, int channel,
                                     const DorvexECUIDBlock** block) {
    const WrapperShape shape{L"DVXAPIDMFreeECUIDBlock()", L"DMFreeECUIDBlock", CheckKind::Status, Guard::None, channel};
    // Frees the block that *block points to; the caller's pointer is not reset here, so it must
    // not be read after this call.
    return CallDorvex(session, log, shape, [&] { DMFreeECUIDBlock(*block); });
}
