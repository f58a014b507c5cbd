// The ECU description files of an unpacked DC-flash data file: one folder per data version,
// named a.b.c; the runtime's major and minor version choose the generation, the highest
// revision wins.
#include <filesystem>
#include <string>
#include <system_error>

#include "afx/FileFind.h"
#include "kestrin/shell/DataLocation.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/FileName.h"

namespace {

// The text's leading digits without leading zeros: the number, however long, as a text that
// compares by value (a shorter text is the smaller number). Empty for 0 or no digits.
std::wstring LeadingNumber(const CString& text) {
    std::wstring digits;
    for (int i = 0; i < text.GetLength() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (digits.empty() && text[i] == L'0') continue;
        digits += text[i];
    }
    return digits;
}

int CompareNumbers(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

DataVersion ParseDataVersion(const CString& name) {
    const int firstDot = name.Find(L'.');
    CString first;
    CString second;
    if (firstDot >= 0) {
        first = name.Left(firstDot);
        const CString rest = name.Mid(firstDot + 1);
        const int secondDot = rest.Find(L'.');
        if (secondDot >= 0) second = rest.Left(secondDot);
    }
    return {LeadingNumber(first), LeadingNumber(second), LeadingNumber(name.Mid(name.ReverseFind(L'.') + 1))};
}

bool DataVersion::SameGeneration(const DataVersion& other) const {
    return major == other.major && minor == other.minor;
}

bool DataVersion::NewerRevisionThan(const DataVersion& other) const {
    return CompareNumbers(revision, other.revision) > 0;
}

int ListSubdirectories(CPtrArray* names) {
    CFileFind finder;
    if (!finder.FindFile(L"*")) return 1;
    BOOL more = TRUE;
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDirectory() && !finder.IsDots()) names->Add(new CString(finder.GetFileName()));
    }
    return 1;
}

int CKestrinApp::SelectNewestDataDir(CString* folder) {
    folder->Empty();
    const DataVersion runtime = ParseDataVersion(m_sRuntimeVersion);
    CPtrArray names;
    ListSubdirectories(&names);

    auto pick = [&names, folder](const DataVersion& generation) {
        DataVersion best;   // revision 0: a folder must be newer than that
        for (void* entry : names) {
            const CString& name = *static_cast<CString*>(entry);
            const DataVersion version = ParseDataVersion(name);
            if (version.SameGeneration(generation) && version.NewerRevisionThan(best)) {
                *folder = name;
                best = version;
            }
        }
    };
    pick(runtime);
    // Runtimes 3.1 to 3.3 also take the data of the 3.x generations before them.
    if (runtime.major == L"3" && (runtime.minor == L"1" || runtime.minor == L"2" || runtime.minor == L"3")) {
        for (wchar_t minor = static_cast<wchar_t>(runtime.minor[0] - 1); folder->IsEmpty() && minor >= L'0'; --minor) {
            pick(DataVersion{L"3", minor == L'0' ? std::wstring() : std::wstring(1, minor), {}});
        }
    }
    m_FlashData.FreeStringPtrArray(&names);
    return folder->IsEmpty() ? 0 : 1;
}

int CKestrinApp::FindDescriptionDirs(CString* cbfFile, CString* ccfFile) {
    CString folder;
    if (!SelectNewestDataDir(&folder)) return 0;
    const CString cbf = FirstMatch(JoinPath(folder, L"*.cbf"));
    if (cbf.IsEmpty()) return 0;
    *cbfFile = cbf;
    // The coding file of the same name where there is one, found by the rule of every data
    // name (without case): a folder holding several coding files must not give a pair of two
    // descriptions. A name with wildcards is no name of the data's platform and finds no twin.
    const CString cbfName = cbf.Mid(cbf.ReverseFind(L'/') + 1);
    const CString twinName = cbfName.Left(cbfName.ReverseFind(L'.')) + L".ccf";
    CString ccf = twinName.FindOneOf(L"*?") < 0 ? FirstMatch(JoinPath(folder, twinName)) : CString();
    if (ccf.IsEmpty()) ccf = FirstMatch(JoinPath(folder, L"*.ccf"));
    if (ccf.IsEmpty()) return 0;
    *ccfFile = ccf;
    return 1;
}
