// The operator's ignition cycle at the end of a BMS01B run: ignition off, ten seconds off,
// on again, watched through the interface card and guided through the status dialog. The
// two waits for the operator pause between their queries and give up after the common limit.
#include "common/StatusMessages.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/ecudata/IgnitionWaitLimit.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/StatusGlobals.h"
#include "win32/Clock.h"

namespace {

constexpr int kNotChecked = 1436;
constexpr int kOffSeconds = 10;
constexpr DWORD kQueryPauseMs = 200;

enum class Ignition { On, Off, Unknown };

Ignition Query() {
    CKestrinApp* app = KestrinApp();
    int on = 0;
    if (!BroskIsIgnitionOn(app->m_pSession, &app->m_LogFile, &on)) return Ignition::Unknown;
    return on ? Ignition::On : Ignition::Off;
}

void SendMode(int mode) { ::SendMessage(g_hStatusDialog, WM_STATUS_MODE, static_cast<WPARAM>(mode), 0); }

// Queries until the ignition is in the wanted state. False after a failed query (row 1436)
// or once the operator has not switched within the limit (row 1930); both shown and logged.
bool WaitUntil(const EngineMethod& method, Ignition wanted) {
    const CIgnitionWaitLimit limit(kQueryPauseMs);
    for (;;) {
        // A job asked to stop waits for nobody: it goes to its end.
        if (KestrinApp()->m_JobState.StopAsked()) return false;
        const Ignition state = Query();
        if (state == Ignition::Unknown) {
            method.ShowAndWriteRow(kNotChecked);
            return false;
        }
        if (state == wanted) return true;
        if (limit.Expired()) {
            method.ShowAndWriteRow(CIgnitionWaitLimit::kGiveUpRow, FormatText(L"%u", CIgnitionWaitLimit::Seconds()));
            return false;
        }
    }
}

}  // namespace

int CDCFlashData::SwitchIgnition() {
    if (!IsEcu(KestrinApp()->m_sEcuName, L"BMS01B")) return 1;
    const EngineMethod method(*this, m_strDCFlashClassName, L"SwitchIgnition");
    return method.Frame(OnException::ReturnZero, [&] { return DoSwitchIgnition() != 0 ? 1 : 0; });
}

int CDCFlashData::DoSwitchIgnition() {
    const EngineMethod method(*this, m_strDCFlashClassName, L"DoSwitchIgnition");
    return method.Frame(OnException::PassOn, [&] {
        SendMode(STATUS_MODE_PROGRESS);
        method.Show(EngineMethod::Text(L"@594"));
        return WaitForIgnitionOff() != 0 ? 1 : 0;
    });
}

int CDCFlashData::WaitForIgnitionOff() {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"WaitForIgnitionOff()");
    return method.Frame(OnException::PassOn, [&] {
        method.WriteRow(1437);
        if (!BroskGetCardHandle(app->m_pSession, &app->m_LogFile)) {
            method.ShowAndWriteRow(kNotChecked);
            return 0;
        }
        if (!WaitUntil(method, Ignition::Off)) return 0;
        return WaitForIgnitionOn() != 0 ? 1 : 0;
    });
}

int CDCFlashData::WaitForIgnitionOn() {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WaitForIgnitionOn()");
    return method.Frame(OnException::ReturnZero, [&] {
        SendMode(STATUS_MODE_COUNTDOWN);
        for (int second = 0; second < kOffSeconds; ++second) {
            Sleep(1000);
            const Ignition state = Query();
            if (state == Ignition::Unknown) {
                method.ShowAndWriteRow(kNotChecked);
                return 0;
            }
            if (state == Ignition::On) {
                SendMode(STATUS_MODE_SHOWOK);
                method.ShowAndWriteRow(1438);
                return 0;
            }
        }
        SendMode(STATUS_MODE_HIDEPROGRESS);
        method.ShowAndWrite(EngineMethod::Text(L"@2689"));
        if (!WaitUntil(method, Ignition::On)) return 0;
        method.WriteRow(1439);
        return 1;
    });
}
