// The configuration checks of the air-conditioning ECUs are not part of this build: their
// entries of the dispatch table end here, and the check fails.
#include "ecudata/DCFlashData.h"
#include "ecudata/EngineMethod.h"

namespace {

int NotIncluded(CDCFlashData& engine, const wchar_t* name) {
    const EngineMethod method(engine, engine.m_strDCFlashClassName, name);
    method.WriteRow(1991);
    return 0;
}

}  // namespace

int CDCFlashData::CheckConfigurationCRC_HVAC(CSgCom25*, int, int, CString, int, int) {
    return NotIncluded(*this, L"CheckConfigurationCRC_HVAC()");
}

int CDCFlashData::CheckConfigurationCRC_HVACNG(CSgCom25*, int, int, CString, int, int) {
    return NotIncluded(*this, L"CheckConfigurationCRC_HVACNG()");
}
