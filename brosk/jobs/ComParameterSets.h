#pragma once
// Two fixed sets of communication parameters, read back from an open channel and written
// into the log by name and value, for diagnosis: KWP2000 on CAN and KWP2000 on the K-line.
#include <array>
#include <cstddef>

#include "afx/StdioFile.h"
#include "brosk/jobs/ComParameter.h"

class CSgCom25;

template <std::size_t N>
class CComParameterSet {
public:
    CComParameterSet(const wchar_t* className, const std::array<const wchar_t*, N>& names) : m_sClassName(className) {
        for (std::size_t i = 0; i < N; ++i) m_Parameters[i].m_sName = names[i];
    }

    // Reads every parameter of the set in order, keeps its value and logs "name: value";
    // a parameter that cannot be read counts as 0. Always 1.
    int ReadComParameter(CSgCom25* session, int channel, CStdioFile* log);

    const CComParameter& operator[](std::size_t index) const { return m_Parameters[index]; }
    static constexpr std::size_t size() { return N; }

    CString m_sClassName;

private:
    std::array<CComParameter, N> m_Parameters;
};

class CKW2C2N : public CComParameterSet<99> {
public:
    CKW2C2N();
};

class CKW2CANN : public CComParameterSet<61> {
public:
    CKW2CANN();
};
