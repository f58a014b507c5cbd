// The identification records of a run: emptied at the start of each run, filled by the reads.
#include "kestrin/ecudata/CommonData.h"
#include "kestrin/ecudata/SGIdBlock.h"
#include "kestrin/ecudata/UDSIdentData.h"
#include "win32/Clock.h"

int UDSIdentData::Clear() {
    for (CString* text : {&m_strVINCurrent, &m_strVINOriginal, &m_strSerialNumber}) text->Empty();
    for (int* valid : {&m_bVINCurrentValid, &m_bVINOriginalValid, &m_bSerialNumberValid,
                       &m_bReprogAttemptCountersValid, &m_bOdometerValueValid, &m_bOdometerLimitValid,
                       &m_bConfigWriteCountersValid}) {
        *valid = 0;
    }
    m_ReprogAttemptCounters.clear();
    m_ConfigWriteCounters.clear();
    m_nOdometerValue = 0;
    m_nOdometerLimit = 0;
    return 1;
}

int FingerPrintRecord::Reset() {
    *this = FingerPrintRecord();
    return 1;
}

int CSGIdBlock::ClearStrings() {
    for (CString* text : {&m_strStartTime, &m_strKWPShortId, &m_strKWPPartNumber, &m_strKWPManufacturingDate,
                          &m_strReserved1, &m_strReserved2, &m_strKWPDiagVersion, &m_strKWPSWVersion}) {
        text->Empty();
    }
    return 1;
}

int CSGIdBlock::Reset() {
    // The hardware version text outlives the reset: the run reports it after the next read.
    const CString hardwareVersion = m_UDSIdBlock.m_strHWVersion;
    m_UDSIdBlock = UDSIdBlock();
    m_UDSIdBlock.m_strHWVersion = hardwareVersion;
    return 1;
}

int CSGIdBlock::SetTimeStamp() {
    m_strStartTime = win32::FormatLocalTime(L"%Y%m%d%H%M%S", win32::Now()).c_str();
    return 1;
}

int CCommonData::FormatFingerPrintTesterCode(WORD code, CString* text) {
    if (code == 4) {
        text->Format(L"QZ/DCS [0x%04X]", code);
    } else {
        text->Format(L"unkown -> 0x%04X", code);
    }
    return 1;
}
