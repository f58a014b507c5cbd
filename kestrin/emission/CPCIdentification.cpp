// Engine identification of a powertrain controller: CAL-ID and CVN, and the recalculation
// of the CVN that a CPC301T runs on request.
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/emission/EngineIdentData.h"
#include "kestrin/emission/IdentEntryRead.h"
#include "kestrin/shell/KestrinApp.h"

using emission::kFatalRow;
using emission::kLengthRow;

namespace {

constexpr std::size_t kStatusByte = 4;

// The status lines of routine 027C on a CPC301T: 1 started, 2 still active, 3 completed,
// 4 CVN error; row 0: no status the ECU knows.
int StatusRow(BYTE status) {
    switch (status) {
    case 1: return 34594;
    case 2: return 34595;
    case 3: return 34596;
    case 4: return 34597;
    default: return 0;
    }
}

// Sends a request of routine 027C (a 5-byte answer): 0 when it failed, else 1 with the
// status in *status and its line logged.
int CvnRoutineRequest(CDCFlashData& engine, const EngineMethod& method, int channel, BYTE subFunction, BYTE* status) {
    const UDSService service{{0x31, subFunction, 0x02, 0x7C}, 5, LengthRule::Exact, kLengthRow};
    if (!engine.UDSRequest(method, KestrinApp()->m_pSession, channel, service,
                           [&](std::span<const BYTE> answer, int) { *status = answer[kStatusByte]; })) {
        return 0;
    }
    const int row = StatusRow(*status);
    method.WriteRow(row != 0 ? row : 34383, emission::StatusText(*status));
    return 1;
}

}  // namespace

int CDCFlashData::ReadCVNCPC2Plus(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadCVNCPC2Plus()");
    return method.Frame(OnException::ReturnZero, [&] {
        const UDSService service{{0x22, 0xF8, 0x06}, 7, LengthRule::Exact, kLengthRow};
        return emission::ReadIdentEntry(*this, method, channel, service, ENGINE_IDENT_CVN, emission::HexDigits);
    }, kFatalRow);
}

int CDCFlashData::ReadCALIDCPC3(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadCALIDCPC3()");
    return method.Frame(OnException::ReturnZero, [&] {
        const UDSService service{{0x22, 0xF8, 0x04}, 19, LengthRule::Exact, kLengthRow};
        return emission::ReadIdentEntry(*this, method, channel, service, ENGINE_IDENT_CALID, emission::HexDigits);
    }, kFatalRow);
}

int CDCFlashData::StartReCalculateCVNCPC3(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"StartReCalculateCVNCPC3()");
    return method.Frame(OnException::ReturnZero, [&] {
        // A start answered with the error status still counts; the first result decides.
        BYTE status = 0;
        return CvnRoutineRequest(*this, method, channel, 0x01, &status) && StatusRow(status) != 0 ? 1 : 0;
    }, kFatalRow);
}

int CDCFlashData::GetResultReCalculateCVNCPC3(int channel, int* status) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"GetResultReCalculateCVNCPC3()");
    return method.Frame(OnException::ReturnZero, [&] {
        BYTE reported = 0;
        if (!CvnRoutineRequest(*this, method, channel, 0x03, &reported)) return 0;
        *status = reported;
        // The error status (4) ends the poll as a failure, like a status the ECU does not know.
        return reported >= 1 && reported <= 3 ? 1 : 0;
    }, kFatalRow);
}

int CDCFlashData::ReCalculateCVNCPC3(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReCalculateCVNCPC3()");
    return method.Frame(OnException::ReturnZero, [&] {
        method.Write(EngineMethod::Message(34592) + L"...");
        if (!StartReCalculateCVNCPC3(channel)) return 0;
        return emission::PollRoutine(method, [&](int* status) { return GetResultReCalculateCVNCPC3(channel, status); });
    }, kFatalRow);
}
