// Wrappers of the runtime's teardown, further resources, ECU resources, channels and
// the ECU variant of a channel.
#include "dorvex/Channels.h"
#include "dorvex/Lifecycle.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

// ---- Teardown and further resources -------------------------------------------------

int CSgCom25::DVXAPIDorvexDestruct(CSgCom25* session, CStdioFile* log) {
    // Tears down the runtime itself. Like every wrapper here, it runs through CallDorvex with the
    // method and runtime names used in its reports.
    const WrapperShape shape{L"DVXAPIDorvexDestruct()", L"DorvexDestruct", CheckKind::ErrorState};
    return CallDorvex(session, log, shape, [] { DorvexDestruct(); });
}

// The communication layer's teardown, a separate call from DorvexDestruct.
int CSgCom25::DVXAPIDorvexComDestruct(CSgCom25* session, CStdioFile* log) {
    const WrapperShape shape{L"DVXAPIDorvexComDestruct()", L"DorvexComDestruct", CheckKind::ErrorState};
    return CallDorvex(session, log, shape, [] { DorvexComDestruct(); });
}

int CSgCom25::DVXAPICMGetMoreDorvexResources(CSgCom25* session, CStdioFile* log) {
    const WrapperShape shape{L"DVXAPICMGetMoreDorvexResources()", L"CMGetMoreDorvexResources", CheckKind::ErrorState};
    // Both resource loaders take the global error handle. LoadMoreResources calls them only once a
    // card handle is held.
    return CallDorvex(session, log, shape, [] { CMGetMoreDorvexResources(GlobalErrorHandle()); });
}

int CSgCom25::DVXAPICMGetMoreDorvexTLResources(CSgCom25* session, CStdioFile* log) {
    const WrapperShape shape{L"DVXAPICMGetMoreDorvexTLResources()", L"CMGetMoreDorvexTLResources",
                             CheckKind::ErrorState};
    return CallDorvex(session, log, shape, [] { CMGetMoreDorvexTLResources(GlobalErrorHandle()); });
}

// ---- ECU resources ------------------------------------------------------------------

int CSgCom25::DVXAPICMLockResources(CSgCom25* session, CStdioFile* log) {
    const WrapperShape shape{L"DVXAPICMLockResources()", L"CMLockResources", CheckKind::ErrorState};
    // Locking passes the global error handle, while unlocking takes no argument.
    return CallDorvex(session, log, shape, [] { CMLockResources(GlobalErrorHandle()); });
}

int CSgCom25::DVXAPICMUnlockResources(CSgCom25* session, CStdioFile* log) {
    const WrapperShape shape{L"DVXAPICMUnlockResources()", L"CMUnlockResources", CheckKind::ErrorState};
    return CallDorvex(session, log, shape, [] { CMUnlockResources(); });
}

int CSgCom25::DVXAPICMGetNumberOfAvailableEcuResources(CSgCom25* session, CStdioFile* log, CString name,
                                                       WORD* count) {
    const WrapperShape shape{L"DVXAPICMGetNumberOfAvailableEcuResources()", L"CMGetNumberOfAvailableEcuResources",
                             CheckKind::ErrorState};
    // The narrow copy lives outside the lambda, so its c_str stays valid for the whole runtime
    // call.
    const std::string narrow = Narrow(name);
    return CallDorvex(session, log, shape,
                      [&] { *count = CMGetNumberOfAvailableEcuResources(narrow.c_str(), GlobalErrorHandle()); });
}

int CSgCom25::DVXAPICMGetAvailableEcuResource(CSgCom25* session, CStdioFile* log, CString name, int index,
                                              std::uint32_t* resource) {
    const WrapperShape shape{L"DVXAPICMGetAvailableEcuResource()", L"CMGetAvailableEcuResource",
                             CheckKind::ErrorState};
    const std::string narrow = Narrow(name);
    // The index selects one of the resources counted for the same name by
    // DVXAPICMGetNumberOfAvailableEcuResources. The resource handle written out is what
    // RMGetResourceNumber, RMGetResourceCode and DVXAPICMOpenChannel take.
    return CallDorvex(session, log, shape,
                      [&] { *resource = CMGetAvailableEcuResource(narrow.c_str(), index, GlobalErrorHandle()); });
}

int CSgCom25::DVXAPIRMGetResourceNumber(CSgCom25* session, CStdioFile* log, std::uint32_t resource, WORD* number) {
    const WrapperShape shape{L"DVXAPIRMGetResourceNumber()", L"RMGetResourceNumber", CheckKind::ErrorState};
    // Number and code are two separate reads of the same resource handle.
    return CallDorvex(session, log, shape, [&] { *number = RMGetResourceNumber(resource); });
}

int CSgCom25::DVXAPIRMGetResourceCode(CSgCom25* session, CStdioFile* log, std::uint32_t resource, int* code) {
    const WrapperShape shape{L"DVXAPIRMGetResourceCode()", L"RMGetResourceCode", CheckKind::ErrorState};
    return CallDorvex(session, log, shape, [&] { *code = RMGetResourceCode(resource); });
}

// ---- ECU channel --------------------------------------------------------------------

int CSgCom25::DVXAPICMOpenChannel(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t resource,
                                  CString name) {
    // An out-of-range channel returns 0 before any report or runtime call, so m_hChannel is never
    // indexed with it.
    if (!IsChannelIndex(channel)) return 0;
    const WrapperShape shape{L"DVXAPICMOpenChannel()", L"CMOpenChannel", CheckKind::Handle, Guard::Catch, channel};
    const std::string narrow = Narrow(name);
    // The handle is kept before any check, also when it is 0.
    return CallDorvex(session, log, shape, [&] {
        // The handle goes into the session's slot for the channel and is also the lambda's result.
        session->m_hChannel[channel] = CMOpenChannel(narrow.c_str(), resource, 0, 10000, 0, GlobalErrorHandle());
        return session->m_hChannel[channel];
    });
}

int CSgCom25::DVXAPICMInitChannel(CSgCom25* session, CStdioFile* log, int channel) {
    const WrapperShape shape{L"DVXAPICMInitChannel()", L"CMInitChannel", CheckKind::Status, Guard::Catch, channel, true};
    // The status returned by CMInitChannel is handed back to CallDorvex. The handle is looked up
    // through ChannelHandleAt.
    return CallDorvex(session, log, shape, [&] { return CMInitChannel(session->ChannelHandleAt(channel)); });
}

int CSgCom25::DVXAPICMExitChannel(CSgCom25* session, CStdioFile* log, int channel) {
    const WrapperShape shape{L"DVXAPICMExitChannel()", L"CMExitChannel", CheckKind::Status, Guard::None, channel};
    // CallDorvexOnChannel hands the lambda the channel's handle, so no slot lookup is written
    // here.
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) { CMExitChannel(handle); });
}

int CSgCom25::DVXAPICMCloseChannel(CSgCom25* session, CStdioFile* log, int channel) {
    const WrapperShape shape{L"DVXAPICMCloseChannel()", L"CMCloseChannel", CheckKind::ErrorState, Guard::Catch, channel};
    const int result = CallDorvex(session, log, shape, [&] { CMCloseChannel(session->ChannelHandleAt(channel)); });
    // A failed close keeps the handle, so that the close can be tried again.
    if (result && IsChannelIndex(channel)) session->m_hChannel[channel] = 0;
    return result;
}

int CSgCom25::DVXAPICCGetComParameter(CSgCom25* session, CStdioFile* log, int channel, CString name, int* value) {
    const WrapperShape shape{L"DVXAPICCGetComParameter()", L"CCGetComParameter", CheckKind::Status, Guard::None,
                             channel, true};
    const std::string narrow = Narrow(name);
    // The runtime writes the parameter straight into the caller's int.
    return CallDorvex(session, log, shape,
                      [&] { return CCGetComParameter(session->ChannelHandleAt(channel), narrow.c_str(), value, 1); });
}

int CSgCom25::DVXAPICCSetComParameter(CSgCom25* session, CStdioFile* log, int channel, CString name, int value,
                                      int kind) {
    const WrapperShape shape{L"DVXAPICCSetComParameter()", L"CCSetComParameter", CheckKind::Status, Guard::None,
                             channel, true};
    const std::string narrow = Narrow(name);
    // The int is copied into a fixed-width std::int32_t whose address the runtime reads as the
    // setting.
    const std::int32_t setting = value;
    return CallDorvex(session, log, shape, [&] {
        return CCSetComParameter(session->ChannelHandleAt(channel), narrow.c_str(), &setting, 1, kind);
    });
}

int CSgCom25::DVXAPICHBusInfo(CSgCom25* session, CStdioFile* log, int channel, int* connector, int* gateway,
                              int* member) {
    const WrapperShape shape{L"DVXAPICHBusInfo()", L"CHBusInfo", CheckKind::Status, Guard::None, channel};
    // The runtime writes all three outputs. DoMonitoring compares the connector with 1 and 4 to
    // choose the K-line or the CAN monitor.
    return CallDorvex(session, log, shape,
                      [&] { CHBusInfo(session->ChannelHandleAt(channel), connector, gateway, member); });
}

int CSgCom25::DVXAPICHECUHandle(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t* ecuHandle) {
    const WrapperShape shape{L"DVXAPICHECUHandle()", L"CHECUHandle", CheckKind::Status, Guard::None, channel};
    // The ECU handle of the channel, written through the caller's pointer.
    return CallDorvexOnChannel(session, log, shape,
                               [&](DorvexHandle handle) { *ecuHandle = CHECUHandle(handle); });
}

// ---- ECU variant of a channel -------------------------------------------------------

int CSgCom25::DVXAPICMGetVariantName(CSgCom25* session, CStdioFile* log, int channel, CString* name) {
    const WrapperShape shape{L"DVXAPICMGetVariantName()", L"CMGetVariantName", CheckKind::Status, Guard::Catch, channel};
    // The channel's current variant name, widened from the runtime's narrow text.
    return CallDorvexOnChannel(session, log, shape,
                               [&](DorvexHandle handle) { *name = FromAnsi(CMGetVariantName(handle)); });
}

int CSgCom25::DVXAPICMGetVariantPartNumber(CSgCom25* session, CStdioFile* log, int channel, int* result,
                                           CString* partNumber, CString* zgs) {
    const WrapperShape shape{L"DVXAPICMGetVariantPartNumber()", L"CMGetVariantPartNumber", CheckKind::Status,
                             Guard::Catch, channel};
    return CallDorvex(session, log, shape, [&] {
        const char* text = nullptr;
        std::int32_t number = 0;
        const std::int16_t found = CMGetVariantPartNumber(session->ChannelHandleAt(channel), &text, &number);
        *result = found;
        // A found value of 0 leaves both strings as the caller passed them, so only *result tells
        // whether they were set. For example, text "123" and number 7 give part number "A123" and
        // zgs "007".
        if (found != 0) {
            *partNumber = FormatText(L"A%s", FromAnsi(text).GetString());
            *zgs = FormatText(L"%03d", number);
        }
    });
}

int CSgCom25::DVXAPICMSelectVariant(CSgCom25* session, CStdioFile* log, int channel, CString variant) {
    const WrapperShape shape{L"DVXAPICMSelectVariant()", L"CMSelectVariant", CheckKind::Status, Guard::None, channel,
                             true};
    const std::string narrow = Narrow(variant);
    // The variant name is narrowed before the call, and its status is returned to CallDorvex.
    return CallDorvex(session, log, shape,
                      [&] { return CMSelectVariant(session->ChannelHandleAt(channel), narrow.c_str()); });
}

int CSgCom25::CheckVariant(CSgCom25* session, CStdioFile* log, DorvexList* list, CString variant) {
    static const wchar_t* const kMethod = L"CheckVariant()";
    // Channel 0 only labels the shape; the check runs on the list given, not on a channel handle.
    const WrapperShape shape{kMethod, L"forall", CheckKind::Plain, Guard::Catch, 0, true};
    return CallDorvex(session, log, shape, [&] {
        // The node that closes the list carries nothing and is not visited; a missing
        // list is an empty one.
        for (DorvexListNode* node = list ? list->first : nullptr; node != nullptr && node->next != nullptr;
             node = node->next) {
            const auto* entry = reinterpret_cast<const DorvexVariantNode*>(node);
            // Names compare exactly, case included. The first match ends the walk with 1 and a
            // trace naming the variant.
            if (FromAnsi(entry->name) == variant) {
                session->TraceLog(1, session->m_sClassName, kMethod, ResText(228, variant), log);
                return 1;
            }
        }
        // Reached with an empty or missing list too: the error state is reported under the name
        // "forall" and the check fails.
        session->ReportErrorState(log, kMethod, L"forall");
        return 0;
    });
}
