#pragma once
// The program's application object: at the same time the context of the one job that a
// process runs. Every part of the program reads and writes its members directly.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Properties.h"
#include "common/JobState.h"
#include "afx/CString.h"
#include "afx/Collections.h"
#include "afx/StdioFile.h"
#include "afx/WinApp.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/JobLogFile.h"
#include "kestrin/ecudata/SGIdBlock.h"
#include "kestrin/emission/EngineIdentData.h"
#include "kestrin/shell/CommandLineValues.h"
#include "kestrin/shell/Tools.h"

#include "tavlo/Tavlo.h"
#include "brosk/jobs/ComParameter.h"

class CSgCom25;

class CKestrinApp : public CWinApp {
public:
    CKestrinApp();
    ~CKestrinApp() override;

    // The job: start-up, the choice of the road, the DC-flash road and the end of the process
    // (InitInstance.cpp, DCFlashRoad.cpp).
    BOOL InitInstance() override;
    int ExitInstance() override;
    // The job from the environment on: the road it takes, to where that road ends (0, or -1
    // as InitInstance returns it).
    int RunJob();
    // The job's one end, whatever stopped it (a failed step, a lost log line, a signal, an
    // escaped exception, a silent end): for a job that got as far as its log, the reports it
    // still owes (failed: its return code, or 020000003 where it set none), the temporary
    // folder emptied (JobEnd.cpp). The reports themselves never say success once the job
    // state is broken (ReturnDocumentation.cpp).
    void EndJob();
    // What the operator reads when the job may change the ECU no more: the log's failure, or
    // that the job was asked to stop (and by which signal). Empty while the job state is whole.
    CString BrokenJobText() const;
    // A stopped job's log says why it ends before any report goes out (each report's log copy
    // holds the reason): the stop line, once; nothing while the job was not stopped.
    void LogStopReason();
    // Whether the job may change the ECU no more only because it was asked to stop: what the
    // operator reads then is the stop line, which the roads log through LogStopReason (once).
    bool StoppedOnly() const;
    int DoParaDCFlash();
    // The legacy road: older ECUs parametrized by the download library Tavlo
    // (LegacyRoad.cpp). 0, or -1 after a failed channel, download or reset.
    int DoParaLegacy();
    // The legacy road's ignition cycle with the operator on the open channel of m_hTavlo; true
    // when it ran.
    bool LegacyIgnitionCycle(int channel);
    // The DC-flash road's end when no ECU session could be made: "020000001", both reports,
    // the operator's OK. Always 0.
    int EndWithoutSession();
    // A job whose log refused a write does not start on the ECU, where nothing it did could
    // be traced, nor does a job asked to stop: it ends with "020000003" and both reports. True
    // when it ended so.
    bool EndedForUnwritableLog();
    // The list of -COMPAR: as the checked line holds it (names in upper case) made into the
    // job's communication parameters, once ExtractCmdLine has taken the line; the member
    // stays null without one.
    void CreateComParameters();
    // Destroys them through the library that made them; the member becomes null.
    void DestroyComParameters();

    // Loads a catalogue row into the buffer (at most 1022 characters; empty when the row
    // does not exist) and lets the thesaurus turn a thesaurus row into its text.
    wchar_t* LoadCatalogueText(wchar_t* buffer, int row);

    // Command line (CommandLine.cpp). ExtractCmdLine takes the positional values: 1, or 0
    // when the job must end (a refused line has then ended it with its return documentation).
    // The readers take one option each: 1 when it was found and used.
    int ExtractCmdLine();
    void ReadTestingAndZkbFlags();
    // The FIN and the part number the line names, for the reports of a start that ends before
    // the line is read (refused, or its environment not set up): taken only from a line whose
    // every value the job would take, so that a report matches its job and holds nothing the
    // line would refuse.
    void TakeLineNamesForReports();
    void ReadEmissionFlags();
    // The communication-parameter list of the upper-case line; false without one.
    bool GetComParameterText(CString* value) const;
    int Is_SG_QZSach();
    int IsDCFlashSG();
    int IsSetFINWORM();
    int bReloadOriginalSupplierConfiguration();
    int bConfigurationCRC();
    int bNoHWCheck();
    int bRueckDokuDisabled();
    int IsSetDORVEXFirmware();
    int IsSetDriverType();
    int IsSetBaudrate();
    int IsInitJob();
    int IsResetJob();
    int No_KL15();
    // -1 when an entry could not be written: the job has ended.
    int IsModeOption();
    int IsFileNameSet();
    int IsTransferPathSet();

    // Return documentation (ReturnDocumentation.cpp). The first report goes without
    // attachments, the second with the base64 copies; 1 when sent or switched off.
    int MakeRueckDoku(int failed, CString partNumber, CString version, CString fin, CString variant);
    int MakeRueckDoku(int failed, CString partNumber, CString version, CString fin, CString variant,
                      CString* xmlBase64, CString* logBase64);
    // The second report with the base64 copy of this job's log, and the emission XML's copy
    // where the job wrote one (the copy is the caller's).
    void FinishJob(int failed, CString partNumber, CString version, CString fin, CString variant,
                   CString* xmlBase64 = nullptr);
    // A report that could not be written: its row, naming which report was lost and the FIN
    // and part number it was for, goes into the status dialog, the log and stderr, and is
    // added to m_asReportFailures.
    void ReportNotWritten(bool firstReport, const CString& fin, const CString& partNumber);
    // A failed job's end: the return code, the first report, the operator's OK when the
    // status dialog is up, the second report.
    void EndJobOnFailure(const CString& returnCode, const CString& partNumberText, const CString& version,
                         const CString& fin, const CString& variant);
    // "A" and the part number of -s:, or empty.
    CString PartNumberText() const;
    // The base64 copy of a UTF-16 XML document (FileBase64.cpp) from the bytes its writer holds
    // in the file at the path (none: it could not read them back): ASCII, every character
    // beyond it a character reference, so that it reads in any XML reader as the file does;
    // null on failure. A stale companion file is deleted. Both texts may become the full paths
    // found.
    CString* EncodeFileBase64(const std::optional<std::string>& written, CString* path, CString* companionName);
    // The base64 copy of the job's own log in Windows-1252, read from the file the job writes,
    // whatever stands at its path; null when it cannot be read (said in the log).
    CString* EncodeJobLogBase64();

    // Vehicle data location (DataLocation.cpp, DriveCheck.cpp, DataVersion.cpp). IsHDSource
    // finds the job's data file on the source that the command line chose, unpacks its archive
    // and checks its best-before date: 1 when the job may go on; 0 after the job's failure
    // exit (or the best-before check's message). The drive checks: 1 when the search may go
    // on with the drive, 0 after the failure exit. The newest data-version folder of the
    // current directory and its description files: 1 when found.
    int IsHDSource();
    int SearchCdData(int drive);
    int SearchUsbData(int drive);
    int FindDescriptionDirs(CString* cbfFile, CString* ccfFile);
    int SelectNewestDataDir(CString* folder);
    // Unpacking and the job data file (OnlineMode.cpp, Unpacking.cpp, BestBefore.cpp,
    // DataFileName.cpp). 1 on success; 0 after the failure exit (IsEffectiveDateValid: after
    // its message, without a return code). The history and the ticket number are always read.
    int IsOnlineModus_XML();
    int ExtractProFile();
    int IsEffectiveDateValid(CString* path);
    int ReadDataHistory();
    int ReadTicketNumber();
    // The failure exit of the data location, the unpacking and the DC-flash road
    // (DataFailureExit.cpp): the return code, the first report, the second report with the
    // log. Always 0.
    int DataFailureExit(const CString& returnCode);
    // The command-line values that become parts of search patterns and file names (FIN, ECU
    // name, part number, -f: file) and the -t: folder, checked again before any search uses
    // them: 1 when they are plain names; 0 after the usage message and the failure exit.
    int CheckSearchValues();

    // Environment (Environment.cpp): program ini, workshop system's ini, text libraries, debug
    // level, log file, temporary folder and the files the ini names. 1 when the job may start,
    // 0 after the message that says why not.
    int Environment();
    // The workshop system's ini named by [Setting] of the program ini, in m_sVeldIniPath;
    // 0 after a message box when it is not there.
    int FindVeldIniFile(CString programIniPath);
    // Creates every level of the path, its "." and ".." parts resolved, and replaces the path
    // with the resolved one. Levels that cannot be created are passed over; 0 only when the
    // ".." parts climb above the start of the path.
    int CreateDirectories(CString* path, int report);
    // 1 when a file or folder matches the path (wildcards allowed); the path then becomes the
    // full path of the first match. 0 otherwise, with the message in m_sMessage and the log
    // (FindeDatei.cpp).
    int FindeDatei(CString* path);
    // FindeDatei's message about a file that is not there: left in m_sMessage and logged.
    void ReportMissingFile(const CString& path);
    // Empties the job's temporary folder whole; nothing outside it is touched. 1 when it is
    // empty; 0, with the reasons in the log, when it may not be used, the job no longer holds
    // the folder at its path, or something in it could not be deleted (TempFiles.cpp).
    int DelTempFiles();

    // The key for the record's seed from the back-end server through Plinth, set in the
    // record (ZKBKeyRequest.cpp). 1 when a key was set and the client shut down cleanly; 0
    // otherwise (a key received before a failed shutdown stays in the record).
    int RequestZKBKeyFromBackend(ConfigZKBData* record);

    // Status dialog, the job's side (StatusDialogWaits.cpp). StartStatusDialog starts the
    // dialog's UI thread, waits until the dialog has made its window known and sets it to
    // the animation; 0 when no dialog came up. IdleOnce is one pass of the idle processing of
    // the calling thread. WaitForStatusConfirmation runs it until g_bOperatorConfirmed is
    // set (true) or stop says so (false); it also ends, as confirmed and logged so under the
    // method name, when the dialog is gone or nobody can answer its OK button. With StopFirst
    // stop is asked before the confirmation is looked at, so that it wins when both come at once.
    // A job asked to stop (m_JobState) ends the wait as stop does, unless KeepsTheWait.
    enum class WaitOrder { ConfirmationFirst, StopFirst };
    enum class JobStop { EndsTheWait, KeepsTheWait };
    HWND StartStatusDialog();
    void IdleOnce();
    bool WaitForStatusConfirmation(const wchar_t* methodName, const std::function<bool()>& stop = {},
                                   WaitOrder order = WaitOrder::ConfirmationFirst,
                                   JobStop jobStop = JobStop::EndsTheWait);
    // Shows the OK button and waits for the operator's confirmation. A report that could not
    // be written is shown again first: it is the last the operator reads.
    void WaitForOperatorOk();

    CDCFlashData m_FlashData;
    CSGIdBlock m_IdBlock;
    EngineIdentData m_EngineIdent;
    CTools m_Tools;
    CString m_sClassName;
    CString m_sExePath;
    CString m_sAppIniPath;
    CString m_sLogFilePath;
    CString m_sLogFolder;
    CString m_sLogFileName;
    CString m_sModFilePath;
    CString m_sProgramFolder;
    CString m_sTempPath;
    CString m_sDataPath;
    CString m_sCbfPath;
    CString m_sCbfVariantPath;
    CString m_sCcfPath;
    CString m_sCbfFile;
    CString m_sCcfFile;
    CString m_sParaListFile;
    CString m_sCodFileName;
    CString m_sUnpackFolder;
    CString m_sDataFileName;
    CString m_sWorkingDir;
    CString m_sReturnCode;
    CString m_sRuntimeVersion;
    CString m_sTicketNumber;
    CString m_sDataHistory;
    CString m_sVin;
    CString m_sEcuName;
    int m_nPin = 0;
    CString m_sZkbReserved;
    CString m_sPreService;
    CString m_sZkbValue1;
    CString m_sZkbValue2;
    CString m_sPostService;
    CString m_sInitJob;
    CString m_sResetJob;
    CString m_sResetPrepValue;
    int m_nDebugLevel = 3;
    BYTE m_bSubstitutePartNumber = 0;
    CString m_asSubstitution[2];
    CString m_sMessage;
    BYTE m_bSourceCd = 0;
    BYTE m_bSourceUsb = 1;
    BYTE m_bModOption = 0;
    // Root of the drive being searched: a mount point ending in "/" (win32/Drives.h).
    CString m_szDriveRoot;
    CString m_sDataSourceText;
    int m_nTavloLogLevel = 0;
    TavloHandle m_hTavlo = 0;
    int m_hThesaurus = 0;
    wchar_t m_szCatalogueText[1024] = {};
    int m_bOnline = 0;
    int m_bParaListUncoded = 0;
    int m_bCodFileSet = 0;
    int m_bTransferPathSet = 0;
    int m_bNoKl15 = 0;
    int m_bDcFlash = 0;
    int m_bSetFinWorm = 0;
    int m_bReloadSupplierConfig = 0;
    int m_bConfigurationCrc = 0;
    int m_bNoHwCheck = 0;
    int m_bRueckDokuDisabled = 0;
    int m_bMhdCheck = 0;
    int m_nFirmware = 0;
    int m_nDriverType = 0;
    int m_nFinWormValue = 0;
    CSgCom25* m_pSession = nullptr;
    // Lent to every library; it tells m_FlashData of each write that it refuses.
    CJobLogFile m_LogFile{m_FlashData};
    CString m_sCatalogueRow;
    int m_nBaudrate = 0;
    CString m_sVeldIniPath;
    CString m_OnlinePARFile;
    int m_bTesting = 0;
    int m_bZkb = 0;
    CProperties m_Properties;
    CString m_sLastStatusText;
    int m_bLogByVeldIni = 0;
    int m_bEpa10 = 0;
    int m_bEuroVi = 0;
    int m_bEuroMot4 = 0;
    ComParameterArray* m_pComParameters = nullptr;
    // The numbers of the line ExtractCmdLine took, read where it checked them.
    CommandLineValues m_LineValues;
    CString* m_psLogBase64 = nullptr;
    CString* m_psXmlBase64 = nullptr;
    CString m_sPartNumberText;
    // What TakeLineNamesForReports took; empty where the line would be refused.
    CString m_sLineFin;
    CString m_sLinePartNumber;
    // The texts of the reports that could not be written, in their order; empty while all were.
    std::vector<CString> m_asReportFailures;
    // Whether the job may still change the ECU; lent to the libraries' gates, asked to stop
    // by every signal that would end the process (StopSignals.cpp).
    CJobState m_JobState;
    // The reports the job has sent (or tried to, or found switched off); the one end sends
    // those still owed. m_bBrokenCodeSent: a report after the job state broke has carried
    // its code, which the later ones need not repeat.
    bool m_bFirstReportSent = false;
    bool m_bSecondReportSent = false;
    bool m_bBrokenCodeSent = false;
    // The stop line stands in the log.
    bool m_bStopLogged = false;
    // The job's end could not be done, also on its second try: the process ends with 1.
    bool m_bEndFailed = false;
    // An exception left the job's road; it ends with a code.
    bool m_bJobEscaped = false;
    // The job's log was opened: from here on every job ends through EndJob with its reports.
    bool m_bLogStarted = false;
    // The environment was read whole: the temporary folder is the job's.
    bool m_bEnvironmentRead = false;
    // The folders the job took for itself, which it holds to its end (JobHolds.h), and why
    // it found one lost.
    bool m_bProgramFolderHeld = false;
    bool m_bTempFolderHeld = false;
    CString m_sHoldLostText;
    int m_bWordalCreated = 0;
    // The root of the temporary folders that the workshop system's ini names; the job's own
    // temporary folder lies below it (Environment.cpp, TempFolderCheck.cpp).
    CString m_sTempRoot;
};

// The one application object of the program.
extern CKestrinApp theApp;

inline CKestrinApp* KestrinApp() { return static_cast<CKestrinApp*>(AfxGetApp()); }
