#pragma once
// The flash table of one flash-ware (CFF) file while it is flashed: its areas, their
// meanings with flash key and priority, and the meanings' memory segments. It lives in
// the library's application object from reading the file's table to flashing it.
#include <cstdint>

#include "afx/Collections.h"
#include "afx/StdioFile.h"

class CSgCom25;

struct CFlashSegment {
    std::uint32_t m_nStart = 0;
    std::uint32_t m_nLength = 0;
};

struct CFlashMeaning {
    CString m_sName;
    CString m_sFlashKey;
    CPtrArray m_Segments;          // CFlashSegment*
    int m_nPriority = 0;
    int m_bSelected = 0;           // its flash key is the one wanted
};

struct CFlashArea {
    CString m_sName;
    CString m_sExtendedName;       // read like the name; the log shows this one
    CPtrArray m_Meanings;          // CFlashMeaning*
};

class CFlashing {
public:
    CFlashing();
    virtual ~CFlashing();
    CFlashing(const CFlashing&) = delete;
    CFlashing& operator=(const CFlashing&) = delete;

    // Reads the table of the channel's flash mode, chooses every meaning with the wanted
    // flash key, logs the table and has the runtime flash what was chosen; 1 when it did.
    int GetFlashInformation(CSgCom25* session, int channel, CStdioFile* log, const CString& wantedKey);
    void LogCFFData(CSgCom25* session, CStdioFile* log);
    int FreeAreas();
    int FreeMeaning(CFlashMeaning* meaning);
    // An area with its meanings.
    void FreeArea(CFlashArea* area);

    CPtrArray m_Areas;             // CFlashArea*
    CString m_sClassName;
};
