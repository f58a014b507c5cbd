// The configuration check after the coding: the ECU variant chooses the application CRC's
// calculation and the checker; the run's CRC record ends here on every path.
#include <array>
#include <string_view>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/VariantTable.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

using Calculation = int (CDCFlashData::*)();
using Checker = int (CDCFlashData::*)(CSgCom25*, int, int, CString, int, int);

// One row per ECU variant. When calculate is set it runs before check.
struct CheckEntry {
    std::wstring_view ecu;
    Calculation calculate;   // null: none
    Checker check;
};

// Short names for the calculation and the two checkers that most rows share.
constexpr Calculation kCrc = &CDCFlashData::CalculateConfiguarationCRC;
constexpr Calculation kNone = nullptr;
constexpr Checker kEcu = &CDCFlashData::CheckConfigurationCRC_ECU;
constexpr Checker kCtp = &CDCFlashData::CheckConfiguration_CTP;

// Matched exactly: "cgw01t" is not checked.
constexpr std::array<CheckEntry, 90> kChecks{{
    {L"ICUC01T", kCrc, kEcu},   {L"RKM01B", kCrc, kEcu},   {L"CLCS01B", kCrc, kEcu},  {L"VCCU01B", kCrc, kEcu},
    {L"CCU01B", kCrc, kEcu},    {L"CCHU01B", kCrc, kEcu},  {L"VCCS01B", kCrc, kEcu},  {L"ENM01B", kCrc, kEcu},
    {L"MHS01B", kCrc, kEcu},    {L"MHS02B", kCrc, kEcu},   {L"EHPS01B", kCrc, kEcu},  {L"ATC01B", kCrc, kEcu},
    {L"CLCR01B", kCrc, kEcu},   {L"MCM02T", kCrc, kEcu},   {L"MCM21T", kCrc, kEcu},   {L"NGT21T", kCrc, kEcu},
    {L"ACM02T", kCrc, kEcu},    {L"ACM21T", kCrc, kEcu},   {L"ACM301T", kCrc, kEcu},  {L"RET01T", kCrc, kEcu},
    {L"TCM01B", kCrc, kEcu},    {L"TCM02B", kCrc, kEcu},   {L"TCM04B", kCrc, kEcu},   {L"EAPU02T", kCrc, kEcu},
    {L"EAPU03T", kCrc, kEcu},   {L"VRDU01T", kCrc, kEcu},  {L"VRDU02T", kCrc, kEcu},  {L"DCM101B", kCrc, kEcu},
    {L"DCM201B", kCrc, kEcu},   {L"DCM301B", kCrc, kEcu},  {L"DCM401B", kCrc, kEcu},  {L"DCM501B", kCrc, kEcu},
    {L"CPC301T", kCrc, kEcu},   {L"CPC04T", kCrc, kEcu},   {L"ASA01T", kCrc, kEcu},   {L"MSF01T", kCrc, kEcu},
    {L"EIS01T", kCrc, kEcu},    {L"COM01T", kCrc, kEcu},   {L"COM02T", kCrc, kEcu},   {L"CDS01T", kCrc, kEcu},
    {L"TPM01T", kCrc, kEcu},    {L"EDCU01B", kCrc, kEcu},
    {L"TPM02T", &CDCFlashData::CalculateConfiguarationCRC_TPM02T, kEcu},
    {L"EBS01B", &CDCFlashData::CalculateConfiguarationCRC_EBS, kEcu},
    {L"CGW01T", kNone, &CDCFlashData::CheckConfigurationCRC_CGW},
    {L"CGW04T", kNone, &CDCFlashData::CheckConfigurationCRC_CGW04T},
    {L"TCM01T", kNone, &CDCFlashData::CheckConfigurationCRC_TCM},
    {L"IPPC01T", kNone, &CDCFlashData::CheckConfigurationCRC_IPPC},
    {L"SMUX101B", kNone, &CDCFlashData::CheckConfigurationCRC_SMUX},
    {L"HTCU01B", kNone, &CDCFlashData::CheckConfigurationCRC_SMUX},
    {L"MPC02T", kNone, &CDCFlashData::CheckConfigurationCRC_MPC02T},
    {L"ASAM01T", kCrc, kCtp},   {L"APS301T", kCrc, kCtp},  {L"CTP01T", kCrc, kCtp},   {L"BMS02B", kCrc, kCtp},
    {L"EDCU02B", kCrc, kCtp},   {L"API102B", kCrc, kCtp},  {L"API202B", kCrc, kCtp},  {L"API302B", kCrc, kCtp},
    {L"API402B", kCrc, kCtp},   {L"DCL102B", kCrc, kCtp},  {L"DCL202B", kCrc, kCtp},  {L"SHB102B", kCrc, kCtp},
    {L"SHB202B", kCrc, kCtp},   {L"BM0202B", kCrc, kCtp},  {L"BM0302B", kCrc, kCtp},  {L"BM0402B", kCrc, kCtp},
    {L"BM0502B", kCrc, kCtp},   {L"BM0602B", kCrc, kCtp},  {L"BM0702B", kCrc, kCtp},  {L"BM0802B", kCrc, kCtp},
    {L"BM0902B", kCrc, kCtp},   {L"BM1002B", kCrc, kCtp},  {L"BM1102B", kCrc, kCtp},  {L"BM1202B", kCrc, kCtp},
    {L"BM1302B", kCrc, kCtp},   {L"BM1402B", kCrc, kCtp},  {L"BM1502B", kCrc, kCtp},  {L"SRRR01T", kCrc, kCtp},
    {L"SRRL01T", kCrc, kCtp},   {L"MPC01T", kCrc, kCtp},   {L"RDF02T", kCrc, kCtp},   {L"ABS02T", kCrc, kCtp},
    {L"MS01T", kCrc, kCtp},
    {L"TCM05T", kCrc, &CDCFlashData::CheckConfiguration_TCM05T},
    {L"EIS02T", kCrc, &CDCFlashData::CheckConfigurationCRC_EIS02T},
    {L"CPC501T", kCrc, &CDCFlashData::CheckConfigurationCRC_CPC501T},
    {L"HVAC301B", kCrc, &CDCFlashData::CheckConfigurationCRC_HVAC},
    {L"HVAC201B", kCrc, &CDCFlashData::CheckConfigurationCRC_HVAC},
    {L"HVAC501B", kNone, &CDCFlashData::CheckConfigurationCRC_HVACNG},
}};

// Both checks run while compiling, so a table that fails either one does not build.
static_assert(EveryVariantOnce(kChecks), "an ECU variant has one check");
static_assert(EveryVariantKnown(kChecks), "an ECU variant is a known ECU name");

}  // namespace

// Looks up the application's ECU name, runs the matching calculation and checker, and then always
// destroys the CRC record. The checker's result, or 0 after an exception, is returned.
int CDCFlashData::CheckConfigurationCRC(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                        int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"CheckConfigurationCRC()");
    const int result = method.Frame(OnException::ReturnZero, [&] {
        // The lookup uses the application's m_sEcuName, not the ecuName parameter. ecuName is only
        // passed on to the checker.
        const CheckEntry* entry = FindVariant(kChecks, KestrinApp()->m_sEcuName);
        // An unlisted variant counts as passed. Nothing is calculated or checked, but the record
        // is still destroyed below.
        if (entry == nullptr) return 1;
        // The calculation's return value is discarded; only the checker's result decides.
        if (entry->calculate) (this->*entry->calculate)();
        return (this->*entry->check)(session, pin, initType, ecuName, driverType, channel);
    });
    // Nothing of the run uses the record after the check; the member must not outlive it.
    BroskDestroyConfigCRC8Data(session, m_pConfigCRC8Data, channel, method.LogFile());
    // Clearing the member keeps a later call from reaching the destroyed record through it.
    m_pConfigCRC8Data = nullptr;
    return result;
}
