// The ECU description files of an unpacked DC-flash data file: one folder per data version,
// named a.b.c; the runtime's version chooses the generation, the highest revision wins.
#include <climits>

#include "afx/FileFind.h"
#include "kestrin/shell/DataLocation.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

// The value of the text's leading digits; 0 without any.
int LeadingNumber(const CString& text) {
    long long value = 0;
    for (int i = 0; i < text.GetLength() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > INT_MAX / 20) return INT_MAX / 20;   // keeps 10 * a + b in range
    }
    return static_cast<int>(value);
}

}  // namespace

int ParseVersionNumber(const CString& name, int* generation, int* revision) {
    const int firstDot = name.Find(L'.');
    CString first;
    CString second;
    if (firstDot >= 0) {
        first = name.Left(firstDot);
        const CString rest = name.Mid(firstDot + 1);
        const int secondDot = rest.Find(L'.');
        if (secondDot >= 0) second = rest.Left(secondDot);
    }
    const CString last = name.Mid(name.ReverseFind(L'.') + 1);
    *generation = 10 * LeadingNumber(first) + LeadingNumber(second);
    *revision = LeadingNumber(last);
    return 1;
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
    int wanted = 0;
    int ignored = 0;
    ParseVersionNumber(m_sRuntimeVersion, &wanted, &ignored);
    CPtrArray names;
    ListSubdirectories(&names);

    auto pick = [&names, folder](int generation) {
        int best = 0;
        for (void* entry : names) {
            const CString& name = *static_cast<CString*>(entry);
            int g = 0;
            int r = 0;
            ParseVersionNumber(name, &g, &r);
            if (g == generation && r > best) {
                *folder = name;
                best = r;
            }
        }
    };
    pick(wanted);
    // Runtimes of generation 31 to 33 also take the data of the generations before them.
    for (int older = wanted - 1; folder->IsEmpty() && wanted >= 31 && wanted <= 33 && older >= 30; --older) {
        pick(older);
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
    const CString ccf = FirstMatch(JoinPath(folder, L"*.ccf"));
    if (ccf.IsEmpty()) return 0;
    *ccfFile = ccf;
    return 1;
}
