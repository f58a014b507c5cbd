#include "kestrin/emission/EcuFamily.h"

XmlFamily XmlFamilyOf(const CString& ecuName) {
    if (ecuName == L"MCM02T" || ecuName == L"MCM21T" || ecuName == L"NGT21T") return XmlFamily::MCM;
    if (ecuName == L"ACM02T" || ecuName == L"ACM21T") return XmlFamily::ACM;
    if (ecuName == L"CPC02T" || ecuName == L"CPC04T" || ecuName == L"CPC301T") return XmlFamily::CPC2PLUS;
    return XmlFamily::None;
}
