// Engine identification of an MCM: engine number, CAL-ID and ID code, the engine number
// written back, and the fuel-map, EURO VI and ZKB checks of the identification step.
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

// The engine number's bytes after the three answer bytes of 22 CB 01. The read therefore expects 3
// + 14 = 17 bytes, and the write sends 2E CB 01 and these fourteen.
constexpr int kEngineNumberLength = 14;

}  // namespace

// The entry's value text stops at the first zero byte, while its byte list keeps all fourteen
// bytes for WriteMINMCM.
int CDCFlashData::ReadMINMCM(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadMINMCM()");
    return method.Frame(OnException::ReturnZero, [&] {
        const UDSService service{{0x22, 0xCB, 0x01}, 3 + kEngineNumberLength, LengthRule::Exact, kLengthRow};
        return emission::ReadIdentEntry(*this, method, channel, service, ENGINE_IDENT_MIN, emission::CharactersToZero);
    }, kFatalRow);
}

int CDCFlashData::ReadCALIDMCM(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadCALIDMCM()");
    return method.Frame(OnException::ReturnZero, [&] {
        return emission::ReadCalIdCharacters(*this, method, channel);
    }, kFatalRow);
}

// The ID code is taken from the named job as text. Its hex text is emptied, and its byte list is
// left as it was.
int CDCFlashData::GetIDCodeMCM(int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"GetIDCodeMCM()");
    return method.Frame(OnException::ReturnZero, [&] {
        method.WriteRow(33690);
        JobResult result;
        // Row 33690 opens the read and row 33691 ends every failure, preceded by 33686 when the
        // result is of the wrong type.
        if (!RunSingleResultJob(method, L"DJ_Get_ECU_Serial_Number", channel, &result)) {
            method.WriteRow(33691);
            return 0;
        }
        if (result.type != DSP_TYPE_UBYTEP) {
            method.WriteRow(33686);
            method.WriteRow(33691);
            return 0;
        }
        EngineIdentEntry& entry = app->m_EngineIdent[ENGINE_IDENT_ID_CODE];
        entry.m_strValue = result.text;
        entry.m_strHex.Empty();
        entry.m_bValid = 1;
        return 1;
    }, kFatalRow);
}

int CDCFlashData::WriteMINMCM(int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteMINMCM()");
    return method.Frame(OnException::PassOn, [&] {
        // The fourteen bytes as they were read, zero bytes and bytes after them included: the
        // value's text stops at the first zero and cannot give them back. Nothing read, nothing
        // written.
        const std::vector<BYTE>& number = app->m_EngineIdent[ENGINE_IDENT_MIN].m_bytes;
        if (number.size() != static_cast<std::size_t>(kEngineNumberLength)) return 0;
        // The expected answer is three bytes, the positive response and the echoed identifier. The
        // request grows to 17 bytes: 2E CB 01 and the fourteen number bytes in the order they were
        // read.
        UDSService service{{0x2E, 0xCB, 0x01}, 3, LengthRule::Exact, kLengthRow};
        for (BYTE byte : number) service.request.push_back(byte);
        return UDSRequest(method, app->m_pSession, channel, service);
    }, kFatalRow);
}

int CDCFlashData::ReadFuelmapStatusMCM(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadFuelmapStatusMCM()");
    return method.Frame(OnException::PassOn, [&] {
        // The flag is cleared first, so a failed job or a wrong result type leaves
        // LogFuelmapStatus silent instead of repeating the status of an earlier read.
        m_UDSIdentData.m_bFuelmapStatusValid = 0;
        JobResult result;
        // A failed job is reported by the caller.
        if (!RunSingleResultJob(method, L"DJ_Read_Z_Status_and_Fuelmap_Status", channel, &result)) return 0;
        if (result.type != DSP_TYPE_UBYTEP) {
            method.WriteRow(33686);
            return 0;
        }
        m_UDSIdentData.m_strFuelmapStatus = result.text;
        m_UDSIdentData.m_bFuelmapStatusValid = 1;
        return 1;
    }, kFatalRow);
}

int CDCFlashData::LogFuelmapStatus(UDSIdentData* data) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"LogFuelmapStatus()");
    return method.Frame(OnException::PassOn, [&] {
        // Nothing is logged when the status is not valid, and the method returns 1 either way.
        if (data->m_bFuelmapStatusValid) method.WriteRow(34604, data->m_strFuelmapStatus);
        return 1;
    }, kFatalRow);
}

int CDCFlashData::CheckForEURO_VI_MCM_ACM(int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"CheckForEURO_VI_MCM_ACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        // Both flags are cleared before the request. An ECU without EURO VI skips the ZKB check,
        // so clearing m_bEngineZKB here keeps it from holding an earlier result.
        m_bEuroVI = 0;
        m_bEngineZKB = 0;
        // Any positive answer long enough makes a EURO VI ECU; its bytes say nothing more.
        const UDSService service{{0x22, 0xF8, 0x10}, 4, LengthRule::AtLeast, kLengthRow};
        if (!UDSRequest(method, app->m_pSession, channel, service)) return 0;
        m_bEuroVI = 1;
        return 1;
    }, kFatalRow);
}

int CDCFlashData::LogStatus_EURO_VI_MCM_ACM() {
    const EngineMethod method(*this, m_strDCFlashClassName, L"LogStatus_EURO_VI_MCM_ACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        // Reports the flag as CheckForEURO_VI_MCM_ACM left it, so it is only meaningful after that
        // check.
        method.WriteRow(m_bEuroVI ? 34676 : 34677);
        return 1;
    }, kFatalRow);
}

int CDCFlashData::CheckForZKB_MCM_ACM(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"CheckForZKB_MCM_ACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        m_bEngineZKB = 0;
        JobResult result;
        if (!RunSingleResultJob(method, L"DT_STO_Read_look_up_table_1_sys_look_up_table1_1m", channel, &result)) {
            return 0;
        }
        if (result.type != DSP_TYPE_DUMP) {
            method.WriteRow(33686);
            return 0;
        }
        // ZKB is set only when the dump's first byte is 6. An empty dump is still a successful
        // read, without ZKB.
        if (!result.bytes.empty() && result.bytes.front() == 6) m_bEngineZKB = 1;
        return 1;
    }, kFatalRow);
}

int CDCFlashData::LogStatus_ZKB_MCM_ACM() {
    const EngineMethod method(*this, m_strDCFlashClassName, L"LogStatus_ZKB_MCM_ACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        // Reports the flag as CheckForZKB_MCM_ACM left it. An ECU without EURO VI logs 34679,
        // because the EURO VI check cleared the flag.
        method.WriteRow(m_bEngineZKB ? 34678 : 34679);
        return 1;
    }, kFatalRow);
}
