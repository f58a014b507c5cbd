// Exports of the records that the library makes and releases for the program.
#include "brosk/jobs/Brosk.h"
#include "brosk/binding/BroskApp.h"

extern "C" {

int BroskAllocData(DiagData** out) { return BroskApp().m_Manager.AllocData(out); }

int BroskDestroyData(DiagData** inout) { return BroskApp().m_Manager.DestroyData(inout); }

int BroskDestroyPrepPresArray(PrepPresArray* list) { return BroskApp().m_Manager.DestroyPrepPresArray(list); }

CComParameter* BroskCreateComParameter(CString& name, int value, int kind) {
    CString copy(name);
    return BroskApp().m_ComParameter.CreateComParameter(&copy, value, kind);
}

int BroskDestroyComParameter(CComParameter* parameter) {
    return BroskApp().m_ComParameter.DestroyComParameter(parameter);
}

}  // extern "C"
