#pragma once
// Base of the parametrization engine: the log-file settings and the log writer that the
// whole program uses, the facts read from the diagnostic runtime, the UDS ident data of the
// ECU and the UDS services. The methods follow the conventions of EngineMethod.h; the ECU
// reads are added by their own files.
#include <atomic>
#include <mutex>

#include "afx/CString.h"
#include "afx/StdioFile.h"
#include "kestrin/ecudata/UDSIdBlock.h"
#include "kestrin/ecudata/UDSIdentData.h"
#include "kestrin/ecudata/UDSRequest.h"
#include "brosk/jobs/ResponseArray.h"

class CSgCom25;
class EngineMethod;
struct ConfigCRC8Data;
struct ConfigZKBData;

class CCommonData {
public:
    CCommonData();
    virtual ~CCommonData();
    CCommonData(const CCommonData&) = delete;
    CCommonData& operator=(const CCommonData&) = delete;

    // Writes one line in the form the application's debug level chooses and flushes, as
    // WriteLogText does. Always 1.
    int WriteLog(CStdioFile* logFile, int level, CString className, CString methodName, CString message);
    // Writes the text as it stands and flushes. A log that the status dialog's OK button left
    // closed until the next write still takes it; a log closed on purpose, or not yet opened,
    // takes nothing. A write that the file refuses (a full disk) is noted, and the job goes
    // on. Always 1.
    int WriteLogText(CStdioFile* logFile, const CString& text);
    // A write of the job's log that failed, or a reopening of it: the first is told on stderr
    // with the file's name and the cause, later ones only count. LogWriteFailed: some write
    // of the job's log failed (the job's own or a library's). LogWriteFailureText: what stderr
    // was told, for the status dialog; empty while no write failed.
    void NoteLogWriteFailure(const CFileException& error);
    bool LogWriteFailed() const { return m_bLogWriteFailed; }
    CString LogWriteFailureText() const;

    // Moves an existing log at m_strLogFilePath to its backup ("...old"), replacing an
    // older backup. A backup that cannot be replaced leaves the previous log at a second
    // name ("...old.1"): 1 with a note to log. 0 with the message when the previous log can
    // be kept at neither: opening would truncate it.
    int BackupLogFile(CString* note);
    // Creates the log at m_strLogFilePath with its byte-order mark and header; 0 after a message box.
    // Opens the job's log, held before anything of it changes; on failure, *cause (when given)
    // is why: EWOULDBLOCK while another job holds the file.
    int OpenLogFile(CStdioFile* logFile, int* cause = nullptr);
    int WriteLogHeader(CStdioFile* logFile);
    void ReadProgramVersionInfo(CString& fileVersion, CString& companyName, CString& productName);
    // Opens the job's own log again for appending, never a file at its path that is not it;
    // 0 after a message box.
    int ReopenLogFile(CStdioFile* logFile);
    // Flushes and closes the log when it is open. Always 1. (Nothing sets m_bCopyLogFile, so
    // the log is never copied.)
    int CloseAndCopyLogFile(CStdioFile* logFile);

    // The identification of a UDS ECU: every read of the block (or the ident data), a line for
    // each read that failed, then the values in the log. Always 1.
    int UDSReadIdBlock(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSReadIdentData(UDSIdentData* data, int channel, CStdioFile* log);
    // The valid parts of the block (the ident data) in the log. Always 1.
    int UDSLogIdBlock(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSLogIdentData(UDSIdentData* data, int channel, CStdioFile* log);
    // 1 when the ECU variant (any letter case) reports its serial number as characters.
    int IsSerialNumberAscii(const CString& ecuName);

    // The identification reads (UDSIdentReads.h): one data identifier each, converted into its
    // field of the record with the field's valid flag set; 0 when the ECU's answer was refused,
    // missing or of the wrong length.
    // DiagnosticSessionControl (10 session) and ECUReset (11 type) on the application's
    // session: 1 for any positive answer, 0 with the answer logged otherwise.
    int UDSSessionControl(int channel, BYTE session, CStdioFile* log);
    int UDSResetECU(int channel, BYTE resetType, CStdioFile* log);
    // RoutineControl start 02 23: the ECU reloads its supplier's configuration. 1 for any
    // positive answer, 0 with the answer logged otherwise.
    int UDSReloadSupplierConfiguration(int channel, CStdioFile* log);
    // Vehicle data writes (6E answer of 3 bytes): the VIN's first 17 characters into F1A0, the
    // odometer limit (0104), value (0103) and the ignition cycles counter (02CE); the counter
    // read gives byte 3 of its 4-byte answer.
    int UDSWriteVINCurrent(const CString& vin, int channel, CStdioFile* log);
    int UDSWriteVINOdometerLimit(int channel, BYTE value, CStdioFile* log);
    int UDSWriteVINOdometerValue(int channel, BYTE value, CStdioFile* log);
    int UDSWriteIgnitionCyclesCounter(int channel, BYTE value, CStdioFile* log);
    int UDSReadIgnitionCyclesCounter(int channel, int* value, CStdioFile* log);
    // The end-of-line save routine (31 01 02 50 02 option); 1 for an answer of exactly 4 bytes.
    int UDSSaveEOLDataACM_MCM(int channel, CStdioFile* log, BYTE option);

    int UDSReadActiveDiagnosticInformation(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSReadVersionHW(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSReadVersionBL(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSReadVersionSW(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSReadPartNumberHW(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSReadPartNumberSW(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSReadSWFingerPrint(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSReadConfigurationFingerPrint(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSReadRoutineFingerPrint(UDSIdBlock* block, int channel, CStdioFile* log);
    int UDSReadConfigWriteCounter(UDSIdentData* data, int channel, CStdioFile* log);
    int UDSReadECUSerialNumber(UDSIdentData* data, int channel, CStdioFile* log);
    int UDSReadReprogAttemptCounter(UDSIdentData* data, int channel, CStdioFile* log);
    int UDSReadVINCurrent(UDSIdentData* data, int channel, CStdioFile* log);
    int UDSReadVINOriginal(UDSIdentData* data, int channel, CStdioFile* log);
    int UDSReadVINOdometer(UDSIdentData* data, int channel, CStdioFile* log);
    int UDSReadVINOdometerLimit(UDSIdentData* data, int channel, CStdioFile* log);

    // The raw request of a UDS service (UDSRequest.h): 1 when the answer was accepted and
    // taken, 0 otherwise. The session, channel and log are the caller's, passed on unchanged.
    int UDSRequest(const EngineMethod& method, CSgCom25* session, int channel, const UDSService& service,
                   const AnswerTaker& take = {});
    // The ECU's configuration CRCs into the record (ConfigurationCRC.cpp): over every
    // included domain at once (its ECU CRC), per included domain with the same routine, or
    // per included domain over the coding read back with ReadDataByIdentifier (300 ms after
    // each read). 0 at the first failed request or answer of the wrong length; what was
    // stored until then stays. More included domains than one request holds fail before
    // anything is sent.
    int UDSCalculateConfigurationCRC(int channel, CStdioFile* log, ConfigCRC8Data* record);
    int UDSCalculateConfigurationCRC_SingleDomain(int channel, CStdioFile* log, ConfigCRC8Data* record);
    int UDSCalculateConfigurationCRC_SingleDomain_CodeString(int channel, CStdioFile* log, ConfigCRC8Data* record);

    // Logs the answer's kind and bytes; nothing for an empty answer. Always 1.
    int UDSLogResponse(ResponseArray* response, int channel, CStdioFile* log);
    // Frees the three answer blocks and empties the array. Always 1.
    int UDSDestroyResponseArray(ResponseArray* response, CStdioFile* log);

    // Runtime information: each read logs what it read and returns 1, also when the library
    // failed (it has logged why). ReadCBFInfo keeps both versions and ReadProtocolName the
    // protocol, as far as the library wrote them; a failed read keeps the empty text.
    int GetDORVEXInfo(CSgCom25* session, int channel, CStdioFile* log);
    int ReadDORVEXLibVersion(CSgCom25* session, int channel, CStdioFile* log);
    int ReadBUSInfo(CSgCom25* session, int channel, CStdioFile* log);
    int ReadCBFInfo(CSgCom25* session, int channel, CStdioFile* log);
    int ReadGPDVersion(CSgCom25* session, int channel, CStdioFile* log);
    int ReadProtocolName(CSgCom25* session, int channel, CStdioFile* log);

    // "QZ/DCS [0x0004]" for the maker code 4, "unkown -> 0x%04X" for any other. Always 1.
    int FormatFingerPrintTesterCode(WORD code, CString* text);

    CString m_strLogCopyFolder;
    int m_bCopyLogFile = 0;
    CString m_strLogFilePath;
    CString m_strLogBackupPath;
    // Set by the first failed write of the log; the status dialog's OK button writes too.
    std::atomic<bool> m_bLogWriteFailed{false};
    mutable std::mutex m_LogWriteFailureLock;
    CString m_strLogWriteFailure;
    CString m_strProtocol;   // "UDS" selects the UDS paths; empty until read
    CString m_strClassName;
    CString m_strCBFVersion;
    CString m_strSGMLVersion;
    UDSIdentData m_UDSIdentData;
    int m_bEuroVI = 0;   // the engine ECU's answer; the command line's flag is the application's m_bEuroVi
    int m_bEngineZKB = 0;
    // Records of the run, made and freed through the ECU communication library by the run.
    ConfigCRC8Data* m_pConfigCRC8Data = nullptr;
    ConfigZKBData* m_pConfigZKBData = nullptr;
};
