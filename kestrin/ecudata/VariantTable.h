#pragma once
// Tables of entries by ECU variant name (a member `ecu`): a name is matched exactly, letter
// case included, and each name has one entry, checked at compile time:
//
//   static_assert(EveryVariantOnce(kTable), "an ECU variant has one entry");
//   if (const auto* entry = FindVariant(kTable, app->m_sEcuName)) ...
#include <array>
#include <string_view>

#include "afx/CString.h"

template <typename Entry, std::size_t N>
constexpr bool EveryVariantOnce(const std::array<Entry, N>& table) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            if (table[i].ecu == table[j].ecu) return false;
        }
    }
    return true;
}

template <typename Entry, std::size_t N>
const Entry* FindVariant(const std::array<Entry, N>& table, const CString& ecu) {
    const std::wstring_view wanted(ecu.GetString(), static_cast<std::size_t>(ecu.GetLength()));
    for (const Entry& entry : table) {
        if (entry.ecu == wanted) return &entry;
    }
    return nullptr;
}
