// The header and ECU element of the ECU data XML, filled from the run's identification
// data by ECU family; the coding domains are the variant coding's.
#include <cwchar>
#include <initializer_list>

#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/Brosk.h"
#include "brosk/jobs/XMLData.h"
#include "kestrin/emission/EcuFamily.h"
#include "kestrin/emission/EngineIdentData.h"
#include "kestrin/emission/IdentEntryRead.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Clock.h"

using emission::kFatalRow;

namespace {

// Copies the value (at most 1023 characters) into the tag's buffer and marks it written.
void Fill(XMLTag& tag, const CString& value) {
    // wcsncpy copies at most XML_TEXT_CHARS - 1 characters and adds no terminator when the value
    // reaches that limit, so the next line's terminator is what ends a long value.
    wcsncpy(tag.m_pValue, value.GetString(), XML_TEXT_CHARS - 1);
    // This always ends the buffer with a terminator, even for long input: a value of 2000
    // characters keeps only its first XML_TEXT_CHARS - 1 characters.
    tag.m_pValue[XML_TEXT_CHARS - 1] = L'\0';
    tag.m_bWritten = 1;
}

// An entry that is not valid leaves the tag's text and m_bWritten exactly as they were.
void FillValid(XMLTag& tag, const EngineIdentEntry& entry) {
    if (entry.m_bValid) Fill(tag, entry.m_strValue);
}

// The time stamp is local time in the form year-month-day-hour:minute:second, with a hyphen rather
// than a space between the date and the time. The VIN is taken unchanged from the application.
void FillTimeAndVin(XMLHeader& header) {
    Fill(header.m_TimeStamp, CString(win32::FormatLocalTime(L"%Y-%m-%d-%H:%M:%S", win32::Now()).c_str()));
    Fill(header.m_Vin, KestrinApp()->m_sVin);
}

// The part number without its leading "A".
CString WithoutFirst(const CString& partNumber) { return partNumber.Mid(1); }

// Chooses both the target list on the ECU element and the pair of tag names that AddToList passes
// to the Brosk call.
enum class ListKind { Software, DataSet };

// A software entry goes to m_SwPartNumbers with the SW- tag names, and a data-set entry goes to
// m_DsPartNumbers with the DS- names. The part number loses its first character and the ZGS is
// passed as it is.
void AddToList(const PartNumberEntry& entry, XMLData* data, ListKind kind, int channel) {
    CKestrinApp* app = KestrinApp();
    const bool software = kind == ListKind::Software;
    XML_SW_PartNumber_List* list = software ? &data->m_ECU.m_SwPartNumbers : &data->m_ECU.m_DsPartNumbers;
    BroskCreateXML_SW_PartNumber(app->m_pSession, list, CString(software ? L"SW-PARTNUMBER" : L"DS-PARTNUMBER"),
                                 CString(software ? L"SW-ZGS" : L"DS-ZGS"), WithoutFirst(entry.m_strPartNumber),
                                 entry.m_strZGS, channel, &app->m_LogFile);
}

// One read of a list fill: the read, the row of its failure, the list it goes to, and
// whether a part number that the ECU does not hold ("A??????????") stays out of it.
struct ListRead {
    // A member of CDCFlashData that fills the entry for the channel and returns 0 on failure.
    int (CDCFlashData::*read)(PartNumberEntry*, int);
    // The row that the fill's EngineMethod writes when this read returns 0.
    int failureRow;
    ListKind list;
    // Only the CPC3 data-set read sets this.
    bool dropUnknown = false;
};

// Runs the reads in order, each entry into its list; the first failed read ends the fill.
int FillLists(CDCFlashData& engine, const EngineMethod& method, DCFlashStruct* record, int channel,
              std::initializer_list<ListRead> reads) {
    // The list order is the order in which entries reach the ECU's lists. Entries added before a
    // failed read stay in their lists.
    for (const ListRead& read : reads) {
        PartNumberEntry entry;
        // A fresh entry for each read keeps one read's values out of the next.
        if (!(engine.*read.read)(&entry, channel)) {
            method.WriteRow(read.failureRow);
            return 0;
        }
        // A dropped entry does not count as a failure: the loop goes on and the fill can still
        // return 1.
        if (read.dropUnknown && entry.m_strPartNumber == L"A??????????") continue;
        AddToList(entry, record->m_pXMLData, read.list, channel);
    }
    return 1;
}

}  // namespace

// The family of the application's ECU name chooses the header fill. Family None leaves the header
// untouched and returns 1. An exception makes the result 0. The second parameter is unused.
int CDCFlashData::FillXMLHeaderData(DCFlashStruct* record, int) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"FillXMLHeaderData()");
    return method.Frame(OnException::ReturnZero, [&] {
        switch (XmlFamilyOf(KestrinApp()->m_sEcuName)) {
        case XmlFamily::MCM: return FillXMLHeaderData_MCM(record);
        case XmlFamily::ACM: return FillXMLHeaderData_ACM(record);
        case XmlFamily::CPC2PLUS: return FillXMLHeaderData_CPC2PLUS(record);
        case XmlFamily::None: break;
        }
        return 1;
    }, kFatalRow);
}

// Of the three header fills, only MCM also writes the MIN tag, and only when that ident entry is
// valid.
int CDCFlashData::FillXMLHeaderData_MCM(DCFlashStruct* record) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"FillXMLHeaderData_MCM()");
    return method.Frame(OnException::ReturnZero, [&] {
        XMLHeader& header = record->m_pXMLData->m_Header;
        FillTimeAndVin(header);
        FillValid(header.m_Min, KestrinApp()->m_EngineIdent[ENGINE_IDENT_MIN]);
        return 1;
    }, kFatalRow);
}

int CDCFlashData::FillXMLHeaderData_CPC2PLUS(DCFlashStruct* record) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"FillXMLHeaderData_CPC2PLUS()");
    return method.Frame(OnException::ReturnZero, [&] {
        FillTimeAndVin(record->m_pXMLData->m_Header);
        return 1;
    }, kFatalRow);
}

int CDCFlashData::FillXMLHeaderData_ACM(DCFlashStruct* record) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"FillXMLHeaderData_ACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        FillTimeAndVin(record->m_pXMLData->m_Header);
        return 1;
    }, kFatalRow);
}

// The ecuName parameter fills the EcuName tag and decides the ACM21T serial cut. The part-number
// list fill is chosen by the application's m_sEcuName instead.
int CDCFlashData::FillXMLECUInformation(DCFlashStruct* record, int channel, CString ecuName) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"FillXMLECUInformation()");
    return method.Frame(OnException::ReturnZero, [&] {
        XMLECU& ecu = record->m_pXMLData->m_ECU;
        const UDSIdBlock& block = app->m_IdBlock.m_UDSIdBlock;
        Fill(ecu.m_CbfRevision, m_strSGMLVersion);
        Fill(ecu.m_DiagVersion, FormatText(L"%d", block.m_nActiveDiagVersion));
        Fill(ecu.m_EcuName, ecuName);
        Fill(ecu.m_Plant, L"0280");
        // Without a description entry there is nothing to name.
        if (const PartNumberEntry* description = record->m_pCBFPartNumber) {
            // A part number of two characters or fewer (for example "A1") leaves DiagPartNumber
            // unwritten, while the ZGS below is still filled.
            if (description->m_strPartNumber.GetLength() > 2) Fill(ecu.m_DiagPartNumber, WithoutFirst(description->m_strPartNumber));
            Fill(ecu.m_DiagZgs, description->m_strZGS);
        }
        if (block.m_bHWPartNumberValid) {
            Fill(ecu.m_HwPartNumber, WithoutFirst(block.m_HWPartNumber.m_strPartNumber));
            Fill(ecu.m_HwZgs, block.m_HWPartNumber.m_strZGS);
        }
        if (m_UDSIdentData.m_bSerialNumberValid) {
            const CString& serial = m_UDSIdentData.m_strSerialNumber;
            // For ACM21T only the first 8 characters of the serial are kept, so a 12-character
            // serial is cut to 8.
            Fill(ecu.m_SerialNumber, IsEcu(ecuName, L"ACM21T") ? serial.Left(8) : serial);
        }
        const CString& name = app->m_sEcuName;
        // Starting at 1 means an ECU that matches none of the names below skips the lists and
        // still fills the ident tags.
        int lists = 1;
        // The CPC and ACM names are tested before the MCM family, so the first matching branch
        // decides.
        if (IsEcu(name, L"CPC02T") || IsEcu(name, L"CPC04T")) lists = FillXMLSWPartNumberCPC2Plus(record, channel);
        else if (IsEcu(name, L"CPC301T")) lists = FillXMLSWPartNumberCPC3(record, channel);
        else if (IsEcu(name, L"ACM02T") || IsEcu(name, L"ACM21T")) lists = FillXMLSWPartNumberACM(record, channel);
        else if (XmlFamilyOf(name) == XmlFamily::MCM) lists = FillXMLSWPartNumberMCM(record, channel);
        // A failed list fill returns 0 before the ident tags are filled. The fields already
        // written above stay filled.
        if (!lists) return 0;
        const EngineIdentData& ident = app->m_EngineIdent;
        // Each ident tag is written only when its entry in the application's EngineIdent is valid.
        FillValid(ecu.m_CalId, ident[ENGINE_IDENT_CALID]);
        FillValid(ecu.m_Cvn, ident[ENGINE_IDENT_CVN]);
        FillValid(ecu.m_CertificationNumber, ident[ENGINE_IDENT_CERTIFICATION_NUMBER]);
        FillValid(ecu.m_IdCode, ident[ENGINE_IDENT_ID_CODE]);
        FillValid(ecu.m_CodingStatus, ident[ENGINE_IDENT_CODING_STATUS]);
        return 1;
    }, kFatalRow);
}

// Uses the same two reads and failure rows as the plain ACM fill: first a software entry, then a
// data-set entry.
int CDCFlashData::FillXMLSWPartNumberMCM(DCFlashStruct* record, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"FillXMLSWPartNumberMCM()");
    return method.Frame(OnException::ReturnZero, [&] {
        return FillLists(*this, method, record, channel,
                         {{&CDCFlashData::ReadSWSachnummerACM, 34219, ListKind::Software},
                          {&CDCFlashData::ReadFuelmappSachnummerACM, 34221, ListKind::DataSet}});
    }, kFatalRow);
}

int CDCFlashData::FillXMLSWPartNumberACM(DCFlashStruct* record, int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"FillXMLSWPartNumberACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        // An ACM02T of a EURO VI run also lists the part numbers of its EDU.
        if (IsEcu(app->m_sEcuName, L"ACM02T") && app->m_bEuroVi) {
            return FillLists(*this, method, record, channel,
                             {{&CDCFlashData::ReadSWSachnummerACM, 34219, ListKind::Software},
                              {&CDCFlashData::ReadSWSachnummerACM_EDU, 34624, ListKind::Software},
                              {&CDCFlashData::ReadFuelmappSachnummerACM, 34221, ListKind::DataSet},
                              {&CDCFlashData::ReadFuelmappSachnummerACM_EDU, 34221, ListKind::DataSet}});
        }
        return FillLists(*this, method, record, channel,
                         {{&CDCFlashData::ReadSWSachnummerACM, 34219, ListKind::Software},
                          {&CDCFlashData::ReadFuelmappSachnummerACM, 34221, ListKind::DataSet}});
    }, kFatalRow);
}

// Nothing is read from the ECU here. Only the first software part number of the identification
// block is used, no data-set entry is added, and the result is 1 even when the list stays empty.
int CDCFlashData::FillXMLSWPartNumberCPC2Plus(DCFlashStruct* record, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"FillXMLSWPartNumberCPC2Plus()");
    return method.Frame(OnException::ReturnZero, [&] {
        const UDSIdBlock& block = KestrinApp()->m_IdBlock.m_UDSIdBlock;
        // The empty() test keeps front() from being called on an empty list.
        if (block.m_bSWPartNumbersValid && !block.m_SWPartNumbers.empty()) {
            AddToList(block.m_SWPartNumbers.front(), record->m_pXMLData, ListKind::Software, channel);
        }
        return 1;
    }, kFatalRow);
}

int CDCFlashData::FillXMLSWPartNumberCPC3(DCFlashStruct* record, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"FillXMLSWPartNumberCPC3()");
    return method.Frame(OnException::ReturnZero, [&] {
        return FillLists(*this, method, record, channel,
                         {{&CDCFlashData::ReadSWSachnummerACM, 34219, ListKind::Software},
                          {&CDCFlashData::ReadFuelmappSachnummerACM, 34221, ListKind::DataSet, true}});
    }, kFatalRow);
}
