// The telematics unit CTP01T: its installation state and FB software version, read only for
// the log, and the coding of its vehicle net type.
#include <iterator>
#include <span>

#include "ecudata/DCFlashData.h"
#include "ecudata/EngineMethod.h"
#include "shell/KestrinApp.h"

namespace {

constexpr int kFatalRow = 33742;
constexpr int kLengthRow = 33885;

// The installation state by value; SNA and any other value follow.
constexpr const wchar_t* kInstallationStates[] = {
    L"Idle [0x%04X]",
    L"Installation started [0x%04X]",
    L"Valid VIN [0x%04X]",
    L"GPS antenna OK [0x%04X]",
    L"TP parameter set [0x%04X]",
    L"GSM OK [0x%04X]",
    L"Installation request sent [0x%04X]",
    L"Communication error [0x%04X]",
    L"Installation error [0x%04X]",
    L"Installation OK [0x%04X]",
    L"Activation OK [0x%04X]",
};

CString InstallationStateText(WORD state) {
    const wchar_t* format = L"Real Time Value: ??? [0x%04X]";
    if (state < std::size(kInstallationStates)) {
        format = kInstallationStates[state];
    } else if (state == 0xFFFF) {
        format = L"SNA [0x%04X]";
    }
    CString text;
    text.Format(format, static_cast<unsigned>(state));
    return text;
}

CString TwoDigits(BYTE value) {
    CString text;
    text.Format(L"%02d", static_cast<int>(value));
    return text;
}

// One read of the unit that is only logged: the row before, the request, the value's row or
// the failure row.
int ReadForTheLog(CDCFlashData& engine, const EngineMethod& method, int channel, int beforeRow,
                  const UDSService& service, int failureRow, const AnswerTaker& logValue) {
    method.WriteRow(beforeRow);
    if (!engine.UDSRequest(method, KestrinApp()->m_pSession, channel, service, logValue)) {
        method.WriteRow(failureRow);
        return 0;
    }
    return 1;
}

}  // namespace

int CDCFlashData::CTP_ReadRealTimeData(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"CTP_ReadRealTimeData()");
    return method.Frame(OnException::PassOn, [&] {
        const UDSService service{{0x22, 0x1D, 0x10}, 5, LengthRule::Exact, kLengthRow};
        return ReadForTheLog(*this, method, channel, 34708, service, 34709, [&](std::span<const BYTE> answer, int) {
            method.WriteRow(34710, InstallationStateText(static_cast<WORD>(answer[3] << 8 | answer[4])));
        });
    }, kFatalRow);
}

int CDCFlashData::CTP_ReadFBSWVersion(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"CTP_ReadFBSWVersion()");
    return method.Frame(OnException::PassOn, [&] {
        const UDSService service{{0x22, 0xFD, 0x4F}, 6, LengthRule::Exact, kLengthRow};
        return ReadForTheLog(*this, method, channel, 34711, service, 34712, [&](std::span<const BYTE> answer, int) {
            method.WriteRow(34713, TwoDigits(answer[3]), TwoDigits(answer[4]), TwoDigits(answer[5]));
        });
    }, kFatalRow);
}
