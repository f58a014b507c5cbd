#pragma once
// The library's one application object: built when the library is loaded, before any
// export can be called, and destroyed when the process ends. Its members own every
// operation of the library.
#include <atomic>

#include "afx/WinApp.h"
#include "common/JobState.h"
#include "brosk/jobs/ComParameter.h"
#include "brosk/jobs/ComParameterSets.h"
#include "brosk/jobs/Flashing.h"
#include "brosk/jobs/Varcoding.h"
#include "brosk/binding/SgCom25.h"

class CBroskApp : public CWinApp {
public:
    CBroskApp();
    ~CBroskApp() override;

    CSgCom25 m_Manager;                 // every library method runs on it
    CComParameter m_ComParameter;       // owner of the parameter create and destroy operations
    CKW2CANN m_KW2CANN;                 // KWP2000-on-CAN parameters read back for diagnosis
    CKW2C2N m_KW2C2N;                   // KWP2000-on-K-line parameters read back for diagnosis
    CFlashing m_Flashing;               // the flash table of the file being flashed
    CVarcoding m_Varcoding;             // the variant-coding engine and its records
    int m_nCreationValue = 0;           // kept from the last session creation, not used
    int m_nBackendFlag = 0;             // handed to the back-end client when the coding fetches a key
    // Set when the lent log refused a line since the session was made: the gate to the ECU
    // then lets nothing more change the ECU, whose changes must all stand in the log.
    std::atomic<bool> m_bLentLogLineLost{false};
    // The program's job state, lent by BroskLendJobState; null while none was lent.
    std::atomic<const CJobState*> m_pJobState{nullptr};

    // Asks the back-end for the key of the record's seed and sets it as the record's key;
    // 1 when the key was set. The back-end client logs into the log lent to the library.
    int FetchZKBKeyFromBackend(CSgCom25* session, CStdioFile* log, ConfigZKBData* record);
    // The record's seed or key becomes the text; 1 always.
    static int SetZKBSeed(ConfigZKBData* record, const CString& seed);
    static int SetZKBKey(ConfigZKBData* record, const CString& key);
};

CBroskApp& BroskApp();

// The members the exports hand their calls to.
inline CSgCom25& Manager() { return BroskApp().m_Manager; }
inline CVarcoding& Coding() { return BroskApp().m_Varcoding; }
