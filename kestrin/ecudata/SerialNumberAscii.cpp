// Which ECUs report their serial number as characters; the others get it as hex digits.
#include <array>
#include <string_view>

#include "kestrin/ecudata/CommonData.h"

namespace {

constexpr std::array<std::wstring_view, 73> kAsciiSerialNumberEcus = {
    L"SMUX101B", L"MS01T",    L"CDS01T",   L"CDS02T",   L"COM01T",   L"COM02T",   L"VRDU01T",  L"VRDU02T",
    L"CLCS01B",  L"EHPS01B",  L"CTP01T",   L"CLCR01B",  L"ICUC01T",  L"CPC301T",  L"CPC302T",  L"CPC501T",
    L"DCM101B",  L"DCM201B",  L"DCM301B",  L"DCM401B",  L"DCM501B",  L"HVAC501B", L"IPPC01T",  L"MCM21T",
    L"TCO01T",   L"TCO02T",   L"MCM02T",   L"EAPU02T",  L"EAPU03T",  L"CPC04T",   L"ATC01B",   L"MPC01T",
    L"MPC02T",   L"RKM01B",   L"MHS01B",   L"MHS02B",   L"NGT21T",   L"TCM02B",   L"TPM01T",   L"EMGW01B",
    L"VCCU01B",  L"CCHU01B",  L"VCCS01B",  L"API102B",  L"API202B",  L"API302B",  L"API402B",  L"DCL102B",
    L"DCL202B",  L"APS301T",  L"CCU01B",   L"HMGW01B",  L"ASAM01T",  L"SHB102B",  L"SHB202B",  L"BM0202B",
    L"BM0302B",  L"BM0402B",  L"BM0502B",  L"BM0602B",  L"BM0702B",  L"BM0802B",  L"BM0902B",  L"BM1002B",
    L"BM1102B",  L"BM1202B",  L"BM1302B",  L"BM1402B",  L"BM1502B",  L"HTCU01B",  L"RDF02T",   L"CGW01T",
    L"CGW04T",
};

constexpr bool NoEmptyName() {
    for (std::wstring_view name : kAsciiSerialNumberEcus) {
        if (name.empty()) return false;
    }
    return true;
}
// The array's size fixes the count; an initializer left out would show as an empty name.
static_assert(NoEmptyName(), "every ECU of the list has a name");

}  // namespace

int CCommonData::IsSerialNumberAscii(const CString& ecuName) {
    for (std::wstring_view name : kAsciiSerialNumberEcus) {
        if (ecuName.CompareNoCase(name.data()) == 0) return 1;   // the literals end in a zero
    }
    return 0;
}
