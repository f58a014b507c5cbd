#pragma once
// The application object as a new process has it before its job starts: what one test of the
// shell set in it is gone for the next. The log file, the text libraries and the program ini
// held in memory are the callers' business.
#include "kestrin/shell/KestrinApp.h"

inline void ResetApplication(CKestrinApp& app) {
    for (CString* text :
         {&app.m_sExePath, &app.m_sAppIniPath, &app.m_sLogFilePath, &app.m_sLogFolder, &app.m_sLogFileName,
          &app.m_sModFilePath, &app.m_sProgramFolder, &app.m_sTempPath, &app.m_sTempRoot, &app.m_sDataPath,
          &app.m_sCbfPath, &app.m_sCbfVariantPath, &app.m_sCcfPath, &app.m_sCbfFile, &app.m_sCcfFile,
          &app.m_sParaListFile, &app.m_sCodFileName, &app.m_sUnpackFolder, &app.m_sDataFileName, &app.m_sWorkingDir,
          &app.m_sReturnCode, &app.m_sRuntimeVersion, &app.m_sTicketNumber, &app.m_sDataHistory, &app.m_sVin,
          &app.m_sEcuName, &app.m_sPreService, &app.m_sZkbValue1, &app.m_sZkbValue2, &app.m_sPostService,
          &app.m_sInitJob, &app.m_sResetJob, &app.m_sResetPrepValue, &app.m_asSubstitution[0],
          &app.m_asSubstitution[1], &app.m_sMessage, &app.m_szDriveRoot, &app.m_sDataSourceText,
          &app.m_sVeldIniPath, &app.m_OnlinePARFile, &app.m_sLastStatusText, &app.m_sPartNumberText,
          &app.m_FlashData.m_strLogFilePath, &app.m_lpCmdLine}) {
        text->Empty();
    }
    // A closed log file names no file for the next job (its reports would go beside it).
    if (!app.m_LogFile.IsOpen()) app.m_LogFile.SetFilePath(L"");
    app.m_sClassName = L"CKestrinApp";
    app.m_asReportFailures.clear();
    app.m_FlashData.m_bLogWriteFailed = false;
    app.m_JobState.Reset();
    app.m_bFirstReportSent = app.m_bSecondReportSent = app.m_bBrokenCodeSent = false;
    app.m_bJobEscaped = app.m_bLogStarted = app.m_bEnvironmentRead = false;
    app.m_FlashData.m_strLogWriteFailure.Empty();
    app.m_nDebugLevel = 3;
    app.m_bSourceCd = 0;
    app.m_bSourceUsb = 1;
    app.m_bSubstitutePartNumber = 0;
    app.m_bModOption = 0;
    app.m_LineValues = {};
    for (int* value :
         {&app.m_nPin, &app.m_hThesaurus, &app.m_bOnline, &app.m_bParaListUncoded, &app.m_bCodFileSet,
          &app.m_bTransferPathSet, &app.m_bNoKl15, &app.m_bDcFlash, &app.m_bSetFinWorm, &app.m_bReloadSupplierConfig,
          &app.m_bConfigurationCrc, &app.m_bNoHwCheck, &app.m_bRueckDokuDisabled, &app.m_bMhdCheck, &app.m_nFirmware,
          &app.m_nDriverType, &app.m_nFinWormValue, &app.m_nBaudrate, &app.m_bTesting, &app.m_bZkb,
          &app.m_bLogByVeldIni, &app.m_bEpa10, &app.m_bEuroVi, &app.m_bEuroMot4}) {
        *value = 0;
    }
}
