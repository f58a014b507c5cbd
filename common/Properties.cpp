#include "Properties.h"

#include <vector>

#include "afx/FileFind.h"
#include "win32/FileName.h"
#include "win32/Profile.h"

namespace {

// Splits a list of zero-terminated texts closed by a second zero.
std::vector<CString> splitList(const std::vector<wchar_t>& buffer, DWORD length) {
    std::vector<CString> items;
    const wchar_t* at = buffer.data();
    const wchar_t* end = buffer.data() + length;
    while (at < end && *at) {
        CString item(at);
        at += item.GetLength() + 1;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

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
    std::vector<wchar_t> buffer(kNameListChars, L'\0');
    const DWORD length = GetPrivateProfileSectionNames(buffer.data(), kNameListChars, m_sFilePath);
    // The list did not fit: no names at all rather than a cut list.
    if (length == static_cast<DWORD>(kNameListChars - 2)) return 0;
    for (auto& name : splitList(buffer, length)) names.Add(name);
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
    std::vector<wchar_t> buffer(kSectionChars, L'\0');
    const DWORD length = win32::GetPrivateProfileSectionAt(section.name, static_cast<DWORD>(section.occurrence),
                                                           buffer.data(), kSectionChars, m_sFilePath);
    // The section did not fit: it keeps no pairs.
    if (length == static_cast<DWORD>(kSectionChars - 2)) return 0;
    section.pairs = std::make_unique<std::vector<CPropertyPair>>();
    for (const auto& line : splitList(buffer, length)) AddKeyValue(line, section);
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
