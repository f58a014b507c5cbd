#pragma once
// The variant-coding engine of the library: one object, a member of the library's
// application object. It makes and frees the records that the coding shares with the
// program (the configuration-CRC and key records, the ECU data XML tree).
#include "afx/Collections.h"
#include "afx/StdioFile.h"
#include "common/ConfigCRC8Data.h"
#include "common/ConfigZKBData.h"
#include "common/DiagserviceStruct.h"
#include "common/PartNumberEntry.h"
#include "brosk/jobs/CodingModel.h"
#include "brosk/jobs/RepeatRecord.h"
#include "brosk/jobs/XMLData.h"
#include "brosk/binding/GuardedMethod.h"

class CVarcoding {
public:
    CVarcoding();
    virtual ~CVarcoding();
    CVarcoding(const CVarcoding&) = delete;
    CVarcoding& operator=(const CVarcoding&) = delete;

    // ---- Configuration-CRC and key records ------------------------------------------------
    // Null after an exception, which is logged.
    ConfigCRC8Data* CreateConfigCRC8Data(CSgCom25* session, int channel, CStdioFile* log);
    ConfigCRC8DomainData* CreateConfigCRC8DomainData(CSgCom25* session, int channel, CStdioFile* log);
    int DestroyConfigCRC8Data(CSgCom25* session, ConfigCRC8Data* record, int channel, CStdioFile* log);
    // thirdArgument is not read. The variant is the one selected on the session's channel.
    ConfigZKBData* CreateConfigZKBData(CSgCom25* session, CString* fin, CString* thirdArgument, CString* seedService,
                                       CString* keyService, CString* ecuName, int channel, CStdioFile* log);
    int DestroyConfigZKBData(CSgCom25* session, ConfigZKBData* record, int channel, CStdioFile* log);

    // ---- ECU data XML tree ------------------------------------------------------------------
    XMLData* CreateXMLData(CSgCom25* session, int channel, CStdioFile* log);
    int DestroyXMLData(CSgCom25* session, XMLData* document, int channel, CStdioFile* log);
    // Appends a part number with priority count + 1; an exception is logged and passed on.
    int CreateXML_SW_PartNumber(CSgCom25* session, XML_SW_PartNumber_List* list, CString numberElement,
                                CString zgsElement, CString partNumber, CString zgs, int unused, CStdioFile* log);
    int CreateXMLTag(CSgCom25* session, XMLTag* tag, CString element, int channel, CStdioFile* log);
    int CreateXMLHeader(CSgCom25* session, XMLHeader* header, int channel, CStdioFile* log);
    int CreateXMLECU(CSgCom25* session, XMLECU* ecu, int channel, CStdioFile* log);
    int CreateXML_SW_PartNumber_List(CSgCom25* session, XML_SW_PartNumber_List* list, CString name, int channel,
                                     CStdioFile* log);
    int CreateXMLVarcodeDomains(CSgCom25* session, XMLVarcodeDomains* domains, int channel, CStdioFile* log);
    int CreateXMLVarcodeDomain(CSgCom25* session, XMLVarcodeDomain* domain, int channel, CStdioFile* log);
    int CreateXMLVCDDefault(CSgCom25* session, XMLVCDDefault* group, int channel, CStdioFile* log);
    int CreateXMLFragment(CSgCom25* session, XMLFragment* fragment, int channel, CStdioFile* log);
    int CreateXML_SW_PartNumberElement(CSgCom25* session, XML_SW_PartNumber* element, CString numberElement,
                                       CString zgsElement, CString partNumber, CString zgs, int priority,
                                       int channel, CStdioFile* log);
    int DestroyXMLTag(CSgCom25* session, XMLTag* tag, int channel, CStdioFile* log);
    int DestroyXMLHeader(CSgCom25* session, XMLHeader* header, int channel, CStdioFile* log);
    int DestroyXMLECU(CSgCom25* session, XMLECU* ecu, int channel, CStdioFile* log);
    int DestroyXML_SW_PartNumber_List(CSgCom25* session, XML_SW_PartNumber_List* list, int channel, CStdioFile* log);
    int DestroyXML_SW_PartNumber(CSgCom25* session, XML_SW_PartNumber* element, int channel, CStdioFile* log);
    int DestroyXMLVarcodeDomains(CSgCom25* session, XMLVarcodeDomains* domains, int channel, CStdioFile* log);
    int DestroyXMLVarcodeDomain(CSgCom25* session, XMLVarcodeDomain* domain, int channel, CStdioFile* log);
    int DestroyXMLVCDDefault(CSgCom25* session, XMLVCDDefault* group, int channel, CStdioFile* log);
    int DestroyXMLFragment(CSgCom25* session, XMLFragment* fragment, int channel, CStdioFile* log);

    // ---- Coding model and part-number list ---------------------------------------------------
    CodingDomain* FindOrAddDomain(CString name);
    // 1 added, 0 when the part number is in the list already (rows 65 and 66).
    int AddPartNumberInArray(CSgCom25* session, PartNumberEntry* entry, CStdioFile* log);
    int BuildPartNumberList(CSgCom25* session, CPtrArray* entries, CStdioFile* log);
    int RemovePartNumber(CString partNumber);
    // 1 when every part number was used; else row 64 for each one left.
    int CheckPartNumberListAfterPara(CSgCom25* session, CStdioFile* log);
    int ClearPartNumberList();
    int ClearCodingModel();
    // The meanings (default strings) that the part numbers ask for, at the highest version there is.
    int SelectMeanings(CodingFragment* fragment, int allowed);
    int SelectDefaultStrings(CodingDomain* domain, int allowed);
    int GetHighestMeaningVersion(CodingFragment* fragment, CString partNumber, unsigned* highest);
    int GetHighestDefaultStringVersion(CodingDomain* domain, CString partNumber, unsigned* highest);
    int LogFragment(CodingFragment* fragment, CSgCom25* session, CStdioFile* log);
    int LogMeaning(CodingMeaning* meaning, CSgCom25* session, CStdioFile* log);
    int LogDefaultString(CodingDefaultString* defaultString, CSgCom25* session, CStdioFile* log);
    int LogDomain(CodingDomain* domain, CSgCom25* session, CStdioFile* log);
    int LogNameIndex(CSgCom25* session, CStdioFile* log);
    int LogPartNumberList(CSgCom25* session, CStdioFile* log);
    int LogVarcodingInfo(CSgCom25* session, CStdioFile* log);
    // Reads the coding model of the channel's varcoding into the domain list.
    int GetVarcodInformation(CSgCom25* session, int channel, CStdioFile* log, RepeatRecord* repeat);

    // ---- Description lookups ------------------------------------------------------------------
    // did: two bytes, as they stand in the write service's request.
    int GetConfigurationDID(CSgCom25* session, int channel, CStdioFile* log, CString domain, BYTE* did);
    int GetMeaningNumberFromCBF(CSgCom25* session, int channel, CStdioFile* log, CString domain, CString fragment,
                                CString meaning, CString* number, CString* qualifier, int nameOption);
    int GetFragmentsOfDomain(CSgCom25* session, int channel, CStdioFile* log, CString domain,
                             XMLVarcodeDomain* element, int nameOption);
    int RemoveNotAllowedFragments(CSgCom25* session, int channel, CStdioFile* log, CString variant, XMLData* tree);

    // ---- Job groups ----------------------------------------------------------------------------
    int DoJobGroup(CSgCom25* session, CPtrArray* group, CStdioFile* log, RepeatRecord* repeat, ConfigZKBData* key);
    int DoDiagJob(CSgCom25* session, DiagserviceStruct* service, CStdioFile* log, RepeatRecord* repeat,
                  ConfigZKBData* key);

    // ---- Coding of the domains and their upload ---------------------------------------------------
    int DoCoding(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* before, CPtrArray* after, CString variant,
                 int unused1, int unused2, CString unusedText, int perDomain, RepeatRecord* repeat,
                 ConfigCRC8Data* crc, ConfigZKBData* key, XMLData* tree, int nameOption, CPtrArray* onlyDomains,
                 CPtrArray* leftOutDomains);
    int DoUpload(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* before, CPtrArray* after, CString variant,
                 int unused1, int unused2, CString unusedText, int perDomain);

    CPtrArray m_Domains;       // CodingDomain*, in the order the runtime first named them
    CPtrArray m_PartNumbers;   // the library's own PartNumberEntry copies still to be set
    CPtrArray m_LongTexts;     // CString*: full texts of cells too long for the log tables
    CString m_sClassName;

private:
    void Log(CSgCom25* session, CStdioFile* log, const wchar_t* method, const CString& text);
    // The fragment and meaning columns of the log tables: a long text is cut and numbered.
    CString Column(const CString& text, int width, int keep);

    // Runs body; any exception is logged with row 263 and the qualified method name, and
    // the result is failure.
    template <typename Result, typename Body>
    Result Guarded(CSgCom25* session, CStdioFile* log, const wchar_t* method, Result failure, Body&& body);
};

template <typename Result, typename Body>
Result CVarcoding::Guarded(CSgCom25* session, CStdioFile* log, const wchar_t* method, Result failure, Body&& body) {
    const CString qualified = m_sClassName + L"::" + method;
    return GuardedMethod(session, log, m_sClassName.GetString(), method, qualified.GetString(), failure,
                         std::forward<Body>(body));
}

// The fixed model-line text of the back-end's key calculation.
extern const wchar_t* const kKeyCalculationModelLines;
