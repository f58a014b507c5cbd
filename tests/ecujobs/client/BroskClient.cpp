// A client of the ECU communication library that knows only its public header: it
// creates a session on a workshop folder, starts the runtime, reads the card, the
// ignition and the runtime's version, and stops again.
//   brosk-client <workshop folder>   (the folder holds Brosk.ini and data/)
// Prints one "name=value" line per result; exit code 0 when every step succeeded.
#include <clocale>
#include <cstdio>
#include <string>

#include "ecujobs/Brosk.h"

namespace {

int Fail(const char* step, CSgCom25* session) {
    std::printf("failed=%s\nerror=%ls\n", step, session ? session->m_szErrorText : L"");
    return 1;
}

int Steps(CSgCom25* session, CStdioFile& log) {
    if (!BroskInitDorvex(session, &log, 0)) return Fail("start", session);
    wchar_t version[255] = {}, date[255] = {};
    if (!BroskGetDORVEXLibVersion(session, version, date, &log)) return Fail("version", session);
    std::printf("version=%ls\ndate=%ls\n", version, date);
    if (!BroskGetCardHandle(session, &log)) return Fail("card", session);
    wchar_t hardware[1024] = {};
    if (!BroskGetCardId(session, hardware, &log)) return Fail("card id", session);
    std::printf("card=%d\nhardware=%ls\ncable=%d\n", session->m_nCardId, hardware, session->m_nCableId);
    for (int i = 0; i < 2; ++i) {
        int on = -1;
        if (!BroskIsIgnitionOn(session, &log, &on)) return Fail("ignition", session);
        std::printf("ignition=%d\n", on);
    }
    if (!BroskDestroyDorvex(session, &log)) return Fail("stop", session);
    return 0;
}

int Run(const std::wstring& folder) {
    CStdioFile log;
    if (!log.Open((folder + L"/client.log").c_str(),
                  CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary)) {
        return Fail("log", nullptr);
    }
    CString properties(folder + L"/Brosk.ini"), data(folder + L"/data/"), files(L"FILES"), runtime(L"Dorvex");
    CSgCom25* session = BroskCreateSgCom(&properties, &data, &files, &runtime, &log, 0, 1);
    if (session == nullptr) return Fail("create", nullptr);
    int result = 0;
    try {
        result = Steps(session, log);
    } catch (const DorvexFatalError& error) {
        // Nothing on the way guards against the runtime's fatal error: it is the caller's.
        std::printf("fatal=%ls\n", error.m_sErrorText.GetString());
        BroskDestroyDorvex(session, &log);
        result = 3;
    }
    BroskDestroySgCom(session);
    log.Close();
    if (result == 0) std::printf("done\n");
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    if (argc != 2) {
        std::fprintf(stderr, "usage: brosk-client <workshop folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    return Run(std::wstring(folder.begin(), folder.end()));
}
