// A client of the ECU communication library that knows only its public header: it
// creates a session on a workshop folder, starts the runtime, reads the card, the
// ignition and the runtime's version, and stops again. With "ecu" it talks to the ECU
// as the program does instead: channel, identification block, a named job, a raw
// request, and the close of channel and runtime.
//   brosk-client <workshop folder> [ecu]   (the folder holds Brosk.ini and data/)
// Prints one "name=value" line per result; exit code 0 when every step succeeded.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brosk/jobs/Brosk.h"

namespace {

int Fail(const char* step, CSgCom25* session) {
    std::printf("failed=%s\nerror=%ls\n", step, BroskGetErrorText(session));
    return 1;
}

int EcuSteps(CSgCom25* session, CStdioFile& log) {
    CString ecu(L"MCM21T");
    if (!BroskInitSg(session, &ecu, nullptr, 14, 1, 1, &log, 0, 0, 4, nullptr)) {
        std::printf("number=%d\n", BroskGetLastDorvexErrorNumber(session));
        return Fail("channel", session);
    }
    wchar_t part[14], shortId[4], diag[4], date[5], sw[5];
    CStringArray pair;
    if (!BroskReadIdBlockFromSG(session, part, shortId, diag, date, sw, &pair, 0, 1, &log)) return Fail("id", session);
    std::printf("part=%ls\nshort=%ls\ndiag=%ls\ndate=%ls\nsw=%ls\n", part, shortId, diag, date, sw);

    DiagData* choice = nullptr;
    DiagData* result = nullptr;
    BroskAllocData(&choice);
    BroskAllocData(&result);
    choice->type = DSP_TYPE_CHOICE;
    std::strcpy(reinterpret_cast<char*>(choice->data), "on");
    PrepPresArray inputs, results;
    inputs.Add(choice);
    results.Add(result);
    CString job(L"ReadTemperature");
    const int done = BroskDoJob(session, &job, &inputs, &results, 0, 0, nullptr, 1, &log);
    if (done) std::printf("job=%d\n", result->data[0] | result->data[1] << 8);
    BroskDestroyPrepPresArray(&inputs);
    BroskDestroyPrepPresArray(&results);
    if (!done) return Fail("job", session);

    DiagData* request = nullptr;
    BroskAllocData(&request);
    const unsigned char bytes[] = {0x22, 0xF1, 0x90};
    std::memcpy(request->data, bytes, sizeof bytes);
    request->length = sizeof bytes;
    std::vector<unsigned char> payload(4098);
    int length = 0;
    std::vector<wchar_t> kind(4098);
    ResponseArray response;
    response.Add(payload.data());
    response.Add(&length);
    response.Add(kind.data());
    const int answered = BroskExecDiagService_Response_New(session, request, &response, 1, 1, &log);
    BroskDestroyData(&request);
    std::printf("raw=%d %d %ls\n", answered, length, kind.data());

    if (!BroskCloseCon(session, 1, &log)) return Fail("close", session);
    return 0;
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

int Run(const std::wstring& folder, bool ecu) {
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
        result = ecu ? EcuSteps(session, log) : Steps(session, log);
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
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "ecu") != 0)) {
        std::fprintf(stderr, "usage: brosk-client <workshop folder> [ecu]\n");
        return 2;
    }
    const std::string folder = argv[1];
    return Run(std::wstring(folder.begin(), folder.end()), argc == 3);
}
