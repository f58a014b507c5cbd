// ATC01B is coded in two passes: its characteristics and parameter domains first, then -
// after a reset and a comparison of the configuration CRC over what was written so far -
// every other domain.
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Clock.h"

namespace {

constexpr DWORD kAfterResetMs = 10000;
constexpr BYTE kExtendedDiagnosticSession = 3;

// The domains of the first pass, as heap texts; freed with the list on every exit.
class FirstPassDomains {
public:
    explicit FirstPassDomains(CDCFlashData& engine) : m_engine(engine) {
        m_list.Add(new CString(L"VCD_Characteristics"));
        m_list.Add(new CString(L"VCD_Parameter"));
    }
    ~FirstPassDomains() { m_engine.FreeStringPtrArray(&m_list); }
    FirstPassDomains(const FirstPassDomains&) = delete;
    FirstPassDomains& operator=(const FirstPassDomains&) = delete;

    CPtrArray* List() { return &m_list; }

private:
    CDCFlashData& m_engine;
    CPtrArray m_list;
};

// A run without -ConfigurationCRC has no record, yet the comparison between the passes
// needs one: the operation then keeps a record of its own in the engine while it compares
// and ends it on every path, so nothing after the operation meets it.
class OwnRecord {
public:
    OwnRecord(CDCFlashData& engine, CSgCom25* session, int channel, CStdioFile* log)
        : m_engine(engine), m_session(session), m_channel(channel), m_log(log), m_own(engine.m_pConfigCRC8Data == nullptr) {
        if (m_own) m_engine.m_pConfigCRC8Data = BroskCreateConfigCRC8Data(session, channel, log);
    }
    ~OwnRecord() { End(); }
    OwnRecord(const OwnRecord&) = delete;
    OwnRecord& operator=(const OwnRecord&) = delete;

    bool Own() const { return m_own; }
    void End() {
        if (!m_own || m_engine.m_pConfigCRC8Data == nullptr) return;
        BroskDestroyConfigCRC8Data(m_session, m_engine.m_pConfigCRC8Data, m_channel, m_log);
        m_engine.m_pConfigCRC8Data = nullptr;
    }

private:
    CDCFlashData& m_engine;
    CSgCom25* m_session;
    int m_channel;
    CStdioFile* m_log;
    bool m_own;
};

}  // namespace

int CDCFlashData::DoVarcodingATC(CSgCom25* session, int channel, int pin, int initType, CPtrArray* partNumbers,
                                 JobGroup* before, JobGroup* after) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"DoVarcodingATC()");
    CStdioFile* log = method.LogFile();
    FirstPassDomains domains(*this);
    const auto code = [&](CPtrArray* only, CPtrArray* leftOut) {
        XMLData* tree = m_pDCFlashStruct ? m_pDCFlashStruct->m_pXMLData : nullptr;
        return BroskDoVarcoding(session, channel, log, partNumbers, &app->m_sCcfFile, &app->m_sCbfFile, before, after,
                                &app->m_sEcuName, static_cast<WORD>(pin), initType, 0, nullptr, m_pConfigCRC8Data,
                                m_pConfigZKBData, tree, 0, only, leftOut);
    };
    return method.Frame(OnException::PassOn, [&] {
        OwnRecord record(*this, session, channel, log);
        if (m_pConfigCRC8Data == nullptr) {
            method.WriteRow(1355);
            return 0;
        }
        if (!code(domains.List(), nullptr)) return 0;
        if (!ResetCLCSAfterPara(session, channel)) return 0;
        Sleep(kAfterResetMs);
        if (!UDSSessionControl(channel, kExtendedDiagnosticSession, log)) return 0;
        CalculateConfiguarationCRC();
        if (!UDSCalculateConfigurationCRC(channel, log, m_pConfigCRC8Data)) return 0;
        method.WriteRow(1362, FormatText(L"%02X", m_pConfigCRC8Data->m_nCRCEcu));
        if (m_pConfigCRC8Data->m_nCRCComputed != m_pConfigCRC8Data->m_nCRCEcu) {
            method.ShowAndWriteRow(1363);
            return 0;
        }
        if (record.Own()) {
            record.End();
        } else {
            BroskDestroyConfigCRC8Data(session, m_pConfigCRC8Data, 1, log);
            m_pConfigCRC8Data = BroskCreateConfigCRC8Data(session, 1, log);
            if (m_pConfigCRC8Data == nullptr) return 0;
        }
        return code(nullptr, domains.List());
    });
}
