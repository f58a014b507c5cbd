// The pieces of a configuration check: channel, ECU preparation, report and verdict.
#include "kestrin/parametrization/ConfigurationCheck.h"

#include "kestrin/ecudata/DCFlashData.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/ecudata/SingleResultJob.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

// UDS diagnostic session type 3, the extended diagnostic session.
constexpr BYTE kExtendedSession = 3;

}  // namespace

// The check starts with m_open false; only a successful OpenChannel sets it.
ConfigurationCheck::ConfigurationCheck(CDCFlashData& engine, const wchar_t* name, const CheckArguments& arguments)
    : m_engine(engine), m_method(engine, engine.m_strDCFlashClassName, name), m_arguments(arguments) {}

void ConfigurationCheck::ShowConnecting(bool log) const {
    CString text;
    FormatMessageText(&text, L"@11095", KestrinApp()->m_sEcuName);
    if (log) {
        m_method.ShowAndWrite(text);
    } else {
        m_method.Show(text);
    }
}

bool ConfigurationCheck::OpenChannel(CheckArray array) {
    ComParameterArray own;
    ComParameterArray* parameters = array == CheckArray::Engine ? &m_engine.m_ComParameterArray : &own;
    // OpenSgChannel takes initType by pointer, so a local copy keeps m_arguments.initType
    // unchanged for any later use.
    int initType = m_arguments.initType;
    // A failed open has destroyed the array already; an array of the check's own goes right
    // after a good one too.
    const int opened = m_engine.OpenSgChannel(parameters, &initType, m_arguments.channel,
                                              {m_arguments.ecuName, m_arguments.pin, m_arguments.driverType});
    if (array == CheckArray::Own && opened) m_engine.DestroyComParameterArray(parameters, m_arguments.channel);
    if (!opened) {
        ShowAndWrite(L"@64372", KestrinApp()->m_sEcuName);
        return false;
    }
    // Run closes the channel on an exception only while this flag is true.
    m_open = true;
    return true;
}

bool ConfigurationCheck::ExtendedSession(Announce announce) {
    if (announce == Announce::Yes) m_method.WriteRow(1349);
    // On success the channel stays open and nothing is logged beyond the optional row 1349.
    if (m_engine.UDSSessionControl(m_arguments.channel, kExtendedSession, m_method.LogFile())) return true;
    m_method.ShowAndWriteRow(1350);
    CloseAfterFailure();
    return false;
}

bool ConfigurationCheck::UnlockJob() {
    ShowAndWrite(L"@18587");
    // The job's result is discarded; only whether the job ran successfully counts.
    JobResult ignored;
    if (RunSingleResultJob(m_method, KestrinApp()->m_sPreService, m_arguments.channel, &ignored,
                           JobCall{m_arguments.session})) return true;
    ShowAndWrite(L"@92646");
    CloseAfterFailure();
    return false;
}

void ConfigurationCheck::LeaveOut(ConfigCRC8Data& record, DidList dids) const {
    // Only domains whose DID is listed are touched. Their include flag goes to 0 and stays 0 for
    // the report that follows.
    ForEachDomain(record, [&](ConfigCRC8DomainData& domain, int) {
        if (!DidListed(domain, dids)) return;
        m_method.WriteRow(34703, domain.m_strName, DidText(domain));
        domain.m_bInclude = 0;
    });
}

bool ConfigurationCheck::PerDomainReport(const ConfigCRC8Data& record, DidList ignored) const {
    m_method.WriteRow(34701);
    bool passed = true;
    ForEachDomain(record, [&](const ConfigCRC8DomainData& domain, int) {
        // A left-out domain gets its own row and no CRC line, and it cannot fail the report.
        if (!domain.m_bInclude) {
            m_method.WriteRow(34702, domain.m_strName);
            return;
        }
        const wchar_t* status = L"Ok";
        // Equal CRCs read "Ok" even for an ignored DID. For example, payload 3A and ECU 3B read
        // "Ignoriert" for a listed DID and "Fehler" otherwise, and only the second case fails.
        if (domain.m_nCRC != domain.m_nCRCEcu) {
            status = DidListed(domain, ignored) ? L"Ignoriert" : L"Fehler";
            if (!DidListed(domain, ignored)) passed = false;
        }
        m_method.Write(DomainReportLine(status, domain.m_nCRC, domain.m_nCRCEcu, domain.m_DID, domain.m_strName));
    });
    return passed;
}

void ConfigurationCheck::CloseAfterFailure() {
    // The result of the close is ignored, and the flag is cleared in either case so that Run does
    // not close again.
    BroskCloseCh(KestrinApp()->m_pSession, m_arguments.channel, m_method.LogFile());
    m_open = false;
}

bool ConfigurationCheck::CloseChannel() {
    // After a failed close m_open stays true, so an exception later in Run would try the close
    // again.
    if (!BroskCloseCh(KestrinApp()->m_pSession, m_arguments.channel, m_method.LogFile())) {
        ShowAndWrite(L"@66253", KestrinApp()->m_sEcuName);
        return false;
    }
    m_open = false;
    return true;
}

int ConfigurationCheck::Verdict(bool passed) const {
    if (passed) {
        // Only a failed verdict is shown; a passed verdict is only logged.
        m_method.WriteRow(1364);
        return 1;
    }
    m_method.ShowAndWriteRow(1363);
    return 0;
}

CString DomainReportLine(const wchar_t* status, unsigned char payloadCrc, unsigned char ecuCrc, const unsigned char did[2],
                         const CString& name) {
    // Each CRC becomes two upper-case hex digits before being padded into its column, so 5 prints
    // as "05". The DID bytes are printed side by side, so 0xF1 and 0x00 print as "F100".
    const CString payload = FormatText(L"%02X", payloadCrc);
    const CString ecu = FormatText(L"%02X", ecuCrc);
    return FormatText(L"%10s | %13s | %7s | %02X%02X | %s", status, payload.GetString(), ecu.GetString(), did[0],
                      did[1], name.GetString());
}
