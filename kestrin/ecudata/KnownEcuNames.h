#pragma once
// Every ECU name that a rule of the job names (the variant tables, the steps a name chooses,
// the emission documents, the download library's variants), as the rules spell it. The rules
// compare names exactly; the runtime and the data search take a name in any letter case. A
// name that is one of these in other letters is therefore taken as this spelling once, before
// the job touches anything (KnownEcuSpelling), so that no rule misses the ECU the runtime
// talks to.
#include <array>
#include <optional>
#include <string_view>

inline constexpr std::wstring_view kKnownEcuNames[] = {
    L"ABS02T",   L"ACM02T",   L"ACM21T",   L"ACM301T",  L"API102B",  L"API202B",    L"API302B",    L"API402B",
    L"APS301T",  L"ASA01T",   L"ASAM01T",  L"ATC01B",   L"ATS01T",   L"BM0202B",    L"BM0302B",    L"BM0402B",
    L"BM0502B",  L"BM0602B",  L"BM0702B",  L"BM0802B",  L"BM0902B",  L"BM1002B",    L"BM1102B",    L"BM1202B",
    L"BM1302B",  L"BM1402B",  L"BM1502B",  L"BMS01B",   L"BMS02B",   L"CCHU01B",    L"CCU01B",     L"CDS01T",
    L"CDS02T",   L"CGW01T",   L"CGW04T",   L"CLCR01B",  L"CLCS01B",  L"COM01T",     L"COM02T",     L"CPC02T",
    L"CPC04T",   L"CPC301T",  L"CPC302T",  L"CPC501T",  L"CTP01T",   L"DCL102B",    L"DCL202B",    L"DCM101B",
    L"DCM201B",  L"DCM301B",  L"DCM401B",  L"DCM501B",  L"EAPU02T",  L"EAPU03T",    L"EBS01B",     L"EDCU01B",
    L"EDCU02B",  L"EHPS01B",  L"EIS01T",   L"EIS02T",   L"EMGW01B",  L"ENM01B",     L"HMGW01B",    L"HRVABSCI12",
    L"HRVABSEU12", L"HRVDM01", L"HRVEBS03", L"HRVKWS21", L"HTCU01B", L"HVAC201B",   L"HVAC301B",   L"HVAC501B",
    L"ICUC01T",  L"IPPC01T",  L"MCM02T",   L"MCM21T",   L"MHS01B",   L"MHS02B",     L"MPC01T",     L"MPC02T",
    L"MS01T",    L"MSF01T",   L"NGT21T",   L"PSM3V6",   L"RDF02T",   L"RET01T",     L"RKM01B",     L"SHB102B",
    L"SHB202B",  L"SKRABS",   L"SMUX101B", L"SRRL01T",  L"SRRR01T",  L"TCM01B",     L"TCM01T",     L"TCM02B",
    L"TCM04B",   L"TCM05T",   L"TCO01T",   L"TCO02T",   L"TPM01T",   L"TPM02T",     L"VCCS01B",    L"VCCU01B",
    L"VRDU01T",  L"VRDU02T",
};

constexpr wchar_t UpperAscii(wchar_t ch) { return ch >= L'a' && ch <= L'z' ? static_cast<wchar_t>(ch - L'a' + L'A') : ch; }

constexpr bool SameEcuLetters(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
}

constexpr bool EveryKnownNameOnce() {
    for (std::size_t i = 0; i < std::size(kKnownEcuNames); ++i) {
        for (std::size_t j = i + 1; j < std::size(kKnownEcuNames); ++j) {
            if (SameEcuLetters(kKnownEcuNames[i], kKnownEcuNames[j])) return false;
        }
    }
    return true;
}
static_assert(EveryKnownNameOnce(), "a known ECU name is listed once");

// The known name that `name` is in any letter case, or nothing.
constexpr std::optional<std::wstring_view> KnownEcuSpelling(std::wstring_view name) {
    for (std::wstring_view known : kKnownEcuNames) {
        if (SameEcuLetters(known, name)) return known;
    }
    return std::nullopt;
}

// A name that a rule compares the ECU's name with. Only a known name in its known spelling
// compiles: a rule for a name the gate does not know would miss the name in other letters.
class KnownEcu {
public:
    consteval KnownEcu(const wchar_t* name) : m_name(name) {   // NOLINT: a literal converts implicitly
        const auto known = KnownEcuSpelling(name);
        if (!known || *known != std::wstring_view(name)) throw "not a known ECU name in its known spelling";
    }
    constexpr const wchar_t* Name() const { return m_name; }

private:
    const wchar_t* m_name;
};

// Whether the ECU's name (already the known spelling, see KnownEcuSpelling) is that ECU:
// exactly, letter case included.
template <typename Text>
    requires requires(const Text& text) { text.GetString(); }
bool IsEcu(const Text& ecu, KnownEcu known) {
    return std::wstring_view(ecu.GetString(), static_cast<std::size_t>(ecu.GetLength())) == known.Name();
}
inline bool IsEcu(std::wstring_view ecu, KnownEcu known) { return ecu == known.Name(); }

// Every entry of a variant table names a known ECU, checked at compile time beside
// EveryVariantOnce: a rule for a name the gate does not know would miss the name in other letters.
template <typename Entry, std::size_t N>
constexpr bool EveryVariantKnown(const std::array<Entry, N>& table) {
    for (const Entry& entry : table) {
        const auto known = KnownEcuSpelling(entry.ecu);
        if (!known || *known != std::wstring_view(entry.ecu)) return false;
    }
    return true;
}
