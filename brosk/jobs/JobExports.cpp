// Exports of the named diagnostic jobs and the raw diagnostic requests. None of them
// guards: the runtime's fatal error reaches the caller.
#include "brosk/jobs/Brosk.h"
#include "brosk/binding/BroskApp.h"

extern "C" {

// Forwards the service name, the preparation and presentation lists, the retry delay, the timeout
// and the tolerated list unchanged to the manager's DoJob.
int BroskDoJob(CSgCom25* session, CString* service, PrepPresArray* preparations, PrepPresArray* presentations,
               int retryDelay, int timeout, CPtrArray* tolerated, int channel, CStdioFile* log) {
    return Manager().DoJob(session, service, preparations, presentations, retryDelay, timeout, tolerated, channel,
                           log);
}

// The request is a single DiagData record, such as AllocData makes, where
// BroskExecDiagService_Response below takes a pointer list.
int BroskExecDiagService_Response_New(CSgCom25* session, DiagData* request, ResponseArray* response, int dumpLevel,
                                      int channel, CStdioFile* log) {
    return Manager().ExecDiagService_Response_New(session, request, response, dumpLevel, channel, log);
}

int BroskExecDiagService_Response(CSgCom25* session, CPtrArray* request, ResponseArray* response, int dumpLevel,
                                  int channel, CStdioFile* log) {
    return Manager().ExecDiagService_Response(session, request, response, dumpLevel, channel, log);
}

int BroskExecDiagService(CSgCom25* session, BYTE* request, int length, int dumpLevel, int channel, CStdioFile* log) {
    return Manager().ExecDiagService(session, request, length, dumpLevel, channel, log);
}

// Calls the same ExecDiagService as BroskExecDiagService, but the overload that also takes a
// response buffer and its size.
int BroskExecDiagService_FPS(CSgCom25* session, BYTE* request, int length, BYTE* response, int responseSize,
                             int dumpLevel, int channel, CStdioFile* log) {
    return Manager().ExecDiagService(session, request, length, response, responseSize, dumpLevel, channel, log);
}

}  // extern "C"
