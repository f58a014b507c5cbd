// The named jobs of the run: the initialisation, seed and key jobs and single jobs between
// frame lines, the unlock before a reset and the end of the diagnostic mode. Each runs once
// on channel 1; an exception of the runtime passes on to the caller.
#include <vector>

#include "common/ConfigZKBData.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/ecudata/SingleResultJob.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

constexpr int kJobChannel = 1;

// The seed as the key calculation takes it: a text without its blanks, or the bytes of a
// dump as upper-case hexadecimal digits. False for any other result type.
bool SeedText(const JobResult& result, CString* seed) {
    seed->Empty();
    if (result.type == DSP_TYPE_UBYTEP) {
        for (int i = 0; i < result.text.GetLength(); ++i) {
            if (result.text[i] != L' ') *seed += result.text[i];
        }
        return true;
    }
    if (result.type == DSP_TYPE_DUMP) {
        for (BYTE byte : result.bytes) seed->AppendFormat(L"%02X", static_cast<unsigned>(byte));
        return true;
    }
    return false;
}

}  // namespace

int CDCFlashData::DoJob(CSgCom25* session, const CString& job) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"DoJob()");
    JobResult result;
    return RunSingleResultJob(method, job.GetString(), kJobChannel, &result, {session, nullptr, JobLog::Framed});
}

int CDCFlashData::DoInitialisierung(CSgCom25* session) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"DoInitialisierung()");
    JobResult result;
    return RunSingleResultJob(method, KestrinApp()->m_sInitJob.GetString(), kJobChannel, &result,
                              {session, nullptr, JobLog::Framed});
}

int CDCFlashData::DoGetSeed(CSgCom25* session, ConfigZKBData* record) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"DoGetSeed()");
    JobResult result;
    if (!RunSingleResultJob(method, record->m_strSeedService.GetString(), kJobChannel, &result,
                            {session, nullptr, JobLog::Framed})) {
        return 0;
    }
    CString seed;
    if (!SeedText(result, &seed)) {
        // No seed can be had from it: asking for a key would only fail later, and for a
        // seed that the ECU never sent.
        method.WriteRow(33686);
        return 0;
    }
    BroskSetZKBSeed(record, &seed);
    return 1;
}

int CDCFlashData::DoWriteKey(CSgCom25* session, ConfigZKBData* record) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"DoWriteKey()");
    // The log goes out with the return documentation: the key stays out of it.
    const std::vector<JobInput> inputs{{DSP_TYPE_UBYTEP, record->m_strKey, L"****"}};
    JobResult result;
    return RunSingleResultJob(method, record->m_strKeyService.GetString(), kJobChannel, &result,
                              {session, &inputs, JobLog::Framed});
}

int CDCFlashData::UnlockBeforeReset(CSgCom25* session) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"UnlockBeforeReset()");
    method.Write(EngineMethod::Text(L"@92645", app->m_sEcuName) + L"..");
    JobResult result;
    if (!RunSingleResultJob(method, app->m_sPreService.GetString(), kJobChannel, &result, {session})) {
        method.Write(EngineMethod::Text(L"@92646"));
        return 0;
    }
    return 1;
}

int CDCFlashData::EndDiagnosticMode(CSgCom25* session) {
    CKestrinApp* app = KestrinApp();
    if (app->m_sPostService == L"NONE") return 1;
    const EngineMethod method(*this, m_strDCFlashClassName, L"EndDiagnosticMode()");
    method.WriteRow(1253);
    JobResult result;
    if (!RunSingleResultJob(method, app->m_sPostService.GetString(), kJobChannel, &result, {session})) {
        method.WriteRow(1254);
        return 0;
    }
    return 1;
}
