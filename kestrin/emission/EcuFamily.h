#pragma once
// The ECU families of the ECU data XML, chosen by the job's ECU variant name (compared
// exactly): which HEADER and ECU elements a file has, which header values are filled.
#include "afx/CString.h"

enum class XmlFamily {
    MCM,        // MCM02T, MCM21T, NGT21T
    ACM,        // ACM02T, ACM21T
    CPC2PLUS,   // CPC02T, CPC04T, CPC301T
    None,       // any other name, ACM301T among them: neither element
};

XmlFamily XmlFamilyOf(const CString& ecuName);
