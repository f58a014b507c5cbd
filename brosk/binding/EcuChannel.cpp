// The ECU channel of a session: opening it on the resource of the ECU's diagnostic pin
// and driver type with its communication parameters, closing it, its communication
// parameters and the ECU variant it works with.
#include <chrono>
#include <thread>

#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/SessionTrace.h"
#include "brosk/binding/RuntimeText.h"
#include "win32/Clock.h"

namespace {

// The parameter that selects how the channel is initialised.
constexpr const wchar_t* kInitTypeParameter = L"CP_INITTYPE";
constexpr int kComParameterKind = 3;
// How long a close waits for a running bus monitor to see the stop flag.
constexpr std::chrono::seconds kMonitorStopWait{10};

bool IsSwitchableInitType(int initType) { return initType == 1 || initType == 2; }


// Waits while the session's bus monitor runs, handling the caller's window messages so that
// a frame the monitor sends to one of them can be delivered; a monitor that does not end
// within the time limit is not waited for any longer.
void WaitForMonitorToEnd(CSgCom25* session) {
    const auto deadline = std::chrono::steady_clock::now() + win32::PeerTimeout(kMonitorStopWait);
    while (session->m_bMonitoringRunning && std::chrono::steady_clock::now() < deadline) {
        PumpMessages();
        // A poll of a flag that another thread clears, not a wait of the job: short at any scale.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

int CSgCom25::InitSg(CSgCom25* session, CString* ecuName, ComParameterArray* parameters, WORD pin, int initType,
                     int channel, CStdioFile* log, int interfaceListMode, int /*unused*/, int driverType,
                     const void* /*unusedPointer*/) {
    static const wchar_t* const kMethod = L"InitSg()";
    if (!session->m_bDorvexStarted && !InitDorvex(session, log, interfaceListMode)) return 0;
    if (!OpenCannel(session, ecuName, pin, initType, parameters, channel, log, driverType)) return 0;
    Log(session, log, kMethod, L"OpenCannel -> Ok", 2);
    Log(session, log, kMethod, L"InitSg -> Ok", 2);
    return session->m_bDorvexStarted;
}

int CSgCom25::OpenCannel(CSgCom25* session, CString* ecuName, WORD pin, int initType, ComParameterArray* parameters,
                         int channel, CStdioFile* log, int driverType) {
    return OpenChannelSg(session, ecuName, pin, initType, parameters, channel, log, driverType);
}

int CSgCom25::OpenChannelSg(CSgCom25* session, CString* ecuName, WORD pin, int initType,
                            ComParameterArray* parameters, int channel, CStdioFile* log, int driverType) {
    static const wchar_t* const kMethod = L"OpenChannelSg()";
    const CString ecu = *ecuName;
    const auto unlock = [&] { DVXAPICMUnlockResources(session, log); };
    const auto fail = [&](UINT row) {
        Log(session, log, kMethod, ResText(row, ecu));
        unlock();
        return 0;
    };
    // After a failure on the open channel: close it again. The resources are given back
    // whatever the close did, as on every other way out after the lock.
    const auto closeAgain = [&] {
        if (!DVXAPICMCloseChannel(session, log, channel)) Log(session, log, kMethod, ResText(103, ecu));
        unlock();
        return 0;
    };
    const auto setInitType = [&](int value) {
        CComParameter parameter;
        parameter.m_sName = kInitTypeParameter;
        parameter.m_nValue = value;
        parameter.m_nKind = kComParameterKind;
        SetComParameter(session, &parameter, channel, log);
    };

    if (!DVXAPICMLockResources(session, log)) {
        Log(session, log, kMethod, ResText(98, ecu));
        return 0;
    }
    WORD count = 0;
    if (!DVXAPICMGetNumberOfAvailableEcuResources(session, log, ecu, &count)) return fail(99);
    if (count == 0) {
        session->ReportError(log, kMethod, TranslateText(CString(L"@64568")));
        unlock();
        return 0;
    }
    std::uint32_t resource = 0;
    bool found = false;
    for (int index = 0; index < count && !found; ++index) {
        if (!DVXAPICMGetAvailableEcuResource(session, log, ecu, index, &resource)) return fail(100);
        WORD number = 0;
        if (!DVXAPIRMGetResourceNumber(session, log, resource, &number)) return fail(101);
        if (number != pin) continue;
        int code = 0;
        if (!DVXAPIRMGetResourceCode(session, log, resource, &code)) return fail(207);
        found = code == driverType;
    }
    if (!found) {
        unlock();
        return 0;
    }
    if (!DVXAPICMOpenChannel(session, log, channel, resource, ecu)) return fail(102);
    session->m_bStopMonitoring = 0;

    if (!session->CheckCable(log)) return closeAgain();

    if (IsSwitchableInitType(initType)) setInitType(initType);
    if (parameters != nullptr) {
        for (void* element : *parameters) SetComParameter(session, static_cast<CComParameter*>(element), channel, log);
    }
    Log(session, log, kMethod, L"SetComParameter -> Ok", 2);

    int initialised = DVXAPICMInitChannel(session, log, channel);
    if (!initialised && initType != 0) {
        // The ECU may want the other way of initialisation.
        if (IsSwitchableInitType(initType)) setInitType(initType == 1 ? 2 : 1);
        initialised = DVXAPICMInitChannel(session, log, channel);
    }
    if (!initialised) {
        Log(session, log, kMethod, ResText(104, ecu));
        return closeAgain();
    }
    unlock();

    CString variant;
    if (DVXAPICMGetVariantName(session, log, channel, &variant)) {
        session->m_sChannelVariant[channel] = variant;
        Log(session, log, kMethod, ResText(183, variant));
    }
    int available = 0;
    CString partNumber, zgs;
    if (DVXAPICMGetVariantPartNumber(session, log, channel, &available, &partNumber, &zgs)) {
        Log(session, log, kMethod, available ? ResText(199, partNumber, zgs) : ResText(200));
    }
    return 1;
}

int CSgCom25::CloseChannel(CSgCom25* session, int channel, CStdioFile* log) {
    static const wchar_t* const kMethod = L"CloseChannel()";
    if (session->ChannelHandleAt(channel) == 0) return 1;
    session->m_bStopMonitoring = 1;
    WaitForMonitorToEnd(session);
    if (!DVXAPICMExitChannel(session, log, channel)) Log(session, log, kMethod, ResText(107));
    if (!DVXAPICMCloseChannel(session, log, channel)) {
        Log(session, log, kMethod, ResText(108));
        return 0;
    }
    // The close has cleared the slot's handle.
    session->ClearErrors();
    return 1;
}

int CSgCom25::SetComParameter(CSgCom25* session, CComParameter* parameter, int channel, CStdioFile* log) {
    static const wchar_t* const kMethod = L"SetComParameter";
    const CString& name = parameter->m_sName;
    const auto logValue = [&](const wchar_t* when, int value) {
        Log(session, log, kMethod, FormatText(L"CCGetComParameter %s '%s' -> %d", when, name.GetString(), value), 2);
    };
    int value = 0;
    if (!DVXAPICCGetComParameter(session, log, channel, name, &value)) {
        Log(session, log, kMethod, ResText(105, name));
        return 0;
    }
    logValue(L"vorher", value);
    if (!DVXAPICCSetComParameter(session, log, channel, name, parameter->m_nValue, parameter->m_nKind)) {
        Log(session, log, kMethod, ResText(106, name));
        return 0;
    }
    if (!DVXAPICCGetComParameter(session, log, channel, name, &value)) {
        Log(session, log, kMethod, ResText(105, name));
        return 0;
    }
    logValue(L"nacher", value);
    return 1;
}

int CSgCom25::GetComParameter(CSgCom25* session, CString name, int channel, CStdioFile* log) {
    int value = 0;
    if (DVXAPICCGetComParameter(session, log, channel, name, &value)) return value;
    return session->ReportError(log, L"GetComParameter()", ResText(105, name));
}

int CSgCom25::SelectVariant(CSgCom25* session, CStdioFile* log, int channel, CString variant) {
    static const wchar_t* const kMethod = L"SelectVariant()";
    const auto fail = [&](const CString& message) { return session->ReportError(log, kMethod, message); };
    std::uint32_t ecu = 0;
    if (!DVXAPICHECUHandle(session, log, channel, &ecu)) return fail(ResText(124));
    DorvexList list{};
    if (!DVXAPIDorvexANewList(session, log, &list)) return fail(ResText(225));
    // The runtime's list is given back on every way out, not only after a match.
    const auto failWithList = [&](const CString& message) {
        DVXAPIDorvexANewList(session, log, &list);
        return fail(message);
    };
    if (!DVXAPIDIListVariants(session, log, GlobalErrorHandle(), &list, ecu)) return failWithList(ResText(222));
    if (!CheckVariant(session, log, &list, variant)) return failWithList(ResText(224, variant));
    if (!DVXAPIDorvexANewList(session, log, &list)) return fail(ResText(226));
    if (!DVXAPICMSelectVariant(session, log, channel, variant)) return fail(ResText(227, variant));
    Log(session, log, kMethod, ResText(229, variant));
    return 1;
}
