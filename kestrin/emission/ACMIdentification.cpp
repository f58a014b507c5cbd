// Engine identification of an exhaust-aftertreatment ECU (and the parts an MCM shares with
// it): the security access of the CVN routine, the CVN that the ECU calculates on request,
// the certification number and the CAL-ID.
#include <algorithm>
#include <array>
#include <vector>

#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/DiagData.h"
#include "kestrin/emission/EngineIdentData.h"
#include "kestrin/emission/IdentEntryRead.h"
#include "kestrin/ecudata/SingleResultJob.h"
#include "kestrin/shell/KestrinApp.h"

using emission::kFatalRow;
using emission::kLengthRow;

namespace {

// Routine 027C: the CVN calculation.
const std::vector<BYTE> kStartCvnRoutine = {0x31, 0x01, 0x02, 0x7C};
// Sub-function 0x03 asks for the routine's results, while kStartCvnRoutine uses 0x01 to start it.
const std::vector<BYTE> kCvnRoutineResults = {0x31, 0x03, 0x02, 0x7C};
// Index 4 follows the response service identifier, the sub-function and the two routine identifier
// bytes; in a 5-byte answer it is the last byte.
constexpr std::size_t kCvnStatusByte = 4;

}  // namespace

// An ACM21T on a EUROMOT4 engine runs the COMBINED job; every other name or flag runs the plain
// one. Only the job's success is used, not its result.
int CDCFlashData::SecurityAccessRoutineACM(int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"SecurityAccessRoutineACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        CString text;
        method.Write(*FormatMessageText(&text, L"@18587"));
        const wchar_t* job = IsEcu(app->m_sEcuName, L"ACM21T") && app->m_bEuroMot4 ? L"DJ_SecurityAccess_Routine_1_COMBINED"
                                                                               : L"DJ_SecurityAccess_Routine_1";
        JobResult result;
        if (!RunSingleResultJob(method, job, channel, &result)) {
            method.Write(*FormatMessageText(&text, L"@62984"));
            return 0;
        }
        return 1;
    }, kFatalRow);
}

// Status 1 or 2 gives 1. Any other status writes row 34383 and gives 0.
int CDCFlashData::CalculateCertificationNumberACM(int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"CalculateCertificationNumberACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        BYTE status = 0;
        const UDSService service{kStartCvnRoutine, 5, LengthRule::Exact, kLengthRow};
        if (!UDSRequest(method, app->m_pSession, channel, service,
                        [&](std::span<const BYTE> answer, int) { status = answer[kCvnStatusByte]; })) {
            return 0;
        }
        switch (status) {
        case 1: method.WriteRow(34384, emission::StatusText(status)); return 1;
        case 2: method.WriteRow(34385, emission::StatusText(status)); return 1;
        default: method.WriteRow(34383, emission::StatusText(status)); return 0;
        }
    }, kFatalRow);
}

// The 9-byte answer holds the status at index 4 and the four CVN bytes at 5 to 8. *status is
// written only for an accepted answer. Only status 3 fills the CVN entry and marks it valid.
int CDCFlashData::GetResultCalculateCertificationNumberACM(int channel, int* status) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"GetResultCalculateCertificationNumberACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        std::array<BYTE, 4> cvn{};
        BYTE reported = 0;
        const UDSService service{kCvnRoutineResults, 9, LengthRule::Exact, kLengthRow};
        if (!UDSRequest(method, app->m_pSession, channel, service, [&](std::span<const BYTE> answer, int) {
                reported = answer[kCvnStatusByte];
                std::copy_n(answer.begin() + kCvnStatusByte + 1, cvn.size(), cvn.begin());
            })) {
            return 0;
        }
        *status = reported;
        switch (reported) {
        case 3: {
            method.WriteRow(34386, emission::StatusText(reported));
            EngineIdentEntry& entry = app->m_EngineIdent[ENGINE_IDENT_CVN];
            entry.m_strValue = emission::HexDigits(cvn);
            entry.m_strHex = emission::HexText(cvn);
            entry.m_bytes.assign(cvn.begin(), cvn.end());
            entry.m_bValid = 1;
            return 1;
        }
        // Status 2 gives 1 without filling the entry; *status carries the 2 so PollRoutine can
        // judge it.
        case 2: method.WriteRow(34385, emission::StatusText(reported)); return 1;
        default: method.WriteRow(34383, emission::StatusText(reported)); return 0;
        }
    }, kFatalRow);
}

// The CVN entry is cleared first, so a failed start or poll leaves no earlier value marked valid.
int CDCFlashData::ReadCVNACM(int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadCVNACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        app->m_EngineIdent[ENGINE_IDENT_CVN].Clear();
        method.WriteRow(34381);
        if (!CalculateCertificationNumberACM(channel)) {
            method.WriteRow(34382);
            return 0;
        }
        if (!emission::PollRoutine(method, [&](int* status) { return GetResultCalculateCertificationNumberACM(channel, status); })) {
            method.WriteRow(34231);
            return 0;
        }
        return 1;
    }, kFatalRow);
}

int CDCFlashData::ReadCertificationNumberACM(int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadCertificationNumberACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        // An MCM21T of a EUROMOT4 engine carries one byte less.
        const int length = app->m_bEuroMot4 && IsEcu(app->m_sEcuName, L"MCM21T") ? 19 : 20;
        // Cleared before the read, so a failed or wrong-length answer leaves the entry invalid.
        app->m_EngineIdent[ENGINE_IDENT_CERTIFICATION_NUMBER].Clear();
        const UDSService service{{0x22, 0xF8, 0x0F}, length, LengthRule::Exact, kLengthRow};
        return emission::ReadIdentEntry(*this, method, channel, service, ENGINE_IDENT_CERTIFICATION_NUMBER,
                                        emission::NonZeroCharacters);
    }, kFatalRow);
}

int CDCFlashData::ReadCALIDACM(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadCALIDACM()");
    return method.Frame(OnException::ReturnZero, [&] { return emission::ReadCalIdCharacters(*this, method, channel); },
                        kFatalRow);
}

// Frame is given no kFatalRow here, unlike the other reads in this file.
int CDCFlashData::ReadCALIDACM21(int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadCALIDACM21()");
    return method.Frame(OnException::ReturnZero, [&] {
        EngineIdentEntry& entry = app->m_EngineIdent[ENGINE_IDENT_CALID];
        // Only the valid flag is cleared first. m_strHex is emptied on success because the job
        // returns text only.
        entry.m_bValid = 0;
        JobResult result;
        // A failed job is reported by the caller.
        if (!RunSingleResultJob(method, L"DT_STO_ID_Calibration_Information_Cal_ID", channel, &result)) return 0;
        // A result of any type other than a string is reported with row 33686.
        if (result.type != DSP_TYPE_STRING) {
            method.WriteRow(33686);
            return 0;
        }
        entry.m_strValue = result.text;
        entry.m_strHex.Empty();
        entry.m_bValid = 1;
        return 1;
    });
}
