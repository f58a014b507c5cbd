// The coding model and the part-number list of a coding run, the rule that selects what
// the part numbers ask for, and the coding log tables.
#include <cwchar>

#include "brosk/jobs/LogRule.h"
#include "brosk/jobs/Varcoding.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/SgCom25.h"

namespace {

// Reads the DebugLevel property of the session's file section as a decimal integer on every call;
// text that does not start with digits gives 0, so only a value of 1 gives the skipped listings
// and short forms below.
int DebugLevel(CSgCom25* session) {
    return static_cast<int>(std::wcstol(session->GetProperty(session->m_sFileSection, L"DebugLevel").GetString(), nullptr, 10));
}

// Each setting column shows its value only when the matching flag is nonzero, else "nv"; versions
// are padded to three digits, so 7 prints as "007".
CString PartNumberText(int flag, const CString& partNumber) { return flag ? partNumber : CString(L"nv"); }
CString VersionText(int flag, int version) { return flag ? FormatText(L"%03d", version) : CString(L"nv"); }

template <typename Entry>
Entry* At(const CPtrArray& list, int index) {
    return static_cast<Entry*>(list.GetAt(index));
}

// The highest part version among the flagged settings of the part number; the same rule
// for the meanings of a fragment and the default strings of a domain.
template <typename Setting>
int HighestVersion(const CPtrArray& settings, const CString& partNumber, unsigned* highest) {
    *highest = 0;
    for (void* entry : settings) {
        const auto* setting = static_cast<Setting*>(entry);
        // A setting counts only with a flagged part number equal to partNumber and a flagged
        // version; e.g. flagged versions 2 and 5 for the part give 5.
        if (setting->m_nPartNumberFlag && setting->m_sPartNumber == partNumber && setting->m_nVersionFlag) {
            *highest = std::max(*highest, static_cast<unsigned>(setting->m_nPartVersion));
        }
    }
    // Returns 0 when no setting matched or every matching version is 0, with *highest left at 0.
    return *highest != 0 ? 1 : 0;
}

// Marks each setting whose part number is in the run's list and, when that part has a flagged
// version above 0, only the one with the highest; returns 1 if any was marked. With allowed 0 it
// returns 0 at once and leaves earlier marks untouched.
template <typename Setting>
int Select(const CPtrArray& settings, const CPtrArray& partNumbers, int allowed) {
    if (!allowed) return 0;
    int selected = 0;
    for (void* entry : settings) {
        auto* setting = static_cast<Setting*>(entry);
        // Every mark is cleared first, so settings without a part number, or whose part number is
        // not listed, end unselected.
        setting->m_bSelected = 0;
        if (!setting->m_nPartNumberFlag) continue;
        unsigned highest = 0;
        // With found 0 every setting of a listed part is marked whatever its version; with
        // versions 1 and 3 flagged, only the version-3 one is.
        const int found = HighestVersion<Setting>(settings, setting->m_sPartNumber, &highest);
        for (void* part : partNumbers) {
            const auto* wanted = static_cast<PartNumberEntry*>(part);
            if (wanted->m_strPartNumber == setting->m_sPartNumber &&
                (!found || highest == static_cast<unsigned>(setting->m_nPartVersion))) {
                setting->m_bSelected = 1;
                selected = 1;
            }
        }
    }
    return selected;
}

}  // namespace

void CVarcoding::Log(CSgCom25* session, CStdioFile* log, const wchar_t* method, const CString& text) {
    session->TraceLog(1, m_sClassName, method, text, log);
}

// Exact-name linear search; a missing domain is created and owned by m_Domains until
// ClearCodingModel, so all fragments of one domain name gather in one entry.
CodingDomain* CVarcoding::FindOrAddDomain(CString name) {
    for (void* entry : m_Domains) {
        auto* domain = static_cast<CodingDomain*>(entry);
        if (domain->m_sName == name) return domain;
    }
    auto* domain = new CodingDomain;
    domain->m_sName = name;
    m_Domains.Add(domain);
    return domain;
}

// Keeps part numbers unique: a repeated one logs two messages and returns 0 with the list
// unchanged; otherwise the four fields go into a new entry that the list owns, and entry stays the
// caller's.
int CVarcoding::AddPartNumberInArray(CSgCom25* session, PartNumberEntry* entry, CStdioFile* log) {
    for (void* existing : m_PartNumbers) {
        if (static_cast<PartNumberEntry*>(existing)->m_strPartNumber == entry->m_strPartNumber) {
            Log(session, log, L"AddPartNumberInArray()", ResText(65, entry->m_strPartNumber));
            Log(session, log, L"AddPartNumberInArray()", ResText(66, entry->m_strPartNumber));
            return 0;
        }
    }
    auto* copy = new PartNumberEntry;
    copy->m_strPartNumber = entry->m_strPartNumber;
    copy->m_strPartText = entry->m_strPartText;
    copy->m_nPartValue = entry->m_nPartValue;
    copy->m_strZGS = entry->m_strZGS;
    m_PartNumbers.Add(copy);
    return 1;
}

int CVarcoding::BuildPartNumberList(CSgCom25* session, CPtrArray* entries, CStdioFile* log) {
    // Rejected duplicates are only logged, so the result is 1 whatever was added.
    for (void* entry : *entries) AddPartNumberInArray(session, static_cast<PartNumberEntry*>(entry), log);
    return 1;
}

// Frees and removes only the first entry with that number, returning 0 when none has it.
int CVarcoding::RemovePartNumber(CString partNumber) {
    for (int i = 0; i < m_PartNumbers.GetSize(); ++i) {
        auto* entry = At<PartNumberEntry>(m_PartNumbers, i);
        if (entry->m_strPartNumber == partNumber) {
            delete entry;
            m_PartNumbers.RemoveAt(i);
            return 1;
        }
    }
    return 0;
}

// Every entry still left is logged with its ZGS, and the result is 1 only when none is left.
int CVarcoding::CheckPartNumberListAfterPara(CSgCom25* session, CStdioFile* log) {
    for (void* entry : m_PartNumbers) {
        const auto* left = static_cast<PartNumberEntry*>(entry);
        Log(session, log, L"CheckPartNumberListAfterPara()", ResText(64, left->m_strPartNumber, left->m_strZGS));
    }
    return m_PartNumbers.IsEmpty() ? 1 : 0;
}

int CVarcoding::ClearPartNumberList() {
    // Entries are freed before the array is emptied; on an empty list nothing happens and 1 is
    // still returned.
    for (void* entry : m_PartNumbers) delete static_cast<PartNumberEntry*>(entry);
    m_PartNumbers.RemoveAll();
    return 1;
}

int CVarcoding::ClearCodingModel() {
    for (void* entry : m_Domains) delete static_cast<CodingDomain*>(entry);
    m_Domains.RemoveAll();
    return 1;
}

// 1 when one of the fragment's meanings has a flagged version above 0 for partNumber, with the
// highest in *highest.
int CVarcoding::GetHighestMeaningVersion(CodingFragment* fragment, CString partNumber, unsigned* highest) {
    return HighestVersion<CodingMeaning>(fragment->m_Meanings, partNumber, highest);
}

int CVarcoding::GetHighestDefaultStringVersion(CodingDomain* domain, CString partNumber, unsigned* highest) {
    return HighestVersion<CodingDefaultString>(domain->m_DefaultStrings, partNumber, highest);
}

// Marks meanings against m_PartNumbers, which must be built first; with an empty list no meaning
// is selected.
int CVarcoding::SelectMeanings(CodingFragment* fragment, int allowed) {
    return Select<CodingMeaning>(fragment->m_Meanings, m_PartNumbers, allowed);
}

int CVarcoding::SelectDefaultStrings(CodingDomain* domain, int allowed) {
    return Select<CodingDefaultString>(domain->m_DefaultStrings, m_PartNumbers, allowed);
}

// ---- Log tables ------------------------------------------------------------------------------

CString CVarcoding::Column(const CString& text, int width, int keep) {
    // Texts within width pass unchanged; a longer one is stored in m_LongTexts and cut to keep
    // characters plus its number, e.g. 45 characters at width 40, keep 33, third stored: 33
    // characters and "... 03)", 40 in all.
    if (text.GetLength() <= width) return text;
    m_LongTexts.Add(new CString(text));
    return text.Left(keep) + FormatText(L"... %02d)", m_LongTexts.GetSize());
}

int CVarcoding::LogFragment(CodingFragment* fragment, CSgCom25* session, CStdioFile* log) {
    if (DebugLevel(session) == 1) return 1;
    // Access levels print as two digits only when m_bAccessValid is set; GetVarcodInformation sets
    // it to 0, so its fragments show "nv".
    const auto access = [&](WORD level) { return fragment->m_bAccessValid ? FormatText(L"%2d", level) : CString(L"nv"); };
    const CString name = Column(fragment->m_sName, 40, 33);
    // Part number, version and meaning access columns stay blank in a fragment row, and the second
    // access level comes before the first.
    Log(session, log, L"LogFragment()",
        FormatText(L"%-13s|%-11s|%3s|%s|%s|%5d|%5d|%5d|%-40s|%-30s|", L"Fragment", L"", L"",
                   access(fragment->m_nSecondAccessLevel).GetString(), access(fragment->m_nFirstAccessLevel).GetString(),
                   fragment->m_nBytePosition, fragment->m_nBitPosition, fragment->m_nThirdPosition, name.GetString(), L""));
    return 1;
}

namespace {

// The table row of a meaning or default string: who it is coded for and its two name columns.
template <typename Setting>
CString SettingRow(const wchar_t* label, const Setting* setting, const CString& first, const CString& second) {
    return FormatText(L"%-13s|%-11s|%3s|%2d|  |     |     |     |%-40s|%-30s|", label,
                      PartNumberText(setting->m_nPartNumberFlag, setting->m_sPartNumber).GetString(),
                      VersionText(setting->m_nVersionFlag, setting->m_nPartVersion).GetString(),
                      setting->m_nAccessLevel, first.GetString(), second.GetString());
}

// The short line of the lowest debug level: label, part number and version, then the rest.
template <typename Setting>
CString SettingLine(const wchar_t* format, const wchar_t* label, const Setting* setting) {
    return FormatText(format, label, PartNumberText(setting->m_nPartNumberFlag, setting->m_sPartNumber).GetString(),
                      VersionText(setting->m_nVersionFlag, setting->m_nPartVersion).GetString());
}

}  // namespace

int CVarcoding::LogMeaning(CodingMeaning* meaning, CSgCom25* session, CStdioFile* log) {
    // Above level 1 a table row with shortened names; otherwise one line with the full texts,
    // which adds nothing to m_LongTexts.
    if (DebugLevel(session) > 1) {
        // The fragment text takes the lower number when both are long.
        const CString fragmentText = Column(meaning->m_sFragmentText, 40, 33);
        const CString name = Column(meaning->m_sName, 30, 23);
        Log(session, log, L"LogMeaning()", SettingRow(L"Meaning", meaning, fragmentText, name));
    } else {
        Log(session, log, L"LogMeaning()",
            SettingLine(L"%-13s %-11s ZGS %3s", L"Meaning", meaning) +
                FormatText(L" %s -> %s", meaning->m_sFragmentText.GetString(), meaning->m_sName.GetString()));
    }
    return 1;
}

int CVarcoding::LogDefaultString(CodingDefaultString* defaultString, CSgCom25* session, CStdioFile* log) {
    if (DebugLevel(session) > 1) {
        const CString name = Column(defaultString->m_sName, 40, 33);
        Log(session, log, L"LogDefaultString()", SettingRow(L"DefaultString", defaultString, name, CString()));
    } else {
        Log(session, log, L"LogDefaultString()",
            SettingLine(L"+1:%-13s %-11s ZGS %3s", L"DefaultString", defaultString) +
                FormatText(L" %s", defaultString->m_sName.GetString()));
    }
    return 1;
}

int CVarcoding::LogDomain(CodingDomain* domain, CSgCom25* session, CStdioFile* log) {
    Log(session, log, L"LogDomain()", kLogRule);
    Log(session, log, L"LogDomain()", FormatText(L"Domain: %s", domain->m_sName.GetString()));
    Log(session, log, L"LogDomain()", kLogRule);
    return 1;
}

int CVarcoding::LogNameIndex(CSgCom25* session, CStdioFile* log) {
    // Prints the stored texts numbered from 01 in the order Column added them, matching their
    // references, then frees them, so the numbering starts over for the next table.
    for (int i = 0; i < m_LongTexts.GetSize(); ++i) {
        auto* text = At<CString>(m_LongTexts, i);
        Log(session, log, L"LogNameIndex()", FormatText(L"%02d) %s", i + 1, text->GetString()));
        delete text;
    }
    m_LongTexts.RemoveAll();
    return 1;
}

int CVarcoding::LogPartNumberList(CSgCom25* session, CStdioFile* log) {
    // Part numbers print numbered from 001 in list order with their ZGS; nothing is written at
    // level 1.
    if (DebugLevel(session) == 1) return 1;
    Log(session, log, L"LogPartNumberList()", L"");
    Log(session, log, L"LogPartNumberList()", ResText(51));
    for (int i = 0; i < m_PartNumbers.GetSize(); ++i) {
        const auto* entry = At<PartNumberEntry>(m_PartNumbers, i);
        Log(session, log, L"LogPartNumberList()",
            FormatText(L"%03d %s ZGS %s", i + 1, entry->m_strPartNumber.GetString(), entry->m_strZGS.GetString()));
    }
    return 1;
}

int CVarcoding::LogVarcodingInfo(CSgCom25* session, CStdioFile* log) {
    // Per domain: blank line, header, default strings, each fragment with its meanings, then the
    // long-text index and a rule; as the index is emptied per domain, each domain's reference
    // numbers start again at 01.
    if (DebugLevel(session) == 1) return 1;
    for (void* entry : m_Domains) {
        auto* domain = static_cast<CodingDomain*>(entry);
        Log(session, log, L"LogVarcodingInfo()", L"");
        LogDomain(domain, session, log);
        for (void* d : domain->m_DefaultStrings) LogDefaultString(static_cast<CodingDefaultString*>(d), session, log);
        for (void* f : domain->m_Fragments) {
            auto* fragment = static_cast<CodingFragment*>(f);
            LogFragment(fragment, session, log);
            for (void* m : fragment->m_Meanings) LogMeaning(static_cast<CodingMeaning*>(m), session, log);
        }
        LogNameIndex(session, log);
        Log(session, log, L"LogVarcodingInfo()", kLogRule);
    }
    return 1;
}
