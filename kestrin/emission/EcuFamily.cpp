/*
 * Maps an ECU variant name to its XML family by exact comparison; ACM301T and any unlisted name
 * fall to None.
 */
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/emission/EcuFamily.h"

XmlFamily XmlFamilyOf(const CString& ecuName) {
    if (IsEcu(ecuName, L"MCM02T") || IsEcu(ecuName, L"MCM21T") || IsEcu(ecuName, L"NGT21T")) return XmlFamily::MCM;
    if (IsEcu(ecuName, L"ACM02T") || IsEcu(ecuName, L"ACM21T")) return XmlFamily::ACM;
    if (IsEcu(ecuName, L"CPC02T") || IsEcu(ecuName, L"CPC04T") || IsEcu(ecuName, L"CPC301T")) return XmlFamily::CPC2PLUS;
    return XmlFamily::None;
}
