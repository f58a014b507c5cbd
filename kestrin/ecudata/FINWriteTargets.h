/*
 * Each ECU variant name is paired with a pointer to its CDCFlashData FIN writer and a flag.
 * CDCFlashData::WriteFIN finds the current ECU name with FindVariant and calls the writer through
 * the pointer. When resultPassedOn is false, it returns 1 even after a failed write. Two
 * static_asserts check the table at compile time, so a duplicated or unknown name stops the build.
 */
#pragma once
// The UDS FIN writer of each ECU variant, and whether CDCFlashData::WriteFIN passes its result
// on or gives 1 whatever the writer gives. A name is matched exactly: "mcm21t" takes no VIN.
#include <array>
#include <string_view>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/VariantTable.h"

struct FINTarget {
    std::wstring_view ecu;
    // Every writer has the signature of the WriteFINUDS family: session and channel in, an int
    // result out.
    int (CDCFlashData::*writer)(CSgCom25*, int);
    // False for the CTP01T, APS301T, ASA01T, EIS02T, IPPC01T, MCM02T, MCM21T and NGT21T rows:
    // their writer runs, but WriteFIN returns 1 whatever it gives.
    bool resultPassedOn;
};

// The immediately invoked lambda lets the table use the short aliases below. Its 88 initializers
// fill the array exactly, so a new row also needs the size raised, since an extra initializer does
// not compile.
inline constexpr std::array<FINTarget, 88> kFINTargets = [] {
    // kUDS serves 59 of the 88 rows.
    constexpr auto kUDS = &CDCFlashData::WriteFINUDS;
    constexpr auto kBM = &CDCFlashData::WriteFINUDS_BM;
    constexpr auto kBMS = &CDCFlashData::WriteFINUDS_BMS;
    constexpr auto kMCM = &CDCFlashData::WriteFINUDS_MCM;
    constexpr auto kHVAC = &CDCFlashData::WriteFINUDS_HVAC;
    return std::array<FINTarget, 88>{{
        {L"ICUC01T", kUDS, true}, {L"BMS01B", kUDS, true}, {L"RKM01B", kUDS, true}, {L"CLCS01B", kUDS, true},
        {L"ASAM01T", kUDS, true}, {L"VCCU01B", kUDS, true}, {L"VCCS01B", kUDS, true}, {L"CCU01B", kUDS, true},
        {L"CCHU01B", kUDS, true}, {L"API102B", kUDS, true}, {L"API202B", kUDS, true}, {L"API302B", kUDS, true},
        {L"API402B", kUDS, true}, {L"DCL102B", kUDS, true}, {L"DCL202B", kUDS, true}, {L"ENM01B", kUDS, true},
        {L"SRRR01T", kUDS, true}, {L"SRRL01T", kUDS, true}, {L"RDF02T", kUDS, true}, {L"MHS01B", kUDS, true},
        {L"MHS02B", kUDS, true}, {L"EHPS01B", kUDS, true}, {L"MPC01T", kUDS, true}, {L"MPC02T", kUDS, true},
        {L"ATC01B", kUDS, true}, {L"CLCR01B", kUDS, true}, {L"HVAC501B", kUDS, true}, {L"RET01T", kUDS, true},
        {L"TCM01T", kUDS, true}, {L"TCM05T", kUDS, true}, {L"TPM02T", kUDS, true}, {L"TCM04B", kUDS, true},
        {L"TCM01B", kUDS, true}, {L"TCM02B", kUDS, true}, {L"EBS01B", kUDS, true}, {L"ABS02T", kUDS, true},
        {L"EAPU02T", kUDS, true}, {L"EAPU03T", kUDS, true}, {L"VRDU01T", kUDS, true}, {L"VRDU02T", kUDS, true},
        {L"DCM101B", kUDS, true}, {L"DCM201B", kUDS, true}, {L"DCM301B", kUDS, true}, {L"DCM401B", kUDS, true},
        {L"DCM501B", kUDS, true}, {L"CPC301T", kUDS, true}, {L"CPC04T", kUDS, true}, {L"SMUX101B", kUDS, true},
        {L"MSF01T", kUDS, true}, {L"EIS01T", kUDS, true}, {L"CGW01T", kUDS, true}, {L"CGW04T", kUDS, true},
        {L"TPM01T", kUDS, true}, {L"EDCU01B", kUDS, true},
        {L"CTP01T", kUDS, false}, {L"APS301T", kUDS, false}, {L"ASA01T", kUDS, false}, {L"EIS02T", kUDS, false},
        {L"IPPC01T", kUDS, false},
        {L"SHB102B", kBM, true}, {L"SHB202B", kBM, true}, {L"BM0202B", kBM, true}, {L"BM0302B", kBM, true},
        {L"BM0402B", kBM, true}, {L"BM0502B", kBM, true}, {L"BM0602B", kBM, true}, {L"BM0702B", kBM, true},
        {L"BM0802B", kBM, true}, {L"BM0902B", kBM, true}, {L"BM1002B", kBM, true}, {L"BM1102B", kBM, true},
        {L"BM1202B", kBM, true}, {L"BM1302B", kBM, true}, {L"BM1402B", kBM, true}, {L"BM1502B", kBM, true},
        {L"HTCU01B", kBM, true},
        {L"BMS02B", kBMS, true}, {L"EDCU02B", kBMS, true},
        {L"MCM02T", kMCM, false}, {L"MCM21T", kMCM, false}, {L"NGT21T", kMCM, false},
        {L"ACM02T", kMCM, true}, {L"ACM21T", kMCM, true}, {L"ACM301T", kMCM, true},
        {L"HVAC301B", kHVAC, true}, {L"HVAC201B", kHVAC, true},
        {L"CPC302T", &CDCFlashData::WriteFINUDS_CPC302T, true},
        {L"CPC501T", &CDCFlashData::WriteFINUDS_CPC501T, true},
    }};
}();

static_assert(EveryVariantOnce(kFINTargets), "an ECU variant has one writer");
static_assert(EveryVariantKnown(kFINTargets), "an ECU variant is a known ECU name");
