// The bus monitor of a session's channel 1 on a thread of its own: CAN frames of the
// identifiers 0x4F0 and 0x4F1 go to the session's receiver window, K-line events are
// read until the monitor is told to stop. The thread has no log: its lines are dropped.
// A session destroyed while its monitor runs is freed by the monitor as it ends.
#include <chrono>
#include <cstdint>
#include <thread>

#include "dorvex/Types.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/SessionTrace.h"
#include "brosk/binding/SgCom25.h"
#include "win32/Clock.h"
#include "win32/Window.h"

namespace {

constexpr int kMonitoredChannel = 1;
constexpr int kKLineConnector = 1;
constexpr int kCanHighSpeedConnector = 4;
constexpr UINT kFrameMessage = 0x1789;
constexpr int kKLineEvents = 1024;
// A pass of a monitor pauses this long (scaled, at least 1 ms), so that it neither spins nor
// misses a stop for long.
constexpr std::chrono::milliseconds kPassPause{5};

void PauseBetweenPasses() { std::this_thread::sleep_for(win32::PollPeriod(kPassPause)); }

bool IsForwarded(std::uint32_t identifier) { return identifier == 0x4F0 || identifier == 0x4F1; }

const wchar_t* EventCodeName(std::uint8_t code) {
    switch (code) {
    case 0: return L"RECEIVE";
    case 1: return L"TRANSMIT";
    case 2: return L"KLINE_LOW";
    case 3: return L"KLINE_HIGH";
    case 4: return L"GPD_INSERT";
    case 5: return L"FLUSH";
    case 6: return L"FLUSH_LATER";
    case 7: return L"MASK";
    case 0x80: return L"OVERRUN";
    default: return L"???";
    }
}


}  // namespace

std::uint32_t CSgCom25::DoMonitoring(void* parameter) {
    static const wchar_t* const kMethod = L"DoMonitoring()";
    auto* session = static_cast<CSgCom25*>(parameter);
    CSgCom25& manager = BroskApp().m_Manager;
    CStdioFile* const log = nullptr;
    // Taken in one step, so that of two threads started at once only one runs.
    int idle = 0;
    if (!session->m_bMonitoringRunning.compare_exchange_strong(idle, kMonitorRunning)) return 0;
    std::uint32_t result = 0;
    try {
        int connector = 0, gateway = 0, member = 0;
        if (!session->m_bDorvexStarted) {
            result = 0;
        } else if (!manager.DVXAPICHBusInfo(session, log, kMonitoredChannel, &connector, &gateway, &member)) {
            Log(session, log, kMethod, ResText(40));
            result = 0;
        } else if (connector == kKLineConnector) {
            result = static_cast<std::uint32_t>(manager.RunKLINEMonitoring(session, kMonitoredChannel, log));
        } else if (connector == kCanHighSpeedConnector) {
            result = static_cast<std::uint32_t>(manager.RunCANHSMonitoring(session, kMonitoredChannel, log));
        } else {
            result = 1;
        }
    } catch (...) {
        // Nothing on this thread could take the runtime's fatal error; it ends the monitor.
        result = 0;
    }
    // The session's owner may have destroyed it meanwhile and left it to this thread.
    if (session->m_bMonitoringRunning.exchange(0) == kMonitorOwnsSession) FreeSession(session);
    return result;
}

int CSgCom25::RunCANHSMonitoring(CSgCom25* session, int channel, CStdioFile* log) {
    static const wchar_t* const kMethod = L"RunCANHSMonitoring()";
    std::uint32_t monitor = 0;
    if (!DVXAPIMONOpenMonitoring(session, log, channel, &monitor)) {
        Log(session, log, kMethod, ResText(155));
        return 0;
    }
    while (!session->m_bStopMonitoring) {
        DorvexCanFrame* frames = nullptr;
        if (!DVXAPIMONGetCANMonitoringData(session, log, channel, monitor, &frames)) {
            Log(session, log, kMethod, ResText(156));
            break;
        }
        // The list closes with an empty frame, so every frame of the bus is looked at.
        for (const DorvexCanFrame* frame = frames; frame != nullptr && frame->link.next != nullptr;
             frame = reinterpret_cast<const DorvexCanFrame*>(frame->link.next)) {
            HWND* window = session->m_pMonitorWindow;
            if (IsForwarded(frame->identifier) && window != nullptr) {
                SendMessage(*window, kFrameMessage, reinterpret_cast<WPARAM>(frame), 0);
            }
        }
        if (!DVXAPIMONFreeCANMonitoringData(session, log, channel, frames)) {
            Log(session, log, kMethod, ResText(157));
            break;
        }
        PauseBetweenPasses();
    }
    DVXAPIMONCloseMonitoring(session, log, channel, monitor);
    return 0;
}

int CSgCom25::RunKLINEMonitoring(CSgCom25* session, int channel, CStdioFile* log) {
    static const wchar_t* const kMethod = L"RunKLINEMonitoring()";
    std::uint32_t monitor = 0;
    if (!DVXAPIMONOpenMonitoring(session, log, channel, &monitor)) {
        Log(session, log, kMethod, ResText(159));
        return 0;
    }
    DorvexKLineEvent events[kKLineEvents] = {};
    DorvexKLineEvent* buffer = events;
    std::uint32_t previous = 0;
    while (!session->m_bStopMonitoring) {
        WORD count = 0;
        if (!DVXAPIMONLowLevelReadKLineMonitoring(session, log, channel, monitor, &buffer, kKLineEvents, &count)) {
            Log(session, log, kMethod, ResText(160));
            DVXAPIMONCloseMonitoring(session, log, channel, monitor);
            return 0;
        }
        for (WORD i = 0; i < count && i < kKLineEvents; ++i) {
            const DorvexKLineEvent& event = events[i];
            Log(session, log, kMethod,
                FormatText(L"%-10.4x%-20s%-20s%-10.d%-10.d", event.value, EventCodeName(event.firstCode),
                           EventCodeName(event.secondCode), static_cast<int>(event.timeStamp - previous),
                           static_cast<int>(event.timeStamp)));
            previous = event.timeStamp;
        }
        PauseBetweenPasses();
    }
    if (!DVXAPIMONCloseMonitoring(session, log, channel, monitor)) {
        Log(session, log, kMethod, ResText(161));
        return 0;
    }
    return 1;
}
