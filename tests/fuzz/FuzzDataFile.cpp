// The data file as the search leaves it: the history and the ticket number that its name
// carries, and the best-before check of its file time, whatever name and time it has.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "FreshApp.h"
#include "FuzzSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + sizeof(std::int64_t)) return 0;
    CKestrinApp& app = theApp;
    ResetApplication(app);
    const std::filesystem::path folder = fuzz::Folder();
    app.m_sAppIniPath = win32::WidePath(folder / "Kestrin.ini");
    app.m_bDcFlash = data[0] & 1;
    app.m_bOnline = (data[0] >> 1) & 1;
    app.m_bMhdCheck = (data[0] >> 2) & 1;
    std::int64_t written = 0;
    std::memcpy(&written, data + 1, sizeof written);
    const std::string_view name = fuzz::Bytes(data + 1 + sizeof written, size - 1 - sizeof written);

    // The name as a search could have found it.
    app.m_sDataFileName = win32::WidePath(folder) + L"/" + win32::NativeNameToWide(name);
    app.ReadDataHistory();
    app.ReadTicketNumber();
    fuzz::Expect(app.m_sDataHistory.GetLength() <= 3);

    // The best-before check on a file of any time the file system keeps.
    const std::filesystem::path file = fuzz::WriteFile("data/XQW1_V003.cod", "");
    const timespec times[2] = {{static_cast<std::time_t>(written), 0}, {static_cast<std::time_t>(written), 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    CString path = win32::WidePath(folder / "data" / "xqw1*.cod");
    app.IsEffectiveDateValid(&path);
    return 0;
}
