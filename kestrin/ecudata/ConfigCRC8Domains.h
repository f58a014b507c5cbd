#pragma once
// Walking the domains of a coding run's CRC record, and a domain's data identifier as the
// checks print and compare it ("036A": high byte, low byte, upper-case hex).
#include <algorithm>
#include <span>
#include <string_view>

#include "common/ConfigCRC8Data.h"
#include "afx/CString.h"

inline ConfigCRC8DomainData* DomainAt(const ConfigCRC8Data& record, int index) {
    return static_cast<ConfigCRC8DomainData*>(record.m_Domains[index]);
}

// Calls visit(domain, index) for each domain of the record, in coding order.
template <typename Visit>
void ForEachDomain(const ConfigCRC8Data& record, Visit&& visit) {
    for (int i = 0; i < record.m_Domains.GetSize(); ++i) visit(*DomainAt(record, i), i);
}

inline CString DidText(const ConfigCRC8DomainData& domain) {
    return FormatText(L"%02X%02X", domain.m_DID[0], domain.m_DID[1]);
}

// A list of data identifiers in the printed form, as the checks name them.
using DidList = std::span<const std::wstring_view>;

inline bool DidListed(const ConfigCRC8DomainData& domain, DidList dids) {
    const CString text = DidText(domain);
    const std::wstring_view printed(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    return std::find(dids.begin(), dids.end(), printed) != dids.end();
}
