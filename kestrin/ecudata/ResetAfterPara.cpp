// The reset after the parametrization, chosen by ECU variant: engine ECUs save their
// end-of-line data first and wait long before and after; the others run the reset job with
// the command line's preparation value. Every wait goes through the scaled clock.
#include <array>
#include <vector>

#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/emission/EngineIdentData.h"
#include "kestrin/ecudata/SingleResultJob.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Clock.h"

namespace {

// "Fatal-Error in '%1%'." as the CTP01T reset logs it.
constexpr int kTwinFatalErrorRow = 33742;

// What a variant does with an exception of the runtime.
enum class Handler {
    None,                 // it reaches the caller without a line
    LogAndReturnZero,     // row 1288, then 0
    LogAndPassOn,         // row 1288 (or its twin), then on to the caller
};

// The steps of an engine ECU's reset after parametrization, one constant per variant: save the
// end-of-line data, wait, run the reset job, then wait again.
struct EngineReset {
    const wchar_t* method;         // its name in the log and the exception line
    // Passed as the last byte of the save request in UDSSaveEOLDataACM_MCM: 1 for the ACM
    // variants, 0 for the MCM and NGT21T ones.
    BYTE option;                   // of the end-of-line save
    std::array<DWORD, 2> before;   // waits between the save and the reset job; 0: none
    std::array<DWORD, 2> after;    // waits after a successful reset job
    bool showFailure;              // "@66249" also as status text
    int saveFailedRow;
    bool engineNumberFirst;        // an EPA10 run writes the engine number again first
    Handler handler;
};

constexpr EngineReset kResetACM{L"DoResetAfterPara_ACM()", 1, {3000, 0}, {7000, 0}, true, 1434, false,
                                Handler::LogAndReturnZero};
// Two waits on each side: 3000 + 2000 = 5 s before the reset job and 30000 + 5000 = 35 s after it,
// and no status text when the job fails.
constexpr EngineReset kResetACM21{L"ResetACM21AfterPara()", 1, {3000, 2000}, {30000, 5000}, false, 34169, false,
                                  Handler::LogAndReturnZero};
constexpr EngineReset kResetMCM{L"DoResetAfterPara_MCM()", 0, {6000, 0}, {7000, 0}, true, 1434, false,
                                Handler::LogAndPassOn};
// The only variant that writes the engine number again first, and only on an EPA10 run; it and
// NGT21T wait 140 s after the reset.
constexpr EngineReset kResetMCM21{L"DoResetAfterPara_MCM21()", 0, {6000, 0}, {140000, 0}, true, 1434, true,
                                  Handler::LogAndReturnZero};
constexpr EngineReset kResetNGT21{L"DoResetAfterPara_NGT21T()", 0, {15000, 0}, {140000, 0}, true, 1434, false,
                                  Handler::LogAndReturnZero};

// The reset job for the other ECUs, with no end-of-line save; the run's reset preparation value
// goes in as its input when it is set.
struct GeneralReset {
    const wchar_t* method;
    DWORD after;                 // the wait after a successful reset job
    bool givenChannel;           // the reset job on the caller's channel, else on 1
    bool tolerant;               // BMS01B and HTCU01B go on after a failed reset, SHB102B waits first
    Handler handler;
    int fatalRow;
};

// The general reset has no handler, so an exception reaches the caller unlogged; it is also the
// only tolerant variant.
constexpr GeneralReset kResetGeneral{L"DoResetAfterPara()", 9000, false, true, Handler::None, kFatalErrorRow};
constexpr GeneralReset kResetCLCS{L"ResetCLCSAfterPara()", 3000, false, false, Handler::LogAndReturnZero,
                                  kFatalErrorRow};
constexpr GeneralReset kResetCTP01T{L"DoResetAfterPara_CTP01T()", 90000, true, false, Handler::LogAndPassOn,
                                    kTwinFatalErrorRow};

// Each nonzero entry in turn, so {3000, 0} waits once for 3 s.
void Wait(const std::array<DWORD, 2>& waits) {
    for (DWORD ms : waits) {
        if (ms != 0) Sleep(ms);
    }
}

// Runs the body bare, or inside the method's frame, which writes the given row on an exception and
// then returns 0 or passes the exception on, as the Handler values say.
template <typename Body>
int Handled(const EngineMethod& method, Handler handler, int row, Body&& body) {
    switch (handler) {
        case Handler::None: return body();
        case Handler::LogAndReturnZero: return method.Frame(OnException::ReturnZero, body, row);
        case Handler::LogAndPassOn: return method.Frame(OnException::PassOn, body, row);
    }
    return 0;
}

int RunEngineReset(CDCFlashData& engine, const EngineReset& reset, CSgCom25* session, int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(engine, engine.m_strDCFlashClassName, reset.method);
    // Every engine variant hands kFatalErrorRow to the frame; only the general variants choose
    // their own row.
    return Handled(method, reset.handler, kFatalErrorRow, [&] {
        // Only MCM21 on an EPA10 run: a missing or empty engine number stops the reset before
        // anything is sent to the ECU.
        if (reset.engineNumberFirst && app->m_bEpa10) {
            const EngineIdentEntry& number = app->m_EngineIdent[ENGINE_IDENT_MIN];
            if (!number.m_bValid || number.m_strValue.IsEmpty()) {
                method.WriteRow(34697);
                return 0;
            }
            method.WriteRow(34698, number.m_strValue);
            if (!engine.WriteMINMCM(channel)) {
                method.WriteRow(34697);
                return 0;
            }
        }
        method.Show(EngineMethod::Text(L"@12672"));
        method.WriteRow(1435);
        // The save runs on the given channel, which the dispatch always sets to 1; a failed save
        // skips both waits and the reset job.
        if (!engine.UDSSaveEOLDataACM_MCM(channel, method.LogFile(), reset.option)) {
            method.WriteRow(reset.saveFailedRow);
            return 0;
        }
        Wait(reset.before);
        method.Write(EngineMethod::Text(L"@12672"));
        JobResult result;
        // On failure the waits after the job are skipped and 0 is returned, with @66249 also shown
        // as status text for every variant but ACM21.
        if (!RunSingleResultJob(method, app->m_sResetJob.GetString(), channel, &result, {session})) {
            const CString failed = EngineMethod::Text(L"@66249");
            if (reset.showFailure) method.Show(failed);
            method.Write(failed);
            return 0;
        }
        Wait(reset.after);
        return 1;
    });
}

int RunGeneralReset(CDCFlashData& engine, const GeneralReset& reset, CSgCom25* session, int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(engine, engine.m_strDCFlashClassName, reset.method);
    return Handled(method, reset.handler, reset.fatalRow, [&] {
        const CString& ecu = app->m_sEcuName;
        std::vector<JobInput> inputs;
        // An empty preparation value sends the job with an empty input list, not without one.
        if (!app->m_sResetPrepValue.IsEmpty()) inputs.push_back({DSP_TYPE_CHOICE, app->m_sResetPrepValue});
        // Only in the general variant: SHB102B gets a 5 s pause before the reset job.
        if (reset.tolerant && IsEcu(ecu, L"SHB102B")) Sleep(5000);
        method.Write(EngineMethod::Text(L"@12672") + L"..");
        JobResult result;
        // Only CTP01T uses the caller's channel; the general and CLCS resets always run on channel
        // 1.
        if (!RunSingleResultJob(method, app->m_sResetJob.GetString(), reset.givenChannel ? channel : 1, &result,
                                {session, &inputs})) {
            method.Write(EngineMethod::Text(L"@66249"));
            // A failed reset returns 0, except in the general variant for BMS01B and HTCU01B,
            // which log the special line and then still wait and return 1.
            if (!reset.tolerant || (!IsEcu(ecu, L"BMS01B") && !IsEcu(ecu, L"HTCU01B"))) return 0;
            method.Write(L">>>>>>> Spezielle Behandlung: kein Abbruch bei fehlerhaftem Reset (" + ecu + L")");
        }
        Sleep(reset.after);
        return 1;
    });
}

}  // namespace

// Picks the reset by ECU name, and the order matters: MCM21T on a EuroVI or EuroMot4 run takes the
// MCM reset before the MCM21 check below. Every branch but the last passes channel 1 and ignores
// the caller's channel.
int CDCFlashData::DispatchResetAfterPara(CSgCom25* session, int channel) {
    CKestrinApp* app = KestrinApp();
    const CString& ecu = app->m_sEcuName;
    if (IsEcu(ecu, L"MCM02T")) return DoResetAfterPara_MCM(session, 1);
    if (IsEcu(ecu, L"MCM21T") && (app->m_bEuroVi || app->m_bEuroMot4)) return DoResetAfterPara_MCM(session, 1);
    if (IsEcu(ecu, L"NGT21T")) return DoResetAfterPara_NGT21T(session, 1);
    if (IsEcu(ecu, L"MCM21T")) return DoResetAfterPara_MCM21(session, 1);
    if (IsEcu(ecu, L"ACM02T")) return ResetACMAfterPara(session, 1);
    if (IsEcu(ecu, L"ACM21T") || IsEcu(ecu, L"ACM301T")) return ResetACM21AfterPara(session, 1);
    if (IsEcu(ecu, L"IPPC01T")) return ResetCLCSAfterPara(session, 1);
    if (IsEcu(ecu, L"CTP01T")) return DoResetAfterPara_CTP01T(session, 1);
    // TCM05T uses the CLCS reset and then waits 15 s more whatever the result, so 18 s in all
    // after a successful reset.
    if (IsEcu(ecu, L"TCM05T")) {
        const int result = ResetCLCSAfterPara(session, 1);
        Sleep(15000);
        return result;
    }
    return DoResetAfterPara(session, channel);
}

int CDCFlashData::ResetACMAfterPara(CSgCom25* session, int channel) {
    return RunEngineReset(*this, kResetACM, session, channel);
}
int CDCFlashData::ResetACM21AfterPara(CSgCom25* session, int channel) {
    return RunEngineReset(*this, kResetACM21, session, channel);
}
int CDCFlashData::DoResetAfterPara_MCM(CSgCom25* session, int channel) {
    return RunEngineReset(*this, kResetMCM, session, channel);
}
int CDCFlashData::DoResetAfterPara_MCM21(CSgCom25* session, int channel) {
    return RunEngineReset(*this, kResetMCM21, session, channel);
}
int CDCFlashData::DoResetAfterPara_NGT21T(CSgCom25* session, int channel) {
    return RunEngineReset(*this, kResetNGT21, session, channel);
}
int CDCFlashData::DoResetAfterPara(CSgCom25* session, int channel) {
    return RunGeneralReset(*this, kResetGeneral, session, channel);
}
int CDCFlashData::ResetCLCSAfterPara(CSgCom25* session, int channel) {
    return RunGeneralReset(*this, kResetCLCS, session, channel);
}
int CDCFlashData::DoResetAfterPara_CTP01T(CSgCom25* session, int channel) {
    return RunGeneralReset(*this, kResetCTP01T, session, channel);
}

int CCommonData::UDSSaveEOLDataACM_MCM(int channel, CStdioFile* log, BYTE option) {
    const EngineMethod method(*this, m_strClassName, L"UDSSaveEOLDataACM_MCM()", log);
    return method.Frame(OnException::PassOn, [&] {
        // Starts routine 0x0250 with UDS RoutineControl (0x31, start 0x01), followed by 0x02 and
        // the variant's option byte.
        return UDSRequest(method, KestrinApp()->m_pSession, channel, {{0x31, 0x01, 0x02, 0x50, 0x02, option}, 4});
    });
}
