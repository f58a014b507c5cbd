/*
 * Builds, in a test's own memory, an ECU data tree in the layout XMLData expects. Every open,
 * value and close text is a zero-filled buffer of XML_TEXT_CHARS wide characters taken from
 * m_texts, and the tree holds only pointers to those buffers. The constructor lays out the prolog,
 * the root, the header and the ECU tags with empty values. AddDomain, AddFragment and
 * AddPartNumber then create more nodes, own them through the deques and hang their addresses into
 * the tree's lists, while Fill sets a value and marks it written. A domain must be added before
 * fragments are added to it, and the tree is valid only while this object lives.
 */
#pragma once
// An ECU data XML tree that a test builds and owns itself, laid out as the ECU communication
// library lays out its own (every text a buffer of XML_TEXT_CHARS characters), for the file
// writers, which only read it. It never goes to the library.
#include <array>
#include <cwchar>
#include <deque>
#include <memory>
#include <string>
#include <tuple>

#include "brosk/jobs/XMLData.h"

class XmlTree {
public:
    // Each tag gets its own open, value and close buffer, and every value starts as an empty
    // string until Fill sets it.
    XmlTree() {
        m_data.m_pPath = Text(L"");
        m_data.m_pProlog = Text(LR"(<?xml version="1.0" encoding="ISO-8859-1"?>)");
        Tag(m_data.m_Root, L"ECUDATA");
        XMLHeader& header = m_data.m_Header;
        Group(header.m_pOpen, header.m_pClose, L"HEADER");
        // Each pair binds a tag member's address to its element name, so one loop lays out all six
        // header tags the same way; the ECU's tags and a fragment's tags use the same form.
        for (auto [tag, name] : {std::pair{&header.m_McmVersion, L"MCMVERSION"}, {&header.m_Crc, L"CRC"},
                                 {&header.m_TimeStamp, L"TIMESTAMP"}, {&header.m_Vin, L"VIN"}, {&header.m_Min, L"MIN"},
                                 {&header.m_Ain, L"AIN"}}) {
            Tag(*tag, name);
        }
        XMLECU& ecu = m_data.m_ECU;
        Group(ecu.m_pOpen, ecu.m_pClose, L"ECU");
        Group(ecu.m_SwPartNumbers.m_pOpen, ecu.m_SwPartNumbers.m_pClose, L"SW-PARTNUMBER-LIST");
        Group(ecu.m_DsPartNumbers.m_pOpen, ecu.m_DsPartNumbers.m_pClose, L"DS-PARTNUMBER-LIST");
        for (auto [tag, name] :
             {std::pair{&ecu.m_EcuName, L"ECUNAME"}, {&ecu.m_DiagPartNumber, L"DIAG-PARTNUMBER"}, {&ecu.m_DiagZgs, L"DIAG-ZGS"},
              {&ecu.m_HwPartNumber, L"HW-PARTNUMBER"}, {&ecu.m_HwZgs, L"HW-ZGS"}, {&ecu.m_SerialNumber, L"SERIALNUMBER"},
              {&ecu.m_CbfRevision, L"CBFREVISION"}, {&ecu.m_DiagVersion, L"DIAGVERSION"}, {&ecu.m_IdCode, L"IDCODE"},
              {&ecu.m_ActivationFlag, L"ACTIVATIONFLAG"}, {&ecu.m_CodingStatus, L"CODINGSTATUS"},
              {&ecu.m_CertificationNumber, L"CERTIFICATIONNUMBER"}, {&ecu.m_Cvn, L"CVN"}, {&ecu.m_CalId, L"CAL-ID"},
              {&ecu.m_Plant, L"PLANT"}}) {
            Tag(*tag, name);
        }
        Group(m_data.m_Domains.m_pOpen, m_data.m_Domains.m_pClose, L"VARCODEDOMAINS");
    }
    // Copying is deleted because the tree's pointers lead into this object's own buffers and
    // nodes, so a copy would still point into the original.
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    // The pointer and everything it reaches stay valid only while this XmlTree exists.
    XMLData* Data() { return &m_data; }

    // A domain with its qualifier, its default (its tags unset) and no fragment.
    XMLVarcodeDomain& AddDomain(const std::wstring& qualifier) {
        // The unique_ptr keeps each domain at a fixed heap address, so the pointer added to the
        // tree's list below stays valid as more domains are added.
        auto& domain = *m_domains.emplace_back(std::make_unique<XMLVarcodeDomain>());
        Group(domain.m_pOpen, domain.m_pClose, L"VARCODEDOMAIN");
        Tag(domain.m_Qualifier, L"VCDQUALIFIER");
        Fill(domain.m_Qualifier, qualifier);
        Group(domain.m_Default.m_pOpen, domain.m_Default.m_pClose, L"DEFAULT");
        Tag(domain.m_Default.m_DefaultName, L"DEFAULTNAME");
        Tag(domain.m_Default.m_PartNumber, L"PARTNUMBER");
        Tag(domain.m_Default.m_PartZgs, L"PARTZGS");
        m_data.m_Domains.m_Domains.Add(&domain);
        return domain;
    }

    // A fragment of the domain with its name and value set.
    XMLFragment& AddFragment(XMLVarcodeDomain& domain, const std::wstring& name, const std::wstring& value) {
        auto& fragment = *m_fragments.emplace_back(std::make_unique<XMLFragment>());
        Group(fragment.m_pOpen, fragment.m_pClose, L"FRAGMENT");
        for (auto [tag, tagName] : {std::pair{&fragment.m_FragName, L"FRAGNAME"}, {&fragment.m_FragVal, L"FRAGVAL"},
                                    {&fragment.m_FragMeaning, L"FRAGMEANING"}, {&fragment.m_FragUnit, L"FRAGUNIT"},
                                    {&fragment.m_PartNumber, L"PARTNUMBER"}, {&fragment.m_PartZgs, L"PARTZGS"}}) {
            Tag(*tag, tagName);
        }
        Fill(fragment.m_FragName, name);
        Fill(fragment.m_FragVal, value);
        domain.m_Fragments.Add(&fragment);
        return fragment;
    }

    // A part number of the list with its priority, as the library files one.
    void AddPartNumber(XML_SW_PartNumber_List& list, const std::wstring& element, int prio, const std::wstring& number,
                       const std::wstring& zgs) {
        auto& entry = *m_partNumbers.emplace_back(std::make_unique<XML_SW_PartNumber>());
        // With prio 3 and element L"SW", this gives the attribute prio="3", the open text
        // <SW-PARTNUMBER prio="3"> and the close text </SW-PARTNUMBER>; the ZGS tag gets the same
        // attribute.
        const std::wstring attribute = L" prio=\"" + std::to_wstring(prio) + L"\"";
        for (auto [tag, name, value] : {std::tuple{&entry.m_Number, element + L"-PARTNUMBER", number},
                                        std::tuple{&entry.m_Zgs, element + L"-ZGS", zgs}}) {
            // Unlike Tag, the open text carries the priority attribute, so both tags' texts are
            // built here directly.
            tag->m_pOpen = Text(L"<" + name + attribute + L">");
            tag->m_pValue = Text(L"");
            tag->m_pClose = Text(L"</" + name + L">");
            Fill(*tag, value);
        }
        list.m_Elements.Add(&entry);
    }

    static void Fill(XMLTag& tag, const std::wstring& value) {
        // At most XML_TEXT_CHARS - 1 characters are copied, and wcsncpy pads the rest with zeros;
        // the last element of a buffer from Text stays zero, so a longer value is cut short but
        // still terminated.
        wcsncpy(tag.m_pValue, value.c_str(), XML_TEXT_CHARS - 1);
        tag.m_bWritten = 1;
    }

private:
    // Appends a zero-filled buffer and copies the text into it; std::deque never moves its
    // elements on emplace_back, so every pointer returned earlier stays valid.
    wchar_t* Text(const std::wstring& text) {
        auto& buffer = m_texts.emplace_back();
        buffer.fill(L'\0');
        wcsncpy(buffer.data(), text.c_str(), XML_TEXT_CHARS - 1);
        return buffer.data();
    }
    void Tag(XMLTag& tag, const std::wstring& name) {
        tag.m_pOpen = Text(L"<" + name + L">");
        tag.m_pValue = Text(L"");
        tag.m_pClose = Text(L"</" + name + L">");
    }
    void Group(wchar_t*& open, wchar_t*& close, const std::wstring& name) {
        open = Text(L"<" + name + L">");
        close = Text(L"</" + name + L">");
    }

    XMLData m_data;
    // A deque is used rather than a vector because growth must not move buffers the tree already
    // points to.
    std::deque<std::array<wchar_t, XML_TEXT_CHARS>> m_texts;
    std::deque<std::unique_ptr<XMLVarcodeDomain>> m_domains;
    std::deque<std::unique_ptr<XMLFragment>> m_fragments;
    std::deque<std::unique_ptr<XML_SW_PartNumber>> m_partNumbers;
};
