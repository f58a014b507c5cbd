#pragma once
// The download library's one application object: built when the library is loaded,
// before any export can run, and destroyed when the process ends. It carries the
// communication object of the job from CreateCom to DeleteCom.
#include <atomic>
#include <vector>

#include "afx/Collections.h"
#include "afx/WinApp.h"
#include "common/JobState.h"
#include "tavlo/C25Com.h"
#include "tavlo/ParaByte.h"
#include "tavlo/ParaSource.h"

class CTavloApp : public CWinApp {
public:
    CTavloApp();
    ~CTavloApp() override;

    int FindData(const CString& pattern, const CString& vin, CString& foundPath);
    int PrepareData();

    CC25Com* m_pCom = nullptr;
    CParaSource m_ParaSource;
    CParaByte m_ParaByte;
    CString m_sMessage;
    std::vector<wchar_t> m_szThesaurus;
    const CPtrArray* m_pComParameters = nullptr;   // the caller's, lent by CreateCom
    std::atomic<const CJobState*> m_pJobState{nullptr};   // the caller's, lent by TavloLendJobState
};

CTavloApp& TavloApp();

// The library's version, written into the log when a job starts.
inline constexpr const wchar_t* kTavloVersion = L"3.2.6.3";
