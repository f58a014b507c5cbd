// The command line through ExtractCmdLine and the option readers, in the order of the
// start-up. The .mod file that -m writes must read back as the entries it was given.
#include <cwchar>
#include <string>
#include <vector>

#include "FreshApp.h"
#include "StartupOptions.h"
#include "FuzzSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    CKestrinApp& app = theApp;
    ResetApplication(app);
    const std::filesystem::path folder = fuzz::Folder();
    std::filesystem::remove(folder / "Kestrin.mod");
    app.m_sProgramFolder = win32::WidePath(folder);
    app.m_sAppIniPath = win32::WidePath(folder / "Kestrin.ini");
    app.m_sModFilePath = win32::WidePath(folder / "Kestrin.mod");
    app.m_sTempPath = win32::WidePath(folder / "temp");
    app.m_nDebugLevel = 1 + data[0] % 4;
    // Reports would only write the outbox again and again.
    app.m_bRueckDokuDisabled = 1;
    app.m_lpCmdLine = CString(win32::Utf8ToWide(fuzz::Bytes(data + 1, size - 1)));

    app.ReadTestingAndZkbFlags();
    CString comParameters;
    app.GetComParameterText(&comParameters);
    app.ReadEmissionFlags();
    if (!app.ExtractCmdLine()) return 0;
    ReadOptionsAsTheStartUp(app);

    // The .mod file holds the ECU's section and nothing else (its name as Windows-1252 keeps it).
    if (app.m_bModOption && std::filesystem::exists(folder / "Kestrin.mod")) {
        std::vector<wchar_t> names(4096, L'\0');
        GetPrivateProfileSectionNames(names.data(), static_cast<DWORD>(names.size()), app.m_sModFilePath);
        const CString section(win32::AnsiToWide(win32::WideToAnsi(app.m_sEcuName.str())));
        fuzz::Expect(names[0] == L'\0' ||
                     (section.CompareNoCase(names.data()) == 0 && names[std::wcslen(names.data()) + 1] == L'\0'));
    }
    return 0;
}
