#pragma once
// A whole ini file read into memory once, then asked from memory. Sections are kept
// in file order, two of one name apart; a lookup walks every section of the asked name
// in turn. Names and keys are compared exactly (with case). A missing section or key
// is answered with "ERROR".
#include <memory>
#include <vector>

#include "afx/Collections.h"
#include "afx/CString.h"

struct CPropertyPair {
    CString key;
    CString value;
};

struct CPropertySection {
    CString name;
    int occurrence = 0;   // how many sections of the same name (without regard to case) come before it
    std::unique_ptr<std::vector<CPropertyPair>> pairs;   // null while its lines are not loaded
};

class CProperties {
public:
    CProperties();
    virtual ~CProperties();
    CProperties(const CProperties&) = delete;
    CProperties& operator=(const CProperties&) = delete;

    // 1 when the file search finds the file, 0 otherwise (nothing is loaded then).
    int Load(const CString& path);
    // The value without double quotes, or "ERROR".
    CString GetValue(const CString& section, const CString& key);
    // Frees every section and pair; always 1.
    int Free();

    // The full path of the loaded file as the file search reports it; empty until loaded.
    const CString& GetFilePath() const { return m_sFilePath; }

    // Steps of loading.
    int ReadSectionNames(CStringArray& names);
    int CopySectionNames(const CStringArray& names);
    int FreeNameList(CStringArray& names);
    int ReadAllSections();
    int ReadSection(CPropertySection& section);
    int AddKeyValue(const CString& line, CPropertySection& section);

private:
    CString m_sFilePath;
    std::unique_ptr<std::vector<CPropertySection>> m_pSections;   // null until loaded
};
