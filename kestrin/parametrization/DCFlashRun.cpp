// The parametrization run of one ECU: the order of its steps, the one failure tail and the
// success end.
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/parametrization/ParametrizationRun.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/StatusGlobals.h"
#include "win32/LastError.h"
#include "win32/Stop.h"

#include <cerrno>
#include <new>

namespace {

// The number of the success end, after the last step of the table.
constexpr int kSuccessEndStep = 32;

// Which of the tail's actions a failing step takes.
bool ClosesTheChannel(int step) { return (step >= 11 && step <= 20) || (step >= 22 && step <= 24); }
bool RemovesTheDescriptionFile(int step) { return step >= 8 && step <= 28; }
bool StopsTheRuntime(int step) { return step >= 7 && step <= 29; }
// From the record on, the reports carry the identification texts of the hardware check.
bool ReportsTheIdentification(int step) { return step >= 18; }
bool ResetsTheIdentification(int step) { return step >= 14; }
// The engine-number step's row is its only line.
bool LogsTheAbort(int step) { return step != 14; }

}  // namespace

const ParametrizationRun::StepRow ParametrizationRun::kSteps[] = {
    {1, &ParametrizationRun::Start, L"020000011"},
    {2, &ParametrizationRun::ServiceLists, L"020000011"},
    {3, &ParametrizationRun::ParameterList, L"020000011"},
    {4, &ParametrizationRun::EmissionRecord, L"020000011"},
    {5, &ParametrizationRun::Announce, L"020000011"},
    {6, &ParametrizationRun::RuntimeStart, L"030000014"},
    {7, &ParametrizationRun::DescriptionFile, L"020000012"},
    {8, &ParametrizationRun::Channel, L"020000017"},
    {9, &ParametrizationRun::DescriptionPartNumber, L"020000017"},
    {10, &ParametrizationRun::RuntimeInformation, L"020000017"},
    {11, &ParametrizationRun::EarlyFin, L"020000015"},
    {12, &ParametrizationRun::Identification, L"020000020"},
    {13, &ParametrizationRun::TelematicsUnit, L"020000013"},
    {14, &ParametrizationRun::EngineNumber, L"020034697"},
    {15, &ParametrizationRun::HardwarePartNumberEntry, L"020000020"},
    {16, &ParametrizationRun::HardwareCheck, L"020000020"},
    {17, &ParametrizationRun::SupplierConfiguration, L"020000020"},
    {18, &ParametrizationRun::HardwareAccepted, L"020000020"},
    {19, &ParametrizationRun::CrcRecord, L"020000013"},
    {20, &ParametrizationRun::Unlock, L"020000013"},
    {21, &ParametrizationRun::XmlRecord, L"020000044"},
    {22, &ParametrizationRun::Coding, L"020000013"},
    {23, &ParametrizationRun::Fin, L"020000015"},
    {24, &ParametrizationRun::Reset, L"020000018"},
    {25, &ParametrizationRun::KeyRecordEnd, L"020000023"},
    {26, &ParametrizationRun::ChannelClose, L"020000023"},
    {27, &ParametrizationRun::CrcCheck, L"020000023"},
    {28, &ParametrizationRun::EmissionDocumentation, L"020000044"},
    {29, &ParametrizationRun::DescriptionFileRemoval, L"020000019"},
    {30, &ParametrizationRun::Ignition, L"020000043"},
    {31, &ParametrizationRun::RuntimeStop, L"020000035"},
};

ParametrizationRun::ParametrizationRun(CDCFlashData& engine, HWND statusWindow)
    : m_engine(engine),
      m_app(*KestrinApp()),
      m_statusWindow(statusWindow),
      m_method(engine, engine.m_strDCFlashClassName, L"RunDCFlashPara()", &KestrinApp()->m_LogFile),
      m_session(KestrinApp()->m_pSession) {}

ParametrizationRun::~ParametrizationRun() { FreeLists(); }

int ParametrizationRun::Run() {
    for (const StepRow& row : kSteps) {
        m_fatalCode = row.fatalCode;
        CString code;
        try {
            code = (this->*row.step)();
        } catch (const std::bad_alloc&) {
            // The machine's memory ran out (a secret's spellings could not be made): the
            // surroundings' failure, told with its cause, never the step's own refusal.
            ShowAndWrite(FormatText(L"Der Arbeitsspeicher reicht nicht aus (%s); der Auftrag wird abgebrochen.",
                                    win32::SystemErrorText(ENOMEM).c_str()));
            code = L"020000003";
        } catch (...) {
            Write(EngineMethod::Message(kFatalErrorRow, m_method.QualifiedName()));
            code = m_fatalCode;
        }
        if (!code.IsEmpty()) return Fail(row.number, code);
    }
    // A job whose log lost a line, or that was asked to stop, never ends as a success.
    if (const CString code = BrokenJob(); !code.IsEmpty()) return Fail(kSuccessEndStep, code);
    return SuccessEnd();
}

CString ParametrizationRun::BrokenJob() const {
    const CString why = m_app.BrokenJobText();
    if (why.IsEmpty()) return {};
    const CString aborted = EngineMethod::Text(L"@50311");
    Show(EngineMethod::Text(L"%1%\r\n%2%", why, aborted));
    // Two lines of the log: a log line holds no line break. The stop line stands once, also
    // when the report after it would log it.
    if (m_app.StoppedOnly()) {
        m_app.LogStopReason();
    } else {
        Write(why);
    }
    Write(aborted);
    return L"020000003";
}

CString ParametrizationRun::SurroundingsFailure() const {
    if (win32::SurroundingsFailureCause() == 0) return {};
    // The job takes the platform's stop as its own before it says why it ends.
    m_app.m_JobState.HoldsStand();
    return BrokenJob();
}

template <typename Call>
void ParametrizationRun::Guarded(Call&& call) const {
    try {
        call();
    } catch (...) {
        Write(EngineMethod::Message(kFatalErrorRow, m_method.QualifiedName()));
    }
}

// The service lists are emptied here: freeing a group leaves its entries dangling.
void ParametrizationRun::FreeLists() {
    m_engine.FreePartNumberEntryArray(&m_partNumbers);
    m_engine.FreeDiagserviceStructArray(&m_after);
    m_after.RemoveAll();
    m_engine.FreeDiagserviceStructArray(&m_before);
    m_before.RemoveAll();
}

// Each record is destroyed only when it was made, and its pointer cleared at once.
void ParametrizationRun::DestroyRecords() {
    CStdioFile* log = &m_app.m_LogFile;
    if (DCFlashStruct* record = m_engine.m_pDCFlashStruct) {
        // The part-number record leaves its XML record to its owner, the library.
        if (XMLData* document = record->m_pXMLData) {
            record->m_pXMLData = nullptr;
            Guarded([&] { BroskDestroyXMLData(m_session, document, 1, log); });
        }
        m_engine.ReleaseDCFlashStruct();
    }
    if (ConfigCRC8Data* crc = m_engine.m_pConfigCRC8Data) {
        m_engine.m_pConfigCRC8Data = nullptr;
        Guarded([&] { BroskDestroyConfigCRC8Data(m_session, crc, 1, log); });
    }
    if (ConfigZKBData* key = m_engine.m_pConfigZKBData) {
        m_engine.m_pConfigZKBData = nullptr;
        Guarded([&] { BroskDestroyConfigZKBData(m_session, key, 1, log); });
    }
}

int ParametrizationRun::Fail(int step, const CString& code, bool emptiesTemp) {
    CStdioFile* log = &m_app.m_LogFile;
    if (LogsTheAbort(step)) Write(EngineMethod::Text(L"@50311"));
    if (ClosesTheChannel(step)) Guarded([&] { BroskCloseCh(m_session, 1, log); });
    if (RemovesTheDescriptionFile(step)) Guarded([&] { BroskRemoveCBFFile(m_session, m_app.m_sCbfFile, log); });
    if (StopsTheRuntime(step)) Guarded([&] { BroskDestroyDorvex(m_session, log); });
    if (emptiesTemp) m_app.DelTempFiles();
    FreeLists();
    DestroyRecords();
    // The channel's parameters go as at the success end, so that nothing the run made outlives it.
    m_engine.DestroyComParameterArray(&m_engine.m_ComParameterArray, 1);
    m_app.m_sReturnCode = code;
    const bool identified = ReportsTheIdentification(step);
    const CString first = identified ? m_hwPartNumber : m_partText;
    const CString second = identified ? m_hwVersion : CString();
    const CString third = identified ? m_ecuText : CString();
    m_app.MakeRueckDoku(1, first, second, m_app.m_sVin, third);
    if (ResetsTheIdentification(step)) {
        m_app.m_IdBlock.Reset();
        m_engine.m_UDSIdentData.Clear();
    }
    m_app.FinishJob(1, first, second, m_app.m_sVin, third);
    m_engine.CloseAndCopyLogFile(log);
    return 0;
}

int ParametrizationRun::SuccessEnd() {
    // What the job unpacked must not outlive it: a job that leaves it behind is no success.
    // It has then logged what it could not delete: the failure tail does not try again.
    if (!m_app.DelTempFiles()) return Fail(kSuccessEndStep, L"020000003", false);
    m_app.m_sReturnCode.Empty();
    const CString documenting = EngineMethod::Text(L"%1% ...", EngineMethod::Text(L"@126509"));
    ShowAndWrite(documenting);
    m_app.MakeRueckDoku(0, m_hwPartNumber, m_hwVersion, m_app.m_sVin, m_ecuText);
    FreeLists();
    m_engine.DestroyComParameterArray(&m_engine.m_ComParameterArray, 1);
    // From the first report on, a broken job state fails the reports still to come; the run
    // then says so, never that it ended well.
    const CString done = EngineMethod::Text(L"@52064");
    if (BrokenJob().IsEmpty()) {
        ShowAndWrite(done);
        Write(L"ReturnCode:0");
    }
    m_engine.m_UDSIdentData.Clear();
    m_app.m_IdBlock.Reset();
    if (!m_emission) {
        m_app.FinishJob(0, m_hwPartNumber, m_hwVersion, m_app.m_sVin, m_ecuText);
    } else {
        Show(EngineMethod::Text(L"%1% EURO 6 ...", EngineMethod::Text(L"@126509")));
        m_app.FinishJob(0, m_hwPartNumber, m_hwVersion, m_app.m_sVin, m_ecuText, m_app.m_psXmlBase64);
        delete m_app.m_psXmlBase64;
        m_app.m_psXmlBase64 = nullptr;
    }
    if (m_app.m_JobState.Broken()) return 0;
    Show(done);
    return 1;
}

int CDCFlashData::RunDCFlashPara(HWND statusDialog) {
    ParametrizationRun run(*this, statusDialog);
    return run.Run();
}
