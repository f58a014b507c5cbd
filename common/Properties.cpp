#include "Properties.h"

#include <vector>

#include "afx/FileFind.h"
#include "win32/FileName.h"
#include "win32/Profile.h"
#include "win32/ProfileValue.h"

CProperties::CProperties() = default;

// The owner frees the sections before (ExitInstance does); what is left is freed here
// all the same, so that a reader whose owner forgot does not leak them.
CProperties::~CProperties() { Free(); }

int CProperties::Load(const CString& path) {
    Free();
    CFileFind finder;
    if (!finder.FindFile(path)) return 0;
    finder.FindNextFile();
    m_sFilePath = finder.GetFilePath();

    m_pSections = std::make_unique<std::vector<CPropertySection>>();
    CStringArray names;
    ReadSectionNames(names);
    CopySectionNames(names);
    FreeNameList(names);
    ReadAllSections();
    return 1;
}

int CProperties::ReadSectionNames(CStringArray& names) {
    // The list is read whole: a cut list would leave the sections behind it without keys.
    const auto list = win32::GetPrivateProfileList(
        [&](LPWSTR buffer, DWORD size) { return GetPrivateProfileSectionNames(buffer, size, m_sFilePath); });
    for (const auto& name : list) names.Add(CString(name.c_str()));
    return 1;
}

int CProperties::CopySectionNames(const CStringArray& names) {
    if (!m_pSections) return 0;
    for (const auto& name : names) {
        CPropertySection section;
        section.name = name;
        for (const auto& earlier : *m_pSections) {
            if (win32::SameNameNoCase(earlier.name.str(), name.str())) ++section.occurrence;
        }
        m_pSections->push_back(std::move(section));
    }
    return 1;
}

int CProperties::FreeNameList(CStringArray& names) {
    names.RemoveAll();
    return 1;
}

int CProperties::ReadAllSections() {
    if (!m_pSections) return 0;
    for (auto& section : *m_pSections) ReadSection(section);
    return 1;
}

int CProperties::ReadSection(CPropertySection& section) {
    // The section is read whole, however long: a dropped section would make its keys (where
    // the log goes, the data's part numbers) read as missing.
    const auto lines = win32::GetPrivateProfileList([&](LPWSTR buffer, DWORD size) {
        return win32::GetPrivateProfileSectionAt(section.name, static_cast<DWORD>(section.occurrence), buffer, size,
                                                 m_sFilePath);
    });
    section.pairs = std::make_unique<std::vector<CPropertyPair>>();
    for (const auto& line : lines) AddKeyValue(CString(line.c_str()), section);
    return 1;
}

int CProperties::AddKeyValue(const CString& line, CPropertySection& section) {
    if (!section.pairs) section.pairs = std::make_unique<std::vector<CPropertyPair>>();
    const int equals = line.Find(L'=');
    if (equals < 0) {
        section.pairs->push_back(CPropertyPair{CString(), line});
    } else {
        section.pairs->push_back(CPropertyPair{line.Left(equals), line.Mid(equals + 1)});
    }
    return 1;
}

CString CProperties::GetValue(const CString& section, const CString& key) {
    if (m_pSections) {
        for (auto& candidate : *m_pSections) {
            if (candidate.name != section || !candidate.pairs) continue;
            for (auto& pair : *candidate.pairs) {
                if (pair.key == key) {
                    pair.value.Remove(L'"');
                    return pair.value;
                }
            }
        }
    }
    return CString(L"ERROR");
}

int CProperties::Free() {
    m_pSections.reset();
    return 1;
}
