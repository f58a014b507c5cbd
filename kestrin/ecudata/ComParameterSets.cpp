/*
 * Builds the communication parameters that the engine hands to the runtime when it opens an ECU
 * channel. InitializeSgComParameterArray looks up the job's ECU variant in kEcuSets. A listed
 * variant gets the base set and at most one addition, and the command line's parameters are then
 * appended as the same pointers the application holds. OpenSgChannel fills the array once, retries
 * the open through openAgain, and destroys the array only after the last failed attempt.
 * DestroyComParameterArray frees only what the engine created, skipping entries shared with the
 * application's list, and SetComParameter sets a single parameter through a temporary that is
 * destroyed on every path.
 */
#include <array>
#include <string_view>
#include <utility>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/VariantTable.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

// The one extra parameter a variant gets beyond the base set; None adds nothing.
enum class SetAddition { None, IPPC, HVAC };

struct EcuSet {
    std::wstring_view ecu;
    SetAddition addition;
};

// Short alias so that each table row stays narrow; it means the base set alone.
constexpr SetAddition B = SetAddition::None;

// ECU variants that get the engine's parameters: the base set and, for some, one addition.
// Compared exactly: "mcm21t" gets nothing.
constexpr std::array<EcuSet, 93> kEcuSets{{
    {L"ICUC01T", B},  {L"MS01T", B},    {L"COM01T", B},   {L"COM02T", B},   {L"RKM01B", B},
    {L"CDS01T", B},   {L"CLCS01B", B},  {L"ASAM01T", B},  {L"APS301T", B},  {L"CTP01T", B},
    {L"MHS01B", B},   {L"MHS02B", B},   {L"RDF02T", B},   {L"EHPS01B", B},  {L"MPC01T", B},
    {L"MPC02T", B},   {L"TCO01T", B},   {L"CLCR01B", B},  {L"ATC01B", B},   {L"MCM02T", B},
    {L"MCM21T", B},   {L"NGT21T", B},   {L"ACM02T", B},   {L"ACM21T", B},   {L"ACM301T", B},
    {L"HVAC501B", B}, {L"RET01T", B},   {L"TCM01T", B},   {L"TCM01B", B},   {L"TCM02B", B},
    {L"TCM04B", B},   {L"TCM05T", B},   {L"EBS01B", B},   {L"ABS02T", B},   {L"EAPU02T", B},
    {L"EAPU03T", B},  {L"DCM101B", B},  {L"DCM201B", B},  {L"DCM301B", B},  {L"DCM401B", B},
    {L"DCM501B", B},  {L"CPC301T", B},  {L"CPC302T", B},  {L"CPC04T", B},   {L"CPC501T", B},
    {L"EIS01T", B},   {L"EIS02T", B},   {L"ASA01T", B},   {L"MSF01T", B},   {L"SMUX101B", B},
    {L"BMS01B", B},   {L"CGW01T", B},   {L"CGW04T", B},   {L"SRRR01T", B},  {L"SRRL01T", B},
    {L"BMS02B", B},   {L"EDCU02B", B},  {L"VCCU01B", B},  {L"VCCS01B", B},  {L"HTCU01B", B},
    {L"CCU01B", B},   {L"CCHU01B", B},  {L"ENM01B", B},   {L"API102B", B},  {L"API202B", B},
    {L"API302B", B},  {L"API402B", B},  {L"DCL102B", B},  {L"DCL202B", B},  {L"SHB102B", B},
    {L"SHB202B", B},  {L"BM0202B", B},  {L"BM0302B", B},  {L"BM0402B", B},  {L"BM0502B", B},
    {L"BM0602B", B},  {L"BM0702B", B},  {L"BM0802B", B},  {L"BM0902B", B},  {L"BM1002B", B},
    {L"BM1102B", B},  {L"BM1202B", B},  {L"BM1302B", B},  {L"BM1402B", B},  {L"BM1502B", B},
    {L"TPM01T", B},   {L"TPM02T", B},   {L"EDCU01B", B},
    {L"IPPC01T", SetAddition::IPPC},  {L"VRDU01T", SetAddition::IPPC}, {L"VRDU02T", SetAddition::IPPC},
    {L"HVAC301B", SetAddition::HVAC}, {L"HVAC201B", SetAddition::HVAC},
}};

// Both checks run at compile time, so an edit of kEcuSets that breaks either one fails the build,
// not the job.
static_assert(EveryVariantOnce(kEcuSets), "an ECU variant has one set");
static_assert(EveryVariantKnown(kEcuSets), "an ECU variant is a known ECU name");

// The kind given to every parameter that the engine creates here; SetComParameter takes its kind
// from the caller instead.
constexpr int kEngineParameterKind = 3;

// The created parameter belongs to the array from here on, until DestroyComParameterArray frees
// it.
void AddParameter(ComParameterArray* parameters, const wchar_t* name, int value) {
    CString text(name);
    parameters->Add(BroskCreateComParameter(text, value, kEngineParameterKind));
}

// Matches by pointer identity, not by name, because the command line's entries are added to the
// array as the very same pointers. A null application list means no entry is the command line's.
// The scan is linear, so destroying n entries costs n times the list's length in comparisons.
bool IsCommandLineParameter(const void* parameter) {
    const ComParameterArray* commandLine = KestrinApp()->m_pComParameters;
    if (commandLine == nullptr) return false;
    for (const void* entry : *commandLine) {
        if (entry == parameter) return true;
    }
    return false;
}

// The temporary parameter of a single set, released also when the runtime throws.
class TemporaryParameter {
public:
    // The parameter is created in the constructor, so the destructor covers any throw that follows
    // it in the frame.
    TemporaryParameter(const CString& name, int value, int kind) {
        CString text(name);
        m_parameter = BroskCreateComParameter(text, value, kind);
    }
    ~TemporaryParameter() { BroskDestroyComParameter(m_parameter); }
    TemporaryParameter(const TemporaryParameter&) = delete;
    TemporaryParameter& operator=(const TemporaryParameter&) = delete;

    CComParameter* Get() const { return m_parameter; }
    // Destroys the parameter now and returns the runtime's result, clearing the member first so
    // that the destructor cannot destroy the same pointer a second time.
    int Release() { return BroskDestroyComParameter(std::exchange(m_parameter, nullptr)); }

private:
    CComParameter* m_parameter;
};

}  // namespace

// Base set: the baud rate from the application plus the fixed values 21 and 10. Parameters added
// before a throw stay in the array, and the frame then returns 0.
int CDCFlashData::CreateComParameterArray(ComParameterArray* parameters) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"CreateComParameterArray()");
    return method.Frame(OnException::ReturnZero, [&] {
        AddParameter(parameters, L"CP_BAUDRATE", KestrinApp()->m_nBaudrate);
        AddParameter(parameters, L"CP_CS_SUG", 21);
        AddParameter(parameters, L"CP_REQREPCOUNT", 10);
        return 1;
    });
}

int CDCFlashData::CreateComParameterArrayIPPC(ComParameterArray* parameters) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"CreateComParameterArrayIPPC()");
    return method.Frame(OnException::ReturnZero, [&] {
        AddParameter(parameters, L"CP_P2_TIMEOUT", 40);
        return 1;
    });
}

int CDCFlashData::CreateComParameterArrayHVAC(ComParameterArray* parameters) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"CreateComParameterArray()");
    return method.Frame(OnException::ReturnZero, [&] {
        AddParameter(parameters, L"CP_CAN_TRANSMIT", 2000);
        return 1;
    });
}

// A non-empty array is returned untouched, so a caller that reopens with the same array never gets
// duplicates. Only a listed variant sets *initType to 0; for an unlisted one it keeps the caller's
// value, yet it still receives the command line's parameters.
int CDCFlashData::InitializeSgComParameterArray(ComParameterArray* parameters, int* initType) {
    if (!parameters->IsEmpty()) return 1;
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"InitializeSgComParameterArray()");
    if (const EcuSet* set = FindVariant(kEcuSets, app->m_sEcuName)) {
        CreateComParameterArray(parameters);
        *initType = 0;
        // The addition is a single enum value, so at most one of these two calls runs; a None
        // variant runs neither.
        if (set->addition == SetAddition::IPPC) CreateComParameterArrayIPPC(parameters);
        if (set->addition == SetAddition::HVAC) CreateComParameterArrayHVAC(parameters);
    }
    // The entries are added as shared pointers, not copies, which is why DestroyComParameterArray
    // must skip them.
    if (app->m_pComParameters != nullptr) {
        // A line of 88 '~' characters framing the command line's parameters in the log.
        const CString frame(L'~', 88);
        method.Write(frame);
        for (void* entry : *app->m_pComParameters) {
            const auto* parameter = static_cast<CComParameter*>(entry);
            method.Write(FormatText(L"COM-Parameter (CmdLine) wird übernommen: Name = '%s', Wert = '%d'",
                                    parameter->m_sName.GetString(), parameter->m_nValue));
            parameters->Add(entry);
        }
        method.Write(frame);
    }
    return 1;
}

int CDCFlashData::DestroyComParameterArray(ComParameterArray* parameters, int /*channel*/) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"DestroyComParameterArray()");
    return method.Frame(OnException::ReturnZero, [&] {
        // The command line's parameters belong to the application for the whole process.
        for (void* entry : *parameters) {
            if (!IsCommandLineParameter(entry)) BroskDestroyComParameter(static_cast<CComParameter*>(entry));
        }
        // Emptied after the loop so the array keeps no pointers to freed parameters, and the next
        // InitializeSgComParameterArray sees it as empty and refills it.
        parameters->RemoveAll();
        return 1;
    });
}

// The target's session is used when one is given, otherwise the application's. After each failed
// open, openAgain decides on another try; an empty function ends the loop after a single attempt.
// On success the array stays filled for the open channel.
int CDCFlashData::OpenSgChannel(ComParameterArray* parameters, int* initType, int channel,
                                const SgChannelTarget& target, const std::function<bool()>& openAgain) {
    CKestrinApp* app = KestrinApp();
    InitializeSgComParameterArray(parameters, initType);
    // A local copy is passed by pointer, so nothing the call does through it reaches
    // target.ecuName.
    CString ecuName = target.ecuName;
    CSgCom25* session = target.session != nullptr ? target.session : app->m_pSession;
    do {
        int unused = 0;
        // Only the pin's low 16 bits survive the cast; for example 0x10007 becomes 7.
        if (BroskInitSg(session, &ecuName, parameters, static_cast<WORD>(target.pin), *initType, channel,
                        &app->m_LogFile, 0, 0, target.driverType, &unused)) {
            return 1;
        }
    } while (openAgain && openAgain());
    // Reached only after the last attempt failed, so the array built once serves every retry.
    DestroyComParameterArray(parameters, channel);
    return 0;
}

// Opens on the job's own ECU variant, pin and driver type, with the default (application) session.
int CDCFlashData::OpenSgChannel(ComParameterArray* parameters, int* initType, int channel,
                                const std::function<bool()>& openAgain) {
    const CKestrinApp* app = KestrinApp();
    return OpenSgChannel(parameters, initType, channel, {app->m_sEcuName, app->m_nPin, app->m_nDriverType},
                         openAgain);
}

// A failed set is logged as row 33584 and a failed destroy as row 33585, each with the parameter's
// name. A destroy that fails gives 0 even though the set itself worked.
int CDCFlashData::SetComParameter(CSgCom25* session, int channel, CStdioFile* log, const CString& name, int value,
                                  int kind) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"SetComParameter()", log);
    return method.Frame(
        OnException::ReturnZero,
        [&] {
            // If the set fails or throws, the destructor destroys the parameter; on success
            // Release destroys it instead.
            TemporaryParameter parameter(name, value, kind);
            if (!BroskSetComParameter(session, parameter.Get(), channel, method.LogFile())) {
                method.WriteRow(33584, name);
                return 0;
            }
            if (!parameter.Release()) {
                method.WriteRow(33585, name);
                return 0;
            }
            return 1;
        },
        33742);
}
