// The ECU data XML tree: every record and text buffer of it is made and released here.
#include "brosk/jobs/Varcoding.h"
#include "brosk/binding/RuntimeText.h"
#include "brosk/binding/SgCom25.h"

namespace {

// A new text buffer holding the text; a longer text is cut to the buffer and terminated.
wchar_t* NewText(const CString& text = CString()) {
    // The trailing () zero-fills all XML_TEXT_CHARS (1024) wide characters, so a buffer holds at
    // most 1023 characters of text and an empty text needs no copy to be terminated.
    auto* buffer = new wchar_t[XML_TEXT_CHARS]();
    CopyText(buffer, XML_TEXT_CHARS, text);
    return buffer;
}

void FreeText(wchar_t*& text) {
    // The pointer is nulled after delete[], so a second release of the same field frees nothing.
    // This lets DestroyXMLData run on a document that was only partly made.
    delete[] text;
    text = nullptr;
}

// E.g. element "ECUNAME" gives "<ECUNAME>" and "</ECUNAME>".
CString OpenText(const wchar_t* element) { return FormatText(L"<%s>", element); }
CString CloseText(const wchar_t* element) { return FormatText(L"</%s>", element); }

}  // namespace

// ---- Makers ----------------------------------------------------------------------------------

int CVarcoding::CreateXMLTag(CSgCom25* session, XMLTag* tag, CString element, int /*channel*/, CStdioFile* log) {
    return Guarded(session, log, L"CreateXMLTag()", 0, [&] {
        // If an allocation throws, the buffers already made stay in the tag and are released later
        // by DestroyXMLTag; Guarded then returns 0.
        tag->m_pOpen = NewText(OpenText(element));
        tag->m_pClose = NewText(CloseText(element));
        // The value starts empty and m_bWritten starts at 0, so the tag stays out of the file
        // until the program fills it, e.g. through SetTag, which sets the flag.
        tag->m_pValue = NewText();
        tag->m_bWritten = 0;
        return 1;
    });
}

namespace {

template <typename Group>
int FreeGroup(CVarcoding& coding, CSgCom25* session, Group* group, std::initializer_list<XMLTag Group::*> tags,
              int channel, CStdioFile* log) {
    FreeText(group->m_pOpen);
    FreeText(group->m_pClose);
    int result = 1;
    // The tag results are combined with &= instead of a short-circuit, so every listed tag is
    // released even after one returns 0. The group's result is then 0.
    for (XMLTag Group::*tag : tags) result &= coding.DestroyXMLTag(session, &(group->*tag), channel, log);
    return result;
}

// Named pairs the i-th member pointer with the i-th name, so this list and kHeaderNames must keep
// the same order. E.g. &XMLHeader::m_Crc, second here, becomes "CRC".
const std::initializer_list<XMLTag XMLHeader::*> kHeaderTags = {&XMLHeader::m_McmVersion, &XMLHeader::m_Crc,
                                                                &XMLHeader::m_TimeStamp,  &XMLHeader::m_Vin,
                                                                &XMLHeader::m_Min,        &XMLHeader::m_Ain};
constexpr const wchar_t* kHeaderNames[] = {L"MCMVERSION", L"CRC", L"TIMESTAMP", L"VIN", L"MIN", L"AIN"};

const std::initializer_list<XMLTag XMLECU::*> kEcuTags = {
    &XMLECU::m_EcuName,     &XMLECU::m_DiagPartNumber, &XMLECU::m_DiagZgs,        &XMLECU::m_HwPartNumber,
    &XMLECU::m_HwZgs,       &XMLECU::m_SerialNumber,   &XMLECU::m_CbfRevision,    &XMLECU::m_DiagVersion,
    &XMLECU::m_IdCode,      &XMLECU::m_ActivationFlag, &XMLECU::m_CodingStatus,   &XMLECU::m_CertificationNumber,
    &XMLECU::m_Cvn,         &XMLECU::m_CalId,          &XMLECU::m_Plant};
// Fifteen names for the fifteen members of kEcuTags, in the same order. The two part-number lists
// of XMLECU are made and released separately.
constexpr const wchar_t* kEcuNames[] = {L"ECUNAME",      L"DIAG-PARTNUMBER", L"DIAG-ZGS",     L"HW-PARTNUMBER",
                                        L"HW-ZGS",       L"SERIALNUMBER",    L"CBFREVISION",  L"DIAGVERSION",
                                        L"IDCODE",       L"ACTIVATIONFLAG",  L"CODINGSTATUS", L"CERTIFICATIONNUMBER",
                                        L"CVN",          L"CAL-ID",          L"PLANT"};

const std::initializer_list<XMLTag XMLVCDDefault::*> kDefaultTags = {
    &XMLVCDDefault::m_DefaultName, &XMLVCDDefault::m_PartNumber, &XMLVCDDefault::m_PartZgs};
constexpr const wchar_t* kDefaultNames[] = {L"DEFAULTNAME", L"PARTNUMBER", L"PARTZGS"};

const std::initializer_list<XMLTag XMLFragment::*> kFragmentTags = {
    &XMLFragment::m_FragName, &XMLFragment::m_FragVal,    &XMLFragment::m_FragMeaning,
    &XMLFragment::m_FragUnit, &XMLFragment::m_PartNumber, &XMLFragment::m_PartZgs};
constexpr const wchar_t* kFragmentNames[] = {L"FRAGNAME", L"FRAGVAL", L"FRAGMEANING",
                                             L"FRAGUNIT", L"PARTNUMBER", L"PARTZGS"};

// The tags of a group paired with their element names.
template <typename Group, std::size_t N>
std::vector<std::pair<XMLTag Group::*, const wchar_t*>> Named(std::initializer_list<XMLTag Group::*> tags,
                                                             const wchar_t* const (&names)[N]) {
    std::vector<std::pair<XMLTag Group::*, const wchar_t*>> named;
    std::size_t i = 0;
    // names is indexed without a bound check, so the tag list must never be longer than N.
    for (XMLTag Group::*tag : tags) named.emplace_back(tag, names[i++]);
    return named;
}

template <typename Group>
int MakeNamedGroup(CVarcoding& coding, CSgCom25* session, Group* group, const wchar_t* element,
                   const std::vector<std::pair<XMLTag Group::*, const wchar_t*>>& tags, int channel, CStdioFile* log) {
    group->m_pOpen = NewText(OpenText(element));
    group->m_pClose = NewText(CloseText(element));
    for (const auto& [tag, name] : tags) {
        // Stops at the first tag that fails. The tags after it keep null buffers, which
        // DestroyXMLTag later frees as no-ops.
        if (!coding.CreateXMLTag(session, &(group->*tag), name, channel, log)) return 0;
    }
    return 1;
}

}  // namespace

int CVarcoding::CreateXMLHeader(CSgCom25* session, XMLHeader* header, int channel, CStdioFile* log) {
    return Guarded(session, log, L"CreateXMLHeader()", 0, [&] {
        return MakeNamedGroup(*this, session, header, L"HEADER", Named(kHeaderTags, kHeaderNames), channel, log);
    });
}

int CVarcoding::CreateXML_SW_PartNumber_List(CSgCom25* session, XML_SW_PartNumber_List* list, CString name,
                                             int /*channel*/, CStdioFile* log) {
    return Guarded(session, log, L"CreateXML_SW_PartNumber_List()", 0, [&] {
        list->m_pOpen = NewText(OpenText(name));
        list->m_pClose = NewText(CloseText(name));
        return 1;
    });
}

int CVarcoding::CreateXMLECU(CSgCom25* session, XMLECU* ecu, int channel, CStdioFile* log) {
    return Guarded(session, log, L"CreateXMLECU()", 0, [&] {
        // Because of &&, the two part-number lists are not made when an ECU tag fails, and are
        // left with null open and close texts.
        return MakeNamedGroup(*this, session, ecu, L"ECU", Named(kEcuTags, kEcuNames), channel, log) &&
               CreateXML_SW_PartNumber_List(session, &ecu->m_SwPartNumbers, L"SW-PARTNUMBER-LIST", channel, log) &&
               CreateXML_SW_PartNumber_List(session, &ecu->m_DsPartNumbers, L"DS-PARTNUMBER-LIST", channel, log);
    });
}

int CVarcoding::CreateXMLVarcodeDomains(CSgCom25* session, XMLVarcodeDomains* domains, int /*channel*/,
                                        CStdioFile* log) {
    return Guarded(session, log, L"CreateXMLVarcodeDomains()", 0, [&] {
        // The fixed texts give the same result as OpenText and CloseText would for
        // "VARCODEDOMAINS". The domain list itself starts empty and is filled by the coding run.
        domains->m_pOpen = NewText(L"<VARCODEDOMAINS>");
        domains->m_pClose = NewText(L"</VARCODEDOMAINS>");
        return 1;
    });
}

int CVarcoding::CreateXMLVCDDefault(CSgCom25* session, XMLVCDDefault* group, int channel, CStdioFile* log) {
    return Guarded(session, log, L"CreateXMLVCDDefault()", 0, [&] {
        return MakeNamedGroup(*this, session, group, L"DEFAULT", Named(kDefaultTags, kDefaultNames), channel, log);
    });
}

int CVarcoding::CreateXMLVarcodeDomain(CSgCom25* session, XMLVarcodeDomain* domain, int channel, CStdioFile* log) {
    return Guarded(session, log, L"CreateXMLVarcodeDomain()", 0, [&] {
        domain->m_pOpen = NewText(L"<VARCODEDOMAIN>");
        domain->m_pClose = NewText(L"</VARCODEDOMAIN>");
        return CreateXMLTag(session, &domain->m_Qualifier, L"VCDQUALIFIER", channel, log) &&
               CreateXMLVCDDefault(session, &domain->m_Default, channel, log);
    });
}

int CVarcoding::CreateXMLFragment(CSgCom25* session, XMLFragment* fragment, int channel, CStdioFile* log) {
    return Guarded(session, log, L"CreateXMLFragment()", 0, [&] {
        return MakeNamedGroup(*this, session, fragment, L"FRAGMENT", Named(kFragmentTags, kFragmentNames), channel,
                              log);
    });
}

XMLData* CVarcoding::CreateXMLData(CSgCom25* session, int channel, CStdioFile* log) {
    // The makers run in order: root, header, ECU, domain list. A 0 from any of them stops the
    // chain, and the half-made document is released, giving null.
    return Guarded(session, log, L"CreateXMLData()", static_cast<XMLData*>(nullptr), [&]() -> XMLData* {
        auto* document = new XMLData;
        try {
            document->m_pPath = NewText();
            document->m_pProlog = NewText(L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
            if (CreateXMLTag(session, &document->m_Root, L"ECUDATA", channel, log) &&
                CreateXMLHeader(session, &document->m_Header, channel, log) &&
                CreateXMLECU(session, &document->m_ECU, channel, log) &&
                CreateXMLVarcodeDomains(session, &document->m_Domains, channel, log)) {
                return document;
            }
        } catch (...) {
            // A document half made goes back before the failure is reported.
            DestroyXMLData(session, document, channel, log);
            throw;
        }
        DestroyXMLData(session, document, channel, log);
        return nullptr;
    });
}

namespace {

void FillTag(XMLTag& tag, const CString& element, int priority, const CString& value) {
    // E.g. element "PARTNUMBER" with priority 2 gives <PARTNUMBER prio="2">.
    tag.m_pOpen = NewText(FormatText(L"<%s prio=\"%d\">", element.GetString(), priority));
    tag.m_pValue = NewText(value);
    tag.m_pClose = NewText(CloseText(element));
    // Unlike CreateXMLTag, the value is filled here, so the tag is marked written at once.
    tag.m_bWritten = 1;
}

}  // namespace

int CVarcoding::CreateXML_SW_PartNumberElement(CSgCom25* session, XML_SW_PartNumber* element, CString numberElement,
                                               CString zgsElement, CString partNumber, CString zgs, int priority,
                                               int /*channel*/, CStdioFile* log) {
    // This method is not wrapped in Guarded: a failure is reported through the session and then
    // rethrown, so the caller sees the exception.
    try {
        FillTag(element->m_Number, numberElement, priority, partNumber);
        FillTag(element->m_Zgs, zgsElement, priority, zgs);
        return 1;
    } catch (...) {
        session->ReportGuardedMethodFailure(log, m_sClassName, L"CreateXML_SW_PartNumberElement()",
                                            L"CVarcoding::CreateXML_SW_PartNumberElement()");
        throw;
    }
}

int CVarcoding::CreateXML_SW_PartNumber(CSgCom25* session, XML_SW_PartNumber_List* list, CString numberElement,
                                        CString zgsElement, CString partNumber, CString zgs, int /*unused*/,
                                        CStdioFile* log) {
    XML_SW_PartNumber* element = nullptr;
    try {
        element = new XML_SW_PartNumber;
        CreateXML_SW_PartNumberElement(session, element, numberElement, zgsElement, partNumber, zgs,
                                       list->m_Elements.GetSize() + 1, 0, log);
        // Add comes after filling, so a throw leaves the list unchanged.
        list->m_Elements.Add(element);
        return 1;
    } catch (...) {
        // A partly filled element is released here, including its own deletion, because the list
        // never received it.
        if (element != nullptr) DestroyXML_SW_PartNumber(session, element, 0, log);
        session->ReportGuardedMethodFailure(log, m_sClassName, L"CreateXML_SW_PartNumber()",
                                            L"CVarcoding::CreateXML_SW_PartNumber()");
        throw;
    }
}

// ---- Releasers -------------------------------------------------------------------------------

int CVarcoding::DestroyXMLTag(CSgCom25* session, XMLTag* tag, int /*channel*/, CStdioFile* log) {
    // Every pointer is nulled, so calling this again on the same tag frees nothing.
    return Guarded(session, log, L"DestroyXMLTag()", 0, [&] {
        FreeText(tag->m_pOpen);
        FreeText(tag->m_pClose);
        FreeText(tag->m_pValue);
        tag->m_bWritten = 0;
        return 1;
    });
}

int CVarcoding::DestroyXMLHeader(CSgCom25* session, XMLHeader* header, int channel, CStdioFile* log) {
    return Guarded(session, log, L"DestroyXMLHeader()", 0,
                   [&] { return FreeGroup(*this, session, header, kHeaderTags, channel, log); });
}

int CVarcoding::DestroyXML_SW_PartNumber(CSgCom25* session, XML_SW_PartNumber* element, int channel,
                                         CStdioFile* log) {
    return Guarded(session, log, L"DestroyXML_SW_PartNumber()", 0, [&] {
        // Bitwise & releases the ZGS tag even when releasing the number tag returned 0.
        const int result = DestroyXMLTag(session, &element->m_Number, channel, log) &
                           DestroyXMLTag(session, &element->m_Zgs, channel, log);
        // The element itself is freed here. The owning list only drops its pointer afterwards, in
        // DestroyXML_SW_PartNumber_List.
        delete element;
        return result;
    });
}

int CVarcoding::DestroyXML_SW_PartNumber_List(CSgCom25* session, XML_SW_PartNumber_List* list, int channel,
                                              CStdioFile* log) {
    return Guarded(session, log, L"DestroyXML_SW_PartNumber_List()", 0, [&] {
        FreeText(list->m_pOpen);
        FreeText(list->m_pClose);
        int result = 1;
        for (void* element : list->m_Elements) {
            result &= DestroyXML_SW_PartNumber(session, static_cast<XML_SW_PartNumber*>(element), channel, log);
        }
        // The pointers were freed in the loop above; emptying the array keeps them from being
        // released twice.
        list->m_Elements.RemoveAll();
        return result;
    });
}

int CVarcoding::DestroyXMLECU(CSgCom25* session, XMLECU* ecu, int channel, CStdioFile* log) {
    return Guarded(session, log, L"DestroyXMLECU()", 0, [&] {
        // & rather than && so both lists are released even if the ECU tags report 0.
        return FreeGroup(*this, session, ecu, kEcuTags, channel, log) &
               DestroyXML_SW_PartNumber_List(session, &ecu->m_SwPartNumbers, channel, log) &
               DestroyXML_SW_PartNumber_List(session, &ecu->m_DsPartNumbers, channel, log);
    });
}

int CVarcoding::DestroyXMLVCDDefault(CSgCom25* session, XMLVCDDefault* group, int channel, CStdioFile* log) {
    return Guarded(session, log, L"DestroyXMLVCDDefault()", 0,
                   [&] { return FreeGroup(*this, session, group, kDefaultTags, channel, log); });
}

int CVarcoding::DestroyXMLFragment(CSgCom25* session, XMLFragment* fragment, int channel, CStdioFile* log) {
    return Guarded(session, log, L"DestroyXMLFragment()", 0,
                   [&] { return FreeGroup(*this, session, fragment, kFragmentTags, channel, log); });
}

int CVarcoding::DestroyXMLVarcodeDomain(CSgCom25* session, XMLVarcodeDomain* domain, int channel, CStdioFile* log) {
    return Guarded(session, log, L"DestroyXMLVarcodeDomain()", 0, [&] {
        FreeText(domain->m_pOpen);
        FreeText(domain->m_pClose);
        int result = DestroyXMLTag(session, &domain->m_Qualifier, channel, log) &
                     DestroyXMLVCDDefault(session, &domain->m_Default, channel, log);
        for (void* entry : domain->m_Fragments) {
            auto* fragment = static_cast<XMLFragment*>(entry);
            result &= DestroyXMLFragment(session, fragment, channel, log);
            // DestroyXMLFragment frees only the fragment's texts, so the record itself is deleted
            // here. Each entry of m_Fragments must therefore be a heap-allocated XMLFragment.
            delete fragment;
        }
        domain->m_Fragments.RemoveAll();
        return result;
    });
}

int CVarcoding::DestroyXMLVarcodeDomains(CSgCom25* session, XMLVarcodeDomains* domains, int channel,
                                         CStdioFile* log) {
    return Guarded(session, log, L"DestroyXMLVarcodeDomains()", 0, [&] {
        FreeText(domains->m_pOpen);
        FreeText(domains->m_pClose);
        int result = 1;
        for (void* entry : domains->m_Domains) {
            auto* domain = static_cast<XMLVarcodeDomain*>(entry);
            result &= DestroyXMLVarcodeDomain(session, domain, channel, log);
            // DestroyXMLVarcodeDomain does not delete the domain record, so each entry of
            // m_Domains must be heap-allocated and is deleted here.
            delete domain;
        }
        domains->m_Domains.RemoveAll();
        return result;
    });
}

int CVarcoding::DestroyXMLData(CSgCom25* session, XMLData* document, int channel, CStdioFile* log) {
    return Guarded(session, log, L"DestroyXMLData()", 0, [&] {
        // A null document counts as success and nothing is done.
        if (document == nullptr) return 1;
        FreeText(document->m_pPath);
        FreeText(document->m_pProlog);
        // The part results are not checked: the method returns 1 whenever no exception escapes,
        // and each part is still released.
        DestroyXMLTag(session, &document->m_Root, channel, log);
        DestroyXMLHeader(session, &document->m_Header, channel, log);
        DestroyXMLECU(session, &document->m_ECU, channel, log);
        DestroyXMLVarcodeDomains(session, &document->m_Domains, channel, log);
        // The document itself is deleted, so the caller's pointer must not be used after this
        // call.
        delete document;
        return 1;
    });
}
