// The library's exported functions: each runs one method of the application object.
#include "plinth/KeyRecord.h"
#include "plinth/Plinth.h"
#include "plinth/PlinthApp.h"

namespace {

// A null text becomes an empty CString, so Create never dereferences a null pointer from the
// caller.
CString TextOrEmpty(const CString* text) { return text ? *text : CString(); }

}  // namespace

PLINTH_API int PlinthCreateDLL(CString* workshopFolder, CString* callerIniPath, CStdioFile* logFile, int logAsText,
                               int logLevel, int online, int showKey, int fallbackAllowed) {
    // The flags are stored before Create runs, so they are set even when Create gives 0.
    CPlinthApp& app = PlinthApp();
    app.m_nShowKey = showKey;
    app.m_nFallbackAllowed = fallbackAllowed;
    return app.Create(TextOrEmpty(workshopFolder), TextOrEmpty(callerIniPath), logFile, logAsText, logLevel, online);
}

PLINTH_API int PlinthCreateXMLData_KeyCalculation(void* configZKBData) {
    // A null record gives 0 before the application object is touched, so nothing is built.
    if (configZKBData == nullptr) return 0;
    return PlinthApp().CreateXMLData(KeyRequestFieldsOf(configZKBData));
}

// The record is ignored; the request that CreateXMLData built is sent.
PLINTH_API int PlinthSendXMLData_KeyCalculation_ToDBL(void* /*configZKBData*/) { return PlinthApp().SendXMLDataToDBL(); }

PLINTH_API CString PlinthGetZKBKey() { return PlinthApp().m_Request.key; }

PLINTH_API int PlinthDestroyDLL() { return PlinthApp().Clear(); }
