#pragma once
// The parametrization engine of the job. Its ECU steps are added by their own files.
#include <functional>
#include <string>
#include <string_view>

#include "afx/Collections.h"
#include "common/JobGroup.h"
#include "kestrin/ecudata/CommonData.h"
#include "kestrin/ecudata/ConfigCRC8Domains.h"
#include "brosk/jobs/ComParameter.h"

struct ConfigZKBData;
struct DCFlashStruct;
struct PartNumberEntry;
struct XMLData;
struct XMLHeader;
struct XMLECU;
struct XML_SW_PartNumber_List;
struct XML_SW_PartNumber;
struct XMLVarcodeDomains;
struct XMLVarcodeDomain;
struct XMLVCDDefault;
struct XMLFragment;
struct XMLTag;
class XmlDocumentFile;
struct EngineIdentData;
enum class EngineIdentLogForm;

// What a channel is opened on: the ECU variant, the diagnostic pin (its low 16 bits are the
// resource) and the driver type. The run and the reload open on the job's own.
struct SgChannelTarget {
    CString ecuName;
    int pin;
    int driverType;
    CSgCom25* session = nullptr;   // the session that opens the channel; null: the application's
};

class CDCFlashData : public CCommonData {
public:
    CDCFlashData();
    ~CDCFlashData() override;

    // Reads the runtime's version into the log and the application object; 0 when the
    // runtime cannot tell it (its error text is logged). It hides the base's read of the
    // runtime information: call that one as CCommonData::ReadDORVEXLibVersion.
    int ReadDORVEXLibVersion();
    // The whole parametrization of the job's ECU on the application object's session.
    int RunDCFlashPara(HWND statusDialog);

    // The identification step of the run: the UDS identification with the engine checks when
    // the protocol is "UDS", else the KWP2000 identification block. Always 1.
    int ReadIdBlock(HWND statusDialog);
    // The identification block and ident data, the fuel-map, EURO VI and ZKB checks of an
    // engine ECU and the engine number of an MCM21T in an EPA10 run; 0 when one of the two
    // identification reads or that engine number failed.
    int ReadIdBlock_UDS(HWND statusDialog);
    // The KWP2000 identification texts of the application's CSGIdBlock; a failed read empties
    // the first four.
    int ReadIdBlock_KW2x2N();

    // MCM engine identification; each takes the cycle's channel. The reads fill their entry
    // of the application's EngineIdentData; WriteMINMCM writes its engine number back as the
    // 14 bytes ReadMINMCM read (0 without a request when none were read).
    int ReadMINMCM(int channel);
    int ReadCALIDMCM(int channel);
    int GetIDCodeMCM(int channel);
    int WriteMINMCM(int channel);
    // The engine checks of the identification step and their log lines.
    int ReadFuelmapStatusMCM(int channel);
    int LogFuelmapStatus(UDSIdentData* data);
    int CheckForEURO_VI_MCM_ACM(int channel);
    int LogStatus_EURO_VI_MCM_ACM();
    int CheckForZKB_MCM_ACM(int channel);
    int LogStatus_ZKB_MCM_ACM();

    // Engine identification of the aftertreatment family (also used for an MCM) and of the
    // CPC family; each takes the cycle's channel and fills its entry of the application's
    // EngineIdentData. The CVN routines are polled once a second, at most 120 times.
    int SecurityAccessRoutineACM(int channel);
    int CalculateCertificationNumberACM(int channel);
    int GetResultCalculateCertificationNumberACM(int channel, int* status);
    int ReadCVNACM(int channel);
    int ReadCertificationNumberACM(int channel);
    int ReadCALIDACM(int channel);
    int ReadCALIDACM21(int channel);
    int ReadCVNCPC2Plus(int channel);
    int ReadCALIDCPC3(int channel);
    int StartReCalculateCVNCPC3(int channel);
    int GetResultReCalculateCVNCPC3(int channel, int* status);
    int ReCalculateCVNCPC3(int channel);
    // Software and data-set part numbers ("A" and ten characters, ZGS of three) read through
    // the job of the ECU's family into the entry; a failed read leaves it unchanged.
    int ReadSWSachnummerACM(PartNumberEntry* entry, int channel);
    int ReadFuelmappSachnummerACM(PartNumberEntry* entry, int channel);
    int ReadSWSachnummerACM_EDU(PartNumberEntry* entry, int channel);
    int ReadFuelmappSachnummerACM_EDU(PartNumberEntry* entry, int channel);

    // The emission documentation of the run: the channel opened again on the ECU, the engine
    // identification of its family, the XML record of the part-number record filled, written
    // to its file and freed, the channel closed. 1, or 0 after the line that says why; the
    // record is freed (and its pointer cleared) on every path.
    int GenerateXMLData(DCFlashStruct* record, int channel, CString ecuName, HWND statusWindow, int pin, int initType,
                        int driverType);
    // Frees the record's XML record through the library and clears its pointer. 1 (also
    // without a record to free).
    int FreeXMLData(DCFlashStruct* record, int channel);
    // The engine identification of one ECU family; each stops at its first failing read.
    int ReadEngineIdentDataMCM(int channel);
    int ReadEngineIdentDataACM(int channel);
    int ReadEngineIdentDataACM21(int channel);
    int ReadEngineIdentDataCPC2Plus(int channel);
    int ReadEngineIdentDataCPC3IES(int channel);

    // The header and ECU element of the record's XML record, by the job's ECU family. A value
    // is copied into its tag bounded to 1023 characters and marks the tag written.
    int FillXMLHeaderData(DCFlashStruct* record, int channel);
    int FillXMLHeaderData_MCM(DCFlashStruct* record);
    int FillXMLHeaderData_CPC2PLUS(DCFlashStruct* record);
    int FillXMLHeaderData_ACM(DCFlashStruct* record);
    int FillXMLECUInformation(DCFlashStruct* record, int channel, CString ecuName);
    int FillXMLSWPartNumberMCM(DCFlashStruct* record, int channel);
    int FillXMLSWPartNumberACM(DCFlashStruct* record, int channel);
    int FillXMLSWPartNumberCPC2Plus(DCFlashStruct* record, int channel);
    int FillXMLSWPartNumberCPC3(DCFlashStruct* record, int channel);

    // The ECU data XML file "<FIN>_<hardware part number>.xml" in the log folder (UTF-16LE,
    // one element text per line) and its base64 copy in the application's m_psXmlBase64.
    // 0 after the line that says why; lines written before a failure stay in the file.
    int CreateXMLFile(HWND statusWindow, DCFlashStruct* record, int channel);
    // The writers, one per element; each stops at its first failing line. A tag is written
    // only when it is marked written, its value escaped for the document.
    int WriteXMLMainLevel(HWND statusWindow, XmlDocumentFile* file, XMLData* data, int end, int channel);
    int WriteXMLHeader(DCFlashStruct* record, XmlDocumentFile* file, int channel);
    int WriteXMLHeader_MCM(XmlDocumentFile* file, XMLHeader* header, int channel);
    int WriteXMLHeader_ACM(XmlDocumentFile* file, XMLHeader* header, int channel);
    int WriteXMLHeader_CPC2PLUS(XmlDocumentFile* file, XMLHeader* header, int channel);
    int WriteXMLECU(XmlDocumentFile* file, DCFlashStruct* record, int channel);
    int WriteXMLECU_MCM(XmlDocumentFile* file, XMLECU* ecu, int channel);
    int WriteXMLECU_ACM(XmlDocumentFile* file, XMLECU* ecu, int channel);
    int WriteXMLECU_CPC2PLUS(XmlDocumentFile* file, XMLECU* ecu, int channel);
    int WriteXMLSW_PartNumber_List(XmlDocumentFile* file, XML_SW_PartNumber_List* list, int channel);
    int WriteXMLSW_PartNumber_List(XmlDocumentFile* file, XML_SW_PartNumber* entry, int channel);
    int WriteXMLVarcodeDomains(XmlDocumentFile* file, XMLVarcodeDomains* domains, int channel);
    int WriteXMLVarcodeDomain(XmlDocumentFile* file, XMLVarcodeDomain* domain, int channel);
    int WriteXMLVCDDefault(XmlDocumentFile* file, XMLVCDDefault* defaults, int channel);
    int WriteXMLFragment(XmlDocumentFile* file, XMLFragment* fragment, int channel);
    int WriteXMLTag(XmlDocumentFile* file, XMLTag* tag, int channel);

    // Engine identification entries. Clearing empties all seven and writes nothing; the log
    // writes a line for each valid entry of its form. Always 1 (the full form: 0 after an error).
    int ClearEngineIdentData(EngineIdentData* data);
    int LogEngineIdentData(EngineIdentData* data, EngineIdentLogForm form);
    // The coding status is "X6" while the fuel-map status read last reports the locked EURO
    // state; else it stays as it is. Always 1.
    int ApplyCodingStatusRule(EngineIdentData* data);

    // Deletes every text the array points to (null entries are skipped) and empties it. Always 1.
    int FreeStringPtrArray(CPtrArray* texts);
    // Deletes every PartNumberEntry the array points to (null entries are skipped) and
    // empties it. Always 1.
    int FreePartNumberEntryArray(CPtrArray* entries);

    // Named jobs of the ECU description, each run once on channel 1 with one result record;
    // the runtime's exception passes on. The first four write their job between two frame
    // lines of '~'. 1 when the job ran, 0 when it failed.
    int DoJob(CSgCom25* session, const CString& job);
    // The command line's initialisation job.
    int DoInitialisierung(CSgCom25* session);
    // The record's seed job; its UBYTEP text (blanks removed) or DUMP bytes (hexadecimal)
    // become the record's seed. 0, the seed untouched, for a result of another type.
    int DoGetSeed(CSgCom25* session, ConfigZKBData* record);
    // The record's key job with the key as its one UBYTEP input; the log shows "****" for it.
    int DoWriteKey(CSgCom25* session, ConfigZKBData* record);
    // The command line's pre-service job.
    int UnlockBeforeReset(CSgCom25* session);

    // The return codes of a failed unlock as numbers: "020000013" when the key record, the
    // initialisation or the seed job failed; "020000045" when the operator cancelled the key
    // entry or entered no key, or the key job or ACM301T's configuration job failed.
    static constexpr int kZKBSetupFailed = 20000013;
    static constexpr int kZKBKeyFailed = 20000045;
    // The unlock before coding (-ZKB): a key record in m_pConfigZKBData, the initialisation
    // and seed jobs, the key from the back-end or else from the operator's key-entry dialog,
    // the key job and, for ACM301T, "DJ_SecurityAccess_Config_EOL". 1 unlocked, else the
    // return code (kZKBSetupFailed, kZKBKeyFailed; "%09d" makes its text). The record stays in
    // m_pConfigZKBData either way, null when it could not be made: the run destroys it.
    int UnlockWithZKBKey(CSgCom25* session);
    // The command line's post-service job; "NONE" (exactly) runs none and gives 1.
    int EndDiagnosticMode(CSgCom25* session);

    // The reset after the parametrization by ECU variant (the others on channel 1, every other
    // variant on the given channel). The engine variants save their end-of-line data first and
    // wait before and after the command line's reset job; the general ones give the job the
    // reset preparation value as a CHOICE input. 1 reset, 0 not.
    int DispatchResetAfterPara(CSgCom25* session, int channel);
    int ResetACMAfterPara(CSgCom25* session, int channel);
    int ResetACM21AfterPara(CSgCom25* session, int channel);
    int DoResetAfterPara_MCM(CSgCom25* session, int channel);
    int DoResetAfterPara_MCM21(CSgCom25* session, int channel);
    int DoResetAfterPara_NGT21T(CSgCom25* session, int channel);
    int ResetCLCSAfterPara(CSgCom25* session, int channel);
    int DoResetAfterPara(CSgCom25* session, int channel);
    int DoResetAfterPara_CTP01T(CSgCom25* session, int channel);

    // The command line's VIN into the ECU by the writer of its ECU variant (TCM04B first sets
    // CP_CS_SUG to 10); 1 for a variant that takes no VIN over UDS. The writers pass the
    // runtime's exception on; WriteFIN logs it and gives 0.
    int WriteFIN(CSgCom25* session, int channel);
    int WriteFINUDS(CSgCom25* session, int channel);
    int WriteFINUDS_BMS(CSgCom25* session, int channel);
    int WriteFINUDS_MCM(CSgCom25* session, int channel);
    int WriteFINUDS_HVAC(CSgCom25* session, int channel);
    int WriteFINUDS_CPC302T(CSgCom25* session, int channel);
    int WriteFINUDS_CPC501T(CSgCom25* session, int channel);
    int WriteFINUDS_BM(CSgCom25* session, int channel);

    // The FIN, FIN WORM and counter of a KWP2000 ECU. The part services append count
    // characters of the 8-byte answer to the text, write count characters of the part, or
    // read (0xFF) or set the counter. ReadFIN and ReadFINWORM append 17 characters; the KWP
    // WriteFIN writes the command line's FIN in five parts and refuses one of fewer than 17
    // characters before writing any. SetFINWORM reads and logs FIN, FIN WORM and counter,
    // writes the FIN, sets the counter to m_nFinWormValue and ends the diagnostic mode (also
    // after a failure, which gives 0); the window is not used. The runtime's exception passes on.
    int ReadFIN_Teil(CSgCom25* session, BYTE id, int count, CString* text);
    int WriteFIN_Teil(CSgCom25* session, BYTE id, int count, const CString& part);
    int FINWORMCounter(CSgCom25* session, BYTE option, int* counter);
    int ReadFIN(CSgCom25* session, CString* fin);
    int ReadFINWORM(CSgCom25* session, CString* finWorm);
    int WriteFIN(CSgCom25* session);
    int SetFINWORM(CSgCom25* session, HWND statusWindow);

    // The operator's ignition cycle, for BMS01B only (every other variant: 1 at once): the
    // ignition off, ten one-second checks that it stays off, then on again, guided through the
    // status dialog. A failed query, an early switch-on or an operator who does not switch
    // within 300 s gives 0.
    int SwitchIgnition();
    int DoSwitchIgnition();
    int WaitForIgnitionOff();
    int WaitForIgnitionOn();

    // Parses a service text, "<name>" or "<name>:<type>:<value>", into an empty service: its
    // name and at most one parameter. 0 with the reason logged for an empty text, a single ':'
    // or a type not named exactly as a DSP_TYPE.
    int FillDiagserviceStruct(CString text, DiagserviceStruct* service);
    // Delete the service (made with new) with its parameters; the group's entries are then
    // dangling, and the caller empties or drops it at once. Always 1.
    int FreeDiagserviceStruct(DiagserviceStruct* service);
    int FreeDiagserviceStructArray(JobGroup* group);

    // The channel parameters of the job's ECU variant (base set, IPPC or HVAC addition; the
    // init type then 0), followed by the -COMPAR: parameters. A filled array is left as it
    // is. Always 1.
    int InitializeSgComParameterArray(ComParameterArray* parameters, int* initType);
    int CreateComParameterArray(ComParameterArray* parameters);
    int CreateComParameterArrayIPPC(ComParameterArray* parameters);
    int CreateComParameterArrayHVAC(ComParameterArray* parameters);
    // Destroys the parameters the engine created and empties the array; the -COMPAR:
    // parameters stay the application's. The channel is not used. 1 (0 after an exception).
    int DestroyComParameterArray(ComParameterArray* parameters, int channel);
    // Opens the channel on the target with the array filled for it (the init type as the
    // array's initialisation leaves it); a failed open destroys the array, and the caller
    // reports. 1 opened, 0 not. Without a target: the job's ECU, pin and driver type.
    // `openAgain`, when given, is asked after each failed open whether to open once more on
    // the same array (it may close the channel and wait first): the array is built once and
    // destroyed only when no more opens follow.
    int OpenSgChannel(ComParameterArray* parameters, int* initType, int channel, const SgChannelTarget& target,
                      const std::function<bool()>& openAgain = {});
    int OpenSgChannel(ComParameterArray* parameters, int* initType, int channel,
                      const std::function<bool()>& openAgain = {});
    // Sets one parameter on the open channel through a temporary parameter. 1 set, 0 not.
    int SetComParameter(CSgCom25* session, int channel, CStdioFile* log, const CString& name, int value, int kind);

    // The sub-stations (addresses 0 to 7) of the air-conditioning ECUs, on the caller's
    // channel; HVAC: HVAC301B and HVAC201B, HVACNG: HVAC501B. The mask has bit i set for a
    // present sub-station i and is written only when read. HVAC checksum n (1 or 2) is logged,
    // not returned; the download names the sub-station by its mask bit and fails silently on
    // a wrong echo. 1 done, 0 failed; an exception is passed on by the HVAC methods and ends
    // the HVACNG methods with 0.
    int HVACGetNumberOfSubStation(BYTE* mask, int channel);
    int HVACNGGetNumberOfSubStation(BYTE* mask, int channel);
    int HVACCalculateChecksumOfSubStation(BYTE address, BYTE number, int channel);
    int HVACNGCalculateChecksumOfSubStation(BYTE address, int channel);
    int HVACDownloadParameterInSubStation(BYTE selector, int channel);
    // The job "DJ_SecurityAccess_RoutineIO" that unlocks the HVACNG routines, shown and logged.
    int HVACNGSecurityAccessRoutine(int channel);

    // Files the entry into the emission run's record under every [DCFlash] kind whose value
    // is its classification. The record owns the entry from now on, filed or not. 1 when
    // filed; 0, with the entry reported in the log, for an unknown classification or an
    // entry without ECU qualifier (which stays filed).
    int AddPartNumberToDCFlashStruct_New(CStdioFile* log, DCFlashStruct* record, PartNumberEntry* entry);
    // Frees m_pDCFlashStruct with its entries. Always 1.
    int ReleaseDCFlashStruct();

    // The parameter list file m_sParaListFile: the lines of the job's FIN become entries of
    // the list (classified as [DCFlash] ParameterPartNumber), read from a private copy that
    // is gone afterwards; m_sParaListFile then names that copy. The number of entries; 0
    // when the file cannot be read, fails its header check or holds no line of the FIN.
    int ReadParaListFile(CPtrArray* entries);
    // The header of the file: its start digit becomes m_cKeyStartDigit; 1 when the scrambled
    // name is expectedName (upper case) and the byte sum is the header's; the file is not written.
    int ReadHeader(const CString& path, const CString& expectedName);
    // A line without its CR LF descrambled from the key position of m_cKeyStartDigit. Always 1.
    int DescrambleLine(std::string_view line, std::string* output);
    // The 16-bit byte sum and the size of the file; 0 when it cannot be read.
    int CalcFileChksum(const CString& path, WORD* sum, DWORD* count);
    // Files a copy of the parameter entry into m_pDCFlashStruct for the job's ECU, without
    // its texts 4 to 6. The result of the filing (0 for an unknown classification, the copy
    // kept among the unfiled entries); 1 when there is no record to file into.
    int FillDCFlashSgStruct_New(CStdioFile* log, PartNumberEntry* entry);
    // Files a copy of every entry of the list (PartNumberEntry*) as FillDCFlashSgStruct_New
    // does; 0 when one of them failed, the later ones filed all the same.
    int FillDCFlashSgStructs(CStdioFile* log, CPtrArray* entries);

    // The value of the key in [SecurityAccess] of the program ini; 0, with row 1980 shown and
    // logged under the method, when the key is missing or empty.
    int ReadAccessValue(const EngineMethod& method, const wchar_t* key, CString* value);

    // The ECU reloads the configuration its supplier delivered: extended session, the
    // variant's security access, the reload routine, the variant's fragment settings, a hard
    // reset with the variant's waits and, for four variants, the channel closed and opened
    // again. 1 done; 0 at the first failing step, after its status and log texts.
    int ReloadOriginalSupplierConfiguration(CSgCom25* session, int channel);

    // The telematics unit CTP01T: two reads that only log what they read (1 whatever the
    // value; 0 when the ECU refused or answered with another length), and the coding of the
    // vehicle-net-type domain alone followed by the unit's reset.
    int CTP_ReadRealTimeData(int channel);
    int CTP_ReadFBSWVersion(int channel);
    int SetVehicle_Net_Type_CTP(CSgCom25* session, int channel, WORD pin, int initType, CPtrArray* partNumbers,
                                JobGroup* before, JobGroup* after);

    // The raw request form of the FIN part services: channel 1, the debug level as the
    // library's dump level, the answer logged and freed by the engine's own pair below.
    int FINPartRequest(const EngineMethod& method, CSgCom25* session, const UDSService& service,
                       const AnswerTaker& take = {});
    // As UDSLogResponse and UDSDestroyResponseArray, into the application's log, without an
    // exception frame; LogResponse writes its line for an empty answer too. Always 1.
    int LogResponse(ResponseArray* response);
    int DestroyResponseArray(ResponseArray* response);

    // The application CRC over the coded data of m_pConfigCRC8Data's domains, logged; the
    // EBS01B and TPM02T forms first leave out their domains (include flag 0, length taken off
    // the total), so a second call on one record would take the lengths off again. Always 1.
    int CalculateConfiguarationCRC();
    int CalculateConfiguarationCRC_EBS();
    int CalculateConfiguarationCRC_TPM02T();

    // The coding of ATC01B in two passes: "VCD_Characteristics" and "VCD_Parameter" first,
    // the reset, the extended session and the comparison of the configuration CRC over them,
    // then every other domain. m_pConfigCRC8Data then holds the second pass's record; a run
    // without one gets a record of the operation's own for the comparison, destroyed on every
    // path, and a second pass without record. A mismatch is shown (row 1363). 1 coded, 0 not.
    int DoVarcodingATC(CSgCom25* session, int channel, int pin, int initType, CPtrArray* partNumbers, JobGroup* before,
                       JobGroup* after);

    // The configuration check after the coding (kestrin/parametrization/): the ECU variant of the job
    // chooses the calculation of the application CRC and the checker; an ECU variant without
    // a check passes. Each checker opens the channel, prepares the ECU, reads its CRCs,
    // reports, closes the channel and gives the verdict (1 passed). The dispatcher destroys
    // m_pConfigCRC8Data and nulls it on every path; an exception ends it with 0.
    int CheckConfigurationCRC(CSgCom25* session, int pin, int initType, CString ecuName, int driverType, int channel);
    int CheckConfigurationCRC_ECU(CSgCom25* session, int pin, int initType, CString ecuName, int driverType, int channel);
    int CheckConfigurationCRC_CGW(CSgCom25* session, int pin, int initType, CString ecuName, int driverType, int channel);
    int CheckConfigurationCRC_CGW04T(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                     int channel);
    int CheckConfigurationCRC_TCM(CSgCom25* session, int pin, int initType, CString ecuName, int driverType, int channel);
    int CheckConfigurationCRC_IPPC(CSgCom25* session, int pin, int initType, CString ecuName, int driverType, int channel);
    int CheckConfiguration_CTP(CSgCom25* session, int pin, int initType, CString ecuName, int driverType, int channel);
    int CheckConfiguration_TCM05T(CSgCom25* session, int pin, int initType, CString ecuName, int driverType, int channel);
    int CheckConfigurationCRC_SMUX(CSgCom25* session, int pin, int initType, CString ecuName, int driverType, int channel);
    int CheckConfigurationCRC_MPC02T(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                     int channel);
    int CheckConfigurationCRC_EIS02T(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                     int channel);
    int CheckConfigurationCRC_CPC501T(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                      int channel);
    int CheckConfigurationCRC_HVAC(CSgCom25* session, int pin, int initType, CString ecuName, int driverType, int channel);
    int CheckConfigurationCRC_HVACNG(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                     int channel);

    // Thesaurus text id through m_szThesaurusBuffer into m_strThesaurusText; the label form
    // is the text laid out as the label of a log line.
    CString ThesaurusText(int id);
    CString ThesaurusLabel(int id);

    CString m_strThesaurusText;
    wchar_t m_szThesaurusBuffer[1024] = {};
    BYTE m_cKeyStartDigit = 3;   // character code 3: no digit until a header was read
    DCFlashStruct* m_pDCFlashStruct = nullptr;
    CString m_strDCFlashClassName;
    // The CComParameter objects it lists are destroyed by the channel initialisation, not here.
    CPtrArray m_ComParameterArray;

private:
    // The application CRC with the domains of the listed DIDs left out.
    int ApplicationCRC(const wchar_t* name, DidList leftOut);
};
