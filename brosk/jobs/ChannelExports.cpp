// Exports of the ECU channel and its communication parameters.
#include "brosk/jobs/Brosk.h"
#include "brosk/binding/BroskApp.h"

extern "C" {

// Forwards unchanged to the manager's CloseConnection and returns its result; nothing is checked
// or caught here, so session, channel and log reach the manager exactly as the caller gave them.
int BroskCloseCon(CSgCom25* session, int channel, CStdioFile* log) {
    return Manager().CloseConnection(session, channel, log);
}

int BroskInitSg(CSgCom25* session, CString* ecuName, ComParameterArray* parameters, WORD pin, int initType,
                int channel, CStdioFile* log, int interfaceListMode, int unused, int driverType,
                const void* unusedPointer) {
    return Manager().InitSg(session, ecuName, parameters, pin, initType, channel, log, interfaceListMode, unused,
                            driverType, unusedPointer);
}

// The caller's order, with PIN and init type before the parameter array, is passed through to
// OpenCannel as is; InitSg takes the parameter array before the PIN instead.
int BroskOpenCannel(CSgCom25* session, CString* ecuName, WORD pin, int initType, ComParameterArray* parameters,
                    int channel, CStdioFile* log, int driverType) {
    return Manager().OpenCannel(session, ecuName, pin, initType, parameters, channel, log, driverType);
}

int BroskCloseCh(CSgCom25* session, int channel, CStdioFile* log) {
    return Manager().CloseChannel(session, channel, log);
}

int BroskSetComParameter(CSgCom25* session, CComParameter* parameter, int channel, CStdioFile* log) {
    return Manager().SetComParameter(session, parameter, channel, log);
}

// The name goes by reference and only the manager's return code comes back; no out parameter
// carries the value through this export.
int BroskGetComParameter(CSgCom25* session, const CString& name, int channel, CStdioFile* log) {
    return Manager().GetComParameter(session, name, channel, log);
}

int BroskSelectVariant(CSgCom25* session, CStdioFile* log, int channel, const CString& variant) {
    return Manager().SelectVariant(session, log, channel, variant);
}

// Both ReadComParameter exports skip the manager and call the members m_KW2C2N and m_KW2CANN of
// BroskApp() directly, each export bound to one member.
int BroskReadComParameterKW2C2N(CSgCom25* session, int channel, CStdioFile* log) {
    return BroskApp().m_KW2C2N.ReadComParameter(session, channel, log);
}

int BroskReadComParameterKW2CANN(CSgCom25* session, int channel, CStdioFile* log) {
    return BroskApp().m_KW2CANN.ReadComParameter(session, channel, log);
}

}  // extern "C"
