#pragma once
// The parametrization engine of the job. Its ECU steps are added by their own files.
#include "afx/Collections.h"
#include "ecudata/CommonData.h"

struct DCFlashStruct;
struct ConfigCRC8Data;
struct ConfigZKBData;

class CDCFlashData : public CCommonData {
public:
    CDCFlashData();
    ~CDCFlashData() override;

    // Reads the runtime's version into the log and the application object; 0 when the
    // runtime cannot tell it (its error text is logged).
    int ReadDORVEXLibVersion();
    // The whole parametrization of the job's ECU on the application object's session.
    int RunDCFlashPara(HWND statusDialog);

    // Deletes every text the array points to (null entries are skipped) and empties it. Always 1.
    int FreeStringPtrArray(CPtrArray* texts);

    ConfigCRC8Data* m_pConfigCRC8Data = nullptr;
    ConfigZKBData* m_pConfigZKBData = nullptr;

    CString m_strThesaurusText;
    wchar_t m_szThesaurusBuffer[1024] = {};
    BYTE m_cKeyStartDigit = 3;   // character code 3: no digit until a header was read
    DCFlashStruct* m_pDCFlashStruct = nullptr;
    CString m_strDCFlashClassName;
    // The CComParameter objects it lists are destroyed by the channel initialisation, not here.
    CPtrArray m_ComParameterArray;
};
