// The reload of the configuration that the ECU's supplier delivered, in place of a coding
// from the vehicle data.
#include <cstring>
#include <string>
#include <vector>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/ecudata/SingleResultJob.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"

namespace {

// The security access of a variant: its job and, for CPC301T, the access value key of its
// one UWORD input. Every other variant runs the pre-service text of the command line.
struct SecurityAccess {
    const wchar_t* variant;
    const wchar_t* job;
    const wchar_t* accessKey;   // null: the job takes no input
};
constexpr SecurityAccess kSecurityAccess[] = {
    {L"CPC301T", L"DJ_SecurityAccess_level_AS", L"CPC301T_Reload"},
    {L"CPC302T", L"DJ_SecurityAccess_Level_AS", nullptr},
    {L"CPC501T", L"DJ_SecurityAccess_Config_AS", nullptr},
    {L"ASAM01T", L"DJ_SecurityAccess_Routinen_Control", nullptr},
};

struct FragmentSetting {
    const wchar_t* variant;
    const wchar_t* fragment;
    const wchar_t* choice;
    int beforeRow;
    int failureRow;
};
// In order; a failed setting ends the reload, so a later one of the variant is not tried.
constexpr FragmentSetting kFragmentSettings[] = {
    {L"MSF01T", L"Usage of GVC", L"deactivated", 1440, 1441},
    {L"ABS02T", L"Baudrate autosense function mode", L"Auto Sense Always ON", 34714, 34715},
    {L"ABS02T", L"QZT Specific Automatic GVC Data Import", L"disabled", 34714, 34715},
};

struct VariantWait {
    const wchar_t* variant;
    DWORD ms;
};
constexpr VariantWait kWaitsAfterRoutine[] = {
    {L"TCM05T", 1000}, {L"DCM101B", 1000}, {L"DCM201B", 1000}, {L"DCM301B", 1000},
    {L"DCM401B", 1000}, {L"DCM501B", 1000}, {L"RKM01B", 3000},
};
constexpr VariantWait kWaitsAfterReset[] = {
    {L"VRDU01T", 9000},  {L"VRDU02T", 9000}, {L"ATS01T", 11000}, {L"CGW01T", 2000},  {L"CGW04T", 2000},
    {L"ICUC01T", 2000},  {L"EDCU01B", 2000}, {L"TPM01T", 2000},  {L"ATC01B", 10000}, {L"API102B", 8000},
    {L"API202B", 8000},  {L"API302B", 8000}, {L"API402B", 8000}, {L"DCL102B", 8000}, {L"DCL202B", 8000},
};
constexpr DWORD kWaitAfterReset = 3000;

constexpr const wchar_t* kReopened[] = {L"CPC301T", L"ABS02T", L"MSF01T", L"CPC501T"};
// CPC501T opens again after these runtime errors, up to kReopenRetries times.
constexpr int kReopenErrors[] = {2142, 1025};
constexpr int kReopenRetries = 30;

template <typename Table>
auto Find(const Table& table, const CString& variant) -> decltype(&table[0]) {
    for (const auto& row : table) {
        if (variant == row.variant) return &row;
    }
    return nullptr;
}

bool Listed(const auto& names, const CString& variant) {
    for (const wchar_t* name : names) {
        if (variant == name) return true;
    }
    return false;
}

DWORD WaitOf(const auto& table, const CString& variant) {
    const auto* row = Find(table, variant);
    return row ? row->ms : 0;
}

// A record of the library, released through it however the holder is left.
class LibraryRecord {
public:
    LibraryRecord() { BroskAllocData(&m_record); }
    ~LibraryRecord() {
        if (m_record) BroskDestroyData(&m_record);
    }
    LibraryRecord(const LibraryRecord&) = delete;
    LibraryRecord& operator=(const LibraryRecord&) = delete;
    DiagData* Get() const { return m_record; }

private:
    DiagData* m_record = nullptr;
};

// Closes the channel and opens it again on the engine's parameters; CPC501T tries again after
// the runtime errors that a rebooting ECU gives. The texts of the close and the open name the
// ECU, as they do wherever else a channel is closed or opened.
int ReopenAfterReload(CDCFlashData& engine, const EngineMethod& method, CSgCom25* session, int channel) {
    CKestrinApp* app = KestrinApp();
    CStdioFile* log = &app->m_LogFile;
    const CString variant = app->m_sEcuName;
    method.ShowAndWrite(EngineMethod::Text(L"@64443"));
    method.ShowAndWrite(EngineMethod::Text(L"@886"));
    if (!BroskCloseCh(session, channel, log)) {
        method.ShowAndWrite(EngineMethod::Text(L"@66253", variant));
        return 0;
    }
    Sleep(1000);
    method.ShowAndWrite(EngineMethod::Text(L"@11095", variant));
    method.ShowAndWrite(EngineMethod::Text(L"@886"));
    const CString notOpened = EngineMethod::Text(L"@64372", variant);
    int retry = 0;
    // CPC501T opens again on the same array while the runtime reports a rebooting ECU.
    const auto openAgain = [&] {
        if (variant != L"CPC501T") return false;
        method.Write(notOpened);
        const int error = BroskGetLastDorvexErrorNumber(session);
        if (retry >= kReopenRetries || (error != kReopenErrors[0] && error != kReopenErrors[1])) return false;
        ++retry;
        BroskCloseCh(session, channel, log);
        Sleep(1000);
        method.WriteRow(34166);
        return true;
    };
    int initType = 0;
    const SgChannelTarget target{variant, app->m_nPin, app->m_nDriverType, session};
    if (engine.OpenSgChannel(&engine.m_ComParameterArray, &initType, channel, target, openAgain)) return 1;
    method.ShowAndWrite(notOpened);
    return 0;
}

}  // namespace

int CDCFlashData::ReloadOriginalSupplierConfiguration(CSgCom25* session, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReloadOriginalSupplierConfiguration()");
    CKestrinApp* app = KestrinApp();
    CStdioFile* log = &app->m_LogFile;
    const CString variant = app->m_sEcuName;
    return method.Frame(OnException::ReturnZero, [&] {
        method.ShowAndWriteRow(1349);
        if (!UDSSessionControl(channel, 0x03, log)) {
            method.ShowAndWriteRow(1350);
            return 0;
        }

        method.WriteRow(1351);
        method.Show(EngineMethod::Message(1351));
        const SecurityAccess* access = Find(kSecurityAccess, variant);
        std::vector<JobInput> inputs;
        if (access && access->accessKey) {
            JobInput value{DSP_TYPE_UWORD, {}};
            if (!ReadAccessValue(method, access->accessKey, &value.value)) {
                method.ShowAndWriteRow(1352);
                return 0;
            }
            inputs.push_back(value);
        }
        const CString job = access ? CString(access->job) : app->m_sPreService;
        JobResult result;
        if (!RunSingleResultJob(method, job.GetString(), channel, &result, {session, inputs.empty() ? nullptr : &inputs})) {
            method.ShowAndWriteRow(1352);
            return 0;
        }

        method.ShowAndWriteRow(1353);
        if (!UDSReloadSupplierConfiguration(channel, log)) {
            method.ShowAndWriteRow(1354);
            return 0;
        }
        if (const DWORD wait = WaitOf(kWaitsAfterRoutine, variant)) Sleep(wait);

        for (const FragmentSetting& setting : kFragmentSettings) {
            if (variant != setting.variant) continue;
            const CString fragment(setting.fragment);
            const CString choice(setting.choice);
            method.WriteRow(setting.beforeRow, fragment, choice);
            LibraryRecord record;
            const std::string ansi = win32::WideToAnsi(choice.GetString());
            std::memcpy(record.Get()->data, ansi.c_str(), ansi.size() + 1);
            record.Get()->length = static_cast<int>(ansi.size());
            record.Get()->type = DSP_TYPE_CHOICE;
            if (!BroskSetVarcodeFragmentValue(session, fragment, channel, log, record.Get())) {
                method.WriteRow(setting.failureRow, fragment, choice);
                return 0;
            }
        }

        method.ShowAndWrite(EngineMethod::Text(L"@66364"));
        if (!UDSResetECU(channel, 0x01, log)) {
            method.ShowAndWrite(EngineMethod::Text(L"@66249"));
            return 0;
        }
        Sleep(kWaitAfterReset);
        if (const DWORD wait = WaitOf(kWaitsAfterReset, variant)) Sleep(wait);

        if (!Listed(kReopened, variant)) return 1;
        return ReopenAfterReload(*this, method, session, channel);
    });
}

