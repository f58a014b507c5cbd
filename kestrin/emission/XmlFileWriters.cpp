// The writers of the ECU data XML file, one per element of the record; each writes its
// element's lines in their fixed order and stops at its first failing step.
#include <cwchar>
#include <initializer_list>
#include <string>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/XMLData.h"
#include "kestrin/emission/EcuFamily.h"
#include "kestrin/emission/IdentEntryRead.h"
#include "kestrin/emission/XmlDocumentFile.h"
#include "textlib/XmlText.h"
#include "kestrin/shell/KestrinApp.h"

using emission::kFatalRow;

namespace {

// At most XML_TEXT_CHARS characters are read, so a buffer without a terminating zero still ends at
// its size. Null gives an empty view, which WriteLine writes as a bare line feed.
std::wstring_view Text(const wchar_t* buffer) {
    return buffer == nullptr ? std::wstring_view() : std::wstring_view(buffer, wcsnlen(buffer, XML_TEXT_CHARS));
}

// Copies the view into a CString for the log rows; null becomes an empty text.
CString TextOf(const wchar_t* buffer) { return CString(std::wstring(Text(buffer)).c_str()); }

// One child of the ECU element: a tag or a part-number list.
struct EcuChild {
    // Each entry of the two orders sets exactly one of these. WriteEcuElement writes the tag when
    // tag is set and the list otherwise.
    XMLTag XMLECU::* tag = nullptr;
    XML_SW_PartNumber_List XMLECU::* list = nullptr;
};

// Order A, used for the MCM and ACM families: sixteen children, with the software and data-set
// lists coming right after the serial number.
constexpr EcuChild kOrderA[] = {
    {&XMLECU::m_DiagPartNumber}, {&XMLECU::m_DiagZgs},      {&XMLECU::m_EcuName},
    {&XMLECU::m_HwPartNumber},   {&XMLECU::m_HwZgs},        {&XMLECU::m_Plant},
    {&XMLECU::m_SerialNumber},   {nullptr, &XMLECU::m_SwPartNumbers}, {nullptr, &XMLECU::m_DsPartNumbers},
    {&XMLECU::m_DiagVersion},    {&XMLECU::m_IdCode},       {&XMLECU::m_ActivationFlag},
    {&XMLECU::m_CodingStatus},   {&XMLECU::m_CertificationNumber}, {&XMLECU::m_Cvn},
    {&XMLECU::m_CalId},
};

// Order B leaves out the ID code, the activation flag, the coding status and the
// certification number.
constexpr EcuChild kOrderB[] = {
    {&XMLECU::m_DiagPartNumber}, {&XMLECU::m_DiagZgs},      {&XMLECU::m_EcuName},
    {&XMLECU::m_HwPartNumber},   {&XMLECU::m_HwZgs},        {&XMLECU::m_Plant},
    {&XMLECU::m_SerialNumber},   {nullptr, &XMLECU::m_SwPartNumbers}, {nullptr, &XMLECU::m_DsPartNumbers},
    {&XMLECU::m_DiagVersion},    {&XMLECU::m_Cvn},          {&XMLECU::m_CalId},
};

// The opening text, the tags in order (a failing one reported with its opening text) and
// the closing text; the opening and closing lines are written whatever the tags hold.
int WriteTagGroup(CDCFlashData& engine, const EngineMethod& method, XmlDocumentFile* file, const wchar_t* open,
                  std::initializer_list<XMLTag*> tags, const wchar_t* close, int channel) {
    // Null opening or closing texts still produce a line, an empty one, since Text maps null to an
    // empty view.
    if (!file->WriteLine(Text(open))) return 0;
    for (XMLTag* tag : tags) {
        // WriteXMLTag returns 1 without writing for a tag not marked written, so a group may have
        // only its opening and closing lines.
        if (!engine.WriteXMLTag(file, tag, channel)) {
            method.WriteRow(34211, TextOf(tag->m_pOpen));
            return 0;
        }
    }
    return file->WriteLine(Text(close)) ? 1 : 0;
}

// The array size is a template parameter so that both orders, of 16 and 12 children, are passed
// whole.
template <std::size_t N>
int WriteEcuElement(CDCFlashData& engine, const EngineMethod& method, XmlDocumentFile* file, XMLECU* ecu,
                    const EcuChild (&order)[N], int channel) {
    if (!file->WriteLine(Text(ecu->m_pOpen))) return 0;
    for (const EcuChild& child : order) {
        if (child.tag != nullptr) {
            // The pointer to member picks the field of this ECU that the order entry names.
            XMLTag& tag = ecu->*child.tag;
            if (!engine.WriteXMLTag(file, &tag, channel)) {
                method.WriteRow(34211, TextOf(tag.m_pOpen));
                return 0;
            }
        } else {
            XML_SW_PartNumber_List& list = ecu->*child.list;
            if (!engine.WriteXMLSW_PartNumber_List(file, &list, channel)) {
                // A failing list is reported with row 34575 and the list's opening text; a failing
                // tag gets row 34211 and its own text.
                method.WriteRow(34575, TextOf(list.m_pOpen));
                return 0;
            }
        }
    }
    return file->WriteLine(Text(ecu->m_pClose)) ? 1 : 0;
}

}  // namespace

// A non-zero end selects the root's closing line and zero its opening line. CreateXMLFile calls
// this with 0 first and with 1 last, around all other elements. The window and the channel are not
// used.
int CDCFlashData::WriteXMLMainLevel(HWND, XmlDocumentFile* file, XMLData* data, int end, int) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLMainLevel()");
    return method.Frame(OnException::ReturnZero, [&] {
        return file->WriteLine(Text(end ? data->m_Root.m_pClose : data->m_Root.m_pOpen)) ? 1 : 0;
    }, kFatalRow);
}

int CDCFlashData::WriteXMLHeader(DCFlashStruct* record, XmlDocumentFile* file, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLHeader()");
    return method.Frame(OnException::ReturnZero, [&] {
        XMLHeader* header = &record->m_pXMLData->m_Header;
        // An ECU outside the three families writes no header and still returns 1, so the file goes
        // on without this element.
        switch (XmlFamilyOf(KestrinApp()->m_sEcuName)) {
        case XmlFamily::MCM: return WriteXMLHeader_MCM(file, header, channel);
        case XmlFamily::ACM: return WriteXMLHeader_ACM(file, header, channel);
        case XmlFamily::CPC2PLUS: return WriteXMLHeader_CPC2PLUS(file, header, channel);
        case XmlFamily::None: break;
        }
        return 1;
    }, kFatalRow);
}

int CDCFlashData::WriteXMLHeader_MCM(XmlDocumentFile* file, XMLHeader* header, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLHeader_MCM()");
    return method.Frame(OnException::ReturnZero, [&] {
        // MCM headers hold the time stamp, m_Vin and m_Min; ACM headers have m_Ain in place of
        // m_Min; CPC2PLUS headers have only the time stamp and m_Vin.
        return WriteTagGroup(*this, method, file, header->m_pOpen, {&header->m_TimeStamp, &header->m_Vin, &header->m_Min},
                             header->m_pClose, channel);
    }, kFatalRow);
}

int CDCFlashData::WriteXMLHeader_ACM(XmlDocumentFile* file, XMLHeader* header, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLHeader_ACM()");
    return method.Frame(OnException::ReturnZero, [&] {
        return WriteTagGroup(*this, method, file, header->m_pOpen, {&header->m_TimeStamp, &header->m_Vin, &header->m_Ain},
                             header->m_pClose, channel);
    }, kFatalRow);
}

int CDCFlashData::WriteXMLHeader_CPC2PLUS(XmlDocumentFile* file, XMLHeader* header, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLHeader_CPC2PLUS()");
    return method.Frame(OnException::ReturnZero, [&] {
        return WriteTagGroup(*this, method, file, header->m_pOpen, {&header->m_TimeStamp, &header->m_Vin},
                             header->m_pClose, channel);
    }, kFatalRow);
}

int CDCFlashData::WriteXMLECU(XmlDocumentFile* file, DCFlashStruct* record, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLECU()");
    return method.Frame(OnException::ReturnZero, [&] {
        XMLECU* ecu = &record->m_pXMLData->m_ECU;
        // As with the header, an ECU outside the three families writes no ECU element and still
        // returns 1.
        switch (XmlFamilyOf(KestrinApp()->m_sEcuName)) {
        case XmlFamily::MCM: return WriteXMLECU_MCM(file, ecu, channel);
        case XmlFamily::ACM: return WriteXMLECU_ACM(file, ecu, channel);
        case XmlFamily::CPC2PLUS: return WriteXMLECU_CPC2PLUS(file, ecu, channel);
        case XmlFamily::None: break;
        }
        return 1;
    }, kFatalRow);
}

// MCM and ACM share order A; only CPC2PLUS uses order B.
int CDCFlashData::WriteXMLECU_MCM(XmlDocumentFile* file, XMLECU* ecu, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLECU_MCM()");
    return method.Frame(OnException::ReturnZero, [&] { return WriteEcuElement(*this, method, file, ecu, kOrderA, channel); },
                        kFatalRow);
}

int CDCFlashData::WriteXMLECU_ACM(XmlDocumentFile* file, XMLECU* ecu, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLECU_ACM()");
    return method.Frame(OnException::ReturnZero, [&] { return WriteEcuElement(*this, method, file, ecu, kOrderA, channel); },
                        kFatalRow);
}

int CDCFlashData::WriteXMLECU_CPC2PLUS(XmlDocumentFile* file, XMLECU* ecu, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLECU_CPC2PLUS()");
    return method.Frame(OnException::ReturnZero, [&] { return WriteEcuElement(*this, method, file, ecu, kOrderB, channel); },
                        kFatalRow);
}

int CDCFlashData::WriteXMLSW_PartNumber_List(XmlDocumentFile* file, XML_SW_PartNumber_List* list, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLSW_PartNumber_List()");
    return method.Frame(OnException::ReturnZero, [&] {
        // An empty list leaves no line at all.
        if (list->m_Elements.GetSize() == 0) return 1;
        if (!file->WriteLine(Text(list->m_pOpen))) return 0;
        for (int i = 0; i < list->m_Elements.GetSize(); ++i) {
            auto* entry = static_cast<XML_SW_PartNumber*>(list->m_Elements[i]);
            // This calls the overload for one entry, which writes the number and ZGS tags with no
            // element lines of its own around them.
            if (!WriteXMLSW_PartNumber_List(file, entry, channel)) {
                // A failing number tag therefore logs 34211 in the entry writer, then 34576 here,
                // then 34575 in WriteEcuElement.
                method.WriteRow(34576, TextOf(entry->m_Number.m_pOpen));
                return 0;
            }
        }
        return file->WriteLine(Text(list->m_pClose)) ? 1 : 0;
    }, kFatalRow);
}

// Same name as the list writer; overload resolution picks this one for an XML_SW_PartNumber
// pointer.
int CDCFlashData::WriteXMLSW_PartNumber_List(XmlDocumentFile* file, XML_SW_PartNumber* entry, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLSW_PartNumber_List()");
    return method.Frame(OnException::ReturnZero, [&] {
        // The number comes before the ZGS, and WriteXMLTag skips a tag that is not marked written.
        for (XMLTag* tag : {&entry->m_Number, &entry->m_Zgs}) {
            if (!WriteXMLTag(file, tag, channel)) {
                method.WriteRow(34211, TextOf(tag->m_pOpen));
                return 0;
            }
        }
        return 1;
    }, kFatalRow);
}

int CDCFlashData::WriteXMLVarcodeDomains(XmlDocumentFile* file, XMLVarcodeDomains* domains, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLVarcodeDomains()");
    return method.Frame(OnException::ReturnZero, [&] {
        // The opening and closing lines are written even when there are no domains.
        if (!file->WriteLine(Text(domains->m_pOpen))) return 0;
        for (int i = 0; i < domains->m_Domains.GetSize(); ++i) {
            auto* domain = static_cast<XMLVarcodeDomain*>(domains->m_Domains[i]);
            if (!WriteXMLVarcodeDomain(file, domain, channel)) {
                method.WriteRow(34214, TextOf(domain->m_pOpen));
                return 0;
            }
        }
        return file->WriteLine(Text(domains->m_pClose)) ? 1 : 0;
    }, kFatalRow);
}

int CDCFlashData::WriteXMLVarcodeDomain(XmlDocumentFile* file, XMLVarcodeDomain* domain, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLVarcodeDomain()");
    return method.Frame(OnException::ReturnZero, [&] {
        if (!file->WriteLine(Text(domain->m_pOpen))) return 0;
        // Order is qualifier, default, then each fragment. A failure anywhere stops the domain
        // before its closing line, and CreateXMLFile then reports its row and gives the file up.
        if (!WriteXMLTag(file, &domain->m_Qualifier, channel)) {
            method.WriteRow(34211, TextOf(domain->m_Qualifier.m_pOpen));
            return 0;
        }
        if (!WriteXMLVCDDefault(file, &domain->m_Default, channel)) {
            method.WriteRow(34215, TextOf(domain->m_Default.m_pOpen));
            return 0;
        }
        for (int i = 0; i < domain->m_Fragments.GetSize(); ++i) {
            if (!WriteXMLFragment(file, static_cast<XMLFragment*>(domain->m_Fragments[i]), channel)) {
                // A failing fragment is reported with the domain's opening text, not the
                // fragment's own.
                method.WriteRow(34216, TextOf(domain->m_pOpen));
                return 0;
            }
        }
        return file->WriteLine(Text(domain->m_pClose)) ? 1 : 0;
    }, kFatalRow);
}

int CDCFlashData::WriteXMLVCDDefault(XmlDocumentFile* file, XMLVCDDefault* defaults, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLVCDDefault()");
    return method.Frame(OnException::ReturnZero, [&] {
        // The default's three tags, in order: name, part number, ZGS.
        return WriteTagGroup(*this, method, file, defaults->m_pOpen,
                             {&defaults->m_DefaultName, &defaults->m_PartNumber, &defaults->m_PartZgs},
                             defaults->m_pClose, channel);
    }, kFatalRow);
}

int CDCFlashData::WriteXMLFragment(XmlDocumentFile* file, XMLFragment* fragment, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLFragment()");
    return method.Frame(OnException::ReturnZero, [&] {
        // The fragment's six tags in their fixed order; a fragment whose tags are all unwritten
        // still leaves its opening and closing lines.
        return WriteTagGroup(*this, method, file, fragment->m_pOpen,
                             {&fragment->m_FragName, &fragment->m_FragVal, &fragment->m_FragMeaning,
                              &fragment->m_FragUnit, &fragment->m_PartNumber, &fragment->m_PartZgs},
                             fragment->m_pClose, channel);
    }, kFatalRow);
}

// The channel is not used.
int CDCFlashData::WriteXMLTag(XmlDocumentFile* file, XMLTag* tag, int) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteXMLTag()");
    return method.Frame(OnException::ReturnZero, [&] {
        // A tag not marked written leaves no line and counts as success.
        if (!tag->m_bWritten) return 1;
        // Values come from the ECU and the coding: escaped, so that none can break the document.
        std::wstring line(Text(tag->m_pOpen));
        // Only the value is escaped; the opening and closing texts are written as they are stored.
        line += XmlEscaped(Text(tag->m_pValue));
        line += Text(tag->m_pClose);
        // The whole element stands on one line: opening text, value, closing text, then the line
        // feed that WriteLine adds.
        return file->WriteLine(line) ? 1 : 0;
    }, kFatalRow);
}
