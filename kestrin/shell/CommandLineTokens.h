#pragma once
// The job's command line taken apart at blanks (runs of blanks count as one). The first
// five values are the positional values of the job; the values after them are the options.
// An option is recognised only where a value starts with its marker, so that a marker that
// occurs inside a FIN, a service name or another option's value is never taken for an option.
#include <vector>

#include "afx/CString.h"

class CCommandLineTokens {
public:
    static constexpr int kPositionalCount = 5;

    explicit CCommandLineTokens(const CString& line);

    int GetCount() const { return static_cast<int>(m_values.size()); }
    const CString& GetAt(int index) const { return m_values.at(static_cast<std::size_t>(index)); }

    // An option without a value: a value equal to the marker.
    bool HasFlag(LPCWSTR marker) const;

    // The first option that starts with the marker. A short marker (two characters, such as
    // "-d") has its value from the fourth character on, the character after the marker
    // (normally ":") being passed over; a long marker includes its colon and the value is
    // the text after it.
    bool FindOption(LPCWSTR marker, CString* value = nullptr) const;

    // The job takes the DC-flash road: its -d option is "DC_Flash", or "DC_Flash_PL_uncoded"
    // for a parameter list that is not scrambled.
    bool NamesDCFlashRoad() const;

    // The places (for GetAt) of every option that starts with the marker, in order, and the
    // value of the option at a place, as FindOption takes it.
    std::vector<int> OptionPlaces(LPCWSTR marker) const;
    CString ValueAt(int place, LPCWSTR marker) const;

private:
    std::vector<CString> m_values;
};
