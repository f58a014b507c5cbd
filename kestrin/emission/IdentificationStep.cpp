// The identification step of a run: the UDS identification with the engine checks, or
// the KWP2000 identification block.
#include <algorithm>
#include <array>
#include <string_view>

#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/emission/EngineIdentData.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

// Engine and exhaust-aftertreatment ECUs, compared exactly.
constexpr std::array<KnownEcu, 6> kEngineEcus = {L"MCM02T", L"MCM21T", L"NGT21T", L"ACM02T", L"ACM21T", L"ACM301T"};

// True only when IsEcu matches the name to one of the six listed ECUs; CPC301T and every other
// name give false.
bool IsEngineEcu(const CString& name) {
    return std::any_of(kEngineEcus.begin(), kEngineEcus.end(), [&name](KnownEcu ecu) { return IsEcu(name, ecu); });
}

}  // namespace

// Any protocol text other than exactly "UDS" takes the KWP2000 path. The result of either read is
// dropped, so this returns 1 whichever way the identification went, and a failure shows only in
// the log.
int CDCFlashData::ReadIdBlock(HWND statusDialog) {
    if (m_strProtocol == L"UDS") {
        ReadIdBlock_UDS(statusDialog);
    } else {
        ReadIdBlock_KW2x2N();
    }
    return 1;
}

// The window handle is not used. The ID block and the identification data are read first, and a
// failure of either returns 0 before any engine check runs.
int CDCFlashData::ReadIdBlock_UDS(HWND) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadIdBlock_UDS()");
    return method.Frame(OnException::ReturnZero, [&] {
        CStdioFile* log = &app->m_LogFile;
        if (!UDSReadIdBlock(&app->m_IdBlock.m_UDSIdBlock, 1, log)) {
            CString text;
            method.Write(*FormatMessageText(&text, L"@64530"));
            return 0;
        }
        if (!UDSReadIdentData(&m_UDSIdentData, 1, log)) {
            method.WriteRow(1316);
            return 0;
        }
        // The engine checks never fail the step.
        if (IsEngineEcu(app->m_sEcuName)) {
            method.WriteRow(34605);
            // A failed fuel-map read only writes its row. The read clears the valid flag first, so
            // LogFuelmapStatus then writes nothing.
            if (!ReadFuelmapStatusMCM(1)) method.WriteRow(34603);
            LogFuelmapStatus(&m_UDSIdentData);
            method.WriteRow(34675);
            CheckForEURO_VI_MCM_ACM(1);
            LogStatus_EURO_VI_MCM_ACM();
            // m_bEuroVI is set by CheckForEURO_VI_MCM_ACM just above, so the ZKB check runs only
            // for an ECU that answered the EURO VI identifier.
            if (m_bEuroVI) {
                method.WriteRow(34680);
                CheckForZKB_MCM_ACM(1);
                LogStatus_ZKB_MCM_ACM();
            }
        }
        // The reset after the parametrization writes the engine number back.
        if (IsEcu(app->m_sEcuName, L"MCM21T") && app->m_bEpa10) {
            method.Write(EngineMethod::Message(34233) + L"...");
            if (!ReadMINMCM(1)) {
                method.WriteRow(34224);
                return 0;
            }
            LogEngineIdentData(&app->m_EngineIdent, EngineIdentLogForm::Short);
        }
        return 1;
    });
}
