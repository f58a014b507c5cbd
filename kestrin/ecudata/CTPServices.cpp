// The telematics unit CTP01T: its installation state and FB software version, read only for
// the log, and the coding of its vehicle net type.
#include <iterator>
#include <span>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

constexpr int kFatalErrorInRow = 33742;
// The one domain whose coding sets the unit's vehicle net type.
constexpr const wchar_t* kVehicleNetTypeDomain = L"VCD_PID_Vehicle_Net_Type";
constexpr int kAnswerLengthRow = 33885;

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
    // Every format holds exactly one %04X, so the raw state is always printed in the brackets.
    text.Format(format, static_cast<unsigned>(state));
    return text;
}

CString TwoDigits(BYTE value) {
    CString text;
    // Pads to two digits with a leading zero: 7 gives "07", while values from 100 up print three
    // digits.
    text.Format(L"%02d", static_cast<int>(value));
    return text;
}

// One read of the unit that is only logged: the row before, the request, the value's row or
// the failure row.
int ReadForTheLog(CDCFlashData& engine, const EngineMethod& method, int channel, int beforeRow,
                  const UDSService& service, int failureRow, const AnswerTaker& logValue) {
    // The before row is written whether or not the request succeeds; after it comes either the
    // value's row from the answer taker or the failure row.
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
        // The answer must be exactly five bytes long.
        const UDSService service{{0x22, 0x1D, 0x10}, 5, LengthRule::Exact, kAnswerLengthRow};
        return ReadForTheLog(*this, method, channel, 34708, service, 34709, [&](std::span<const BYTE> answer, int) {
            // Bytes 3 and 4 form the state with the high byte first: 0x00 0x09 gives 9, which is
            // "Installation OK [0x0009]".
            method.WriteRow(34710, InstallationStateText(static_cast<WORD>(answer[3] << 8 | answer[4])));
        });
    }, kFatalErrorInRow);
}

int CDCFlashData::CTP_ReadFBSWVersion(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"CTP_ReadFBSWVersion()");
    return method.Frame(OnException::PassOn, [&] {
        const UDSService service{{0x22, 0xFD, 0x4F}, 6, LengthRule::Exact, kAnswerLengthRow};
        return ReadForTheLog(*this, method, channel, 34711, service, 34712, [&](std::span<const BYTE> answer, int) {
            // The answer is exactly six bytes, and bytes 3 to 5 each print as two digits in the
            // one row.
            method.WriteRow(34713, TwoDigits(answer[3]), TwoDigits(answer[4]), TwoDigits(answer[5]));
        });
    }, kFatalErrorInRow);
}

int CDCFlashData::SetVehicle_Net_Type_CTP(CSgCom25* session, int channel, WORD pin, int initType,
                                          CPtrArray* partNumbers, JobGroup* before, JobGroup* after) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"SetVehicle_Net_Type_CTP()");
    return method.Frame(OnException::PassOn, [&] {
        CKestrinApp* app = KestrinApp();
        const CString domain(kVehicleNetTypeDomain);
        // The list of the one domain to code, freed however the coding ends.
        struct DomainList {
            CDCFlashData& engine;
            CPtrArray texts;
            // The destructor frees the domain text on every way out of the lambda, an exception
            // from the coding call included.
            ~DomainList() { engine.FreeStringPtrArray(&texts); }
        } onlyDomains{*this, {}};
        // The new text is owned by the list and deleted through FreeStringPtrArray.
        onlyDomains.texts.Add(new CString(domain));
        method.WriteRow(34718, domain);
        CString ccf = app->m_sCcfFile;
        CString cbf = app->m_sCbfFile;
        CString variant = app->m_sEcuName;
        // Without the engine structure the coding gets a null document, and the flag beside it is
        // then 0.
        XMLData* document = m_pDCFlashStruct ? m_pDCFlashStruct->m_pXMLData : nullptr;
        const int coded = BroskDoVarcoding(session, channel, &app->m_LogFile, partNumbers, &ccf, &cbf, before, after,
                                           &variant, pin, initType, 0, nullptr, m_pConfigCRC8Data, m_pConfigZKBData,
                                           document, document != nullptr ? 1 : 0, &onlyDomains.texts, nullptr);
        if (!coded) {
            // The domain is logged once before coding and again in this failure row when coding
            // fails.
            method.WriteRow(34719, domain);
            return 0;
        }
        // Only a successful coding is followed by the unit's reset, and the reset's result becomes
        // the method's result.
        return DoResetAfterPara_CTP01T(session, channel);
    });
}
