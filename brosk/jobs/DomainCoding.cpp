// The coding of the domains: the default strings and meanings that the part numbers
// select are set in the runtime's varcoding mode and written to the ECU, between the job
// groups; what was coded goes into the configuration-CRC record and the ECU data XML tree.
// And the upload, which reads the coding strings of the selected domains back. A lent log
// that refused a line keeps the coding from writing to the ECU.
#include <algorithm>

#include "brosk/jobs/LogRule.h"
#include "brosk/jobs/Varcoding.h"
#include "brosk/jobs/XmlTagText.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"
#include "brosk/binding/SgCom25.h"
#include "sumtor/Sumtor.h"

namespace {


// The variants whose coding is read from the ECU before it is changed.
bool ReadsCodingFromEcu(const CString& variant) {
    // The variant must equal one of these four names exactly; any other variant gives false, so
    // the single-session coding then opens without enabling the read from the ECU.
    for (const wchar_t* name : {L"CPC02T", L"MCM02T", L"ACM02T", L"NGT21T"}) {
        if (variant == name) return true;
    }
    return false;
}

// Elements point to objects whose first field is a domain name.
bool Names(const CPtrArray* list, const CString& domain) {
    // An empty list names nothing, so an empty onlyDomains skips every domain while an empty
    // leftOutDomains skips none.
    return std::any_of(list->begin(), list->end(), [&](void* entry) { return *static_cast<CString*>(entry) == domain; });
}

// Joins the bytes as two-digit uppercase hex separated by single spaces, e.g. {0x0A, 0xFF} gives
// "0A FF"; a count of 0 gives an empty text and bytes is never read.
CString CodingText(const BYTE* bytes, int count) {
    CString text;
    for (int i = 0; i < count; ++i) text.AppendFormat(i == 0 ? L"%02X" : L" %02X", bytes[i]);
    return text;
}

}  // namespace

// With perDomain 0, the before job group, one varcoding session, one coding write, the exit and
// the after job group frame all domains together; otherwise each selected domain gets that whole
// frame of its own. Returns 1 when everything succeeded and 0 after logging the first failure,
// which stops the loop with earlier domains' results left in the tree and the CRC record.
int CVarcoding::DoCoding(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* before, CPtrArray* after,
                         CString variant, int /*unused1*/, int /*unused2*/, CString /*unusedText*/, int perDomain,
                         RepeatRecord* repeat, ConfigCRC8Data* crc, ConfigZKBData* key, XMLData* tree, int nameOption,
                         CPtrArray* onlyDomains, CPtrArray* leftOutDomains) {
    static const wchar_t* const kMethod = L"DoCoding()";
    CSgCom25& m = *session;
    // True while the varcoding mode is entered, so that the catch handler calls Exit only then.
    bool open = false;
    const auto line = [&](const CString& text) { Log(session, log, kMethod, text); };
    const auto fail = [&](const CString& text) {
        line(text);
        return 0;
    };
    // Leaves the varcoding mode and fails.
    const auto exitAndFail = [&](std::initializer_list<CString> texts) {
        for (const CString& text : texts) line(text);
        // Cleared before Exit is called, so if Exit itself throws, the handler does not try it a
        // second time.
        open = false;
        if (!m.DVXAPIVCExit(session, channel, log)) line(ResText(191));
        return 0;
    };
    const auto openVarcoding = [&](int readFromEcu) {
        if (!m.DVXAPIVCInit(session, channel, log)) return fail(ResText(188));
        // Set right after Init, so an exception from the enable call still makes the handler leave
        // the mode.
        open = true;
        if (!m.DVXAPIVCEnableReadCodingStringFromECU(session, channel, log, readFromEcu)) return fail(ResText(205));
        return 1;
    };
    try {
        // Only the single-session path uses this; per-domain sessions always open with 0.
        const bool special = ReadsCodingFromEcu(variant);
        line(L"");
        line(ResText(50));
        if (!perDomain) {
            if (!DoJobGroup(session, before, log, repeat, key)) return fail(TranslateText(CString(L"@55291")));
            if (!openVarcoding(special ? 1 : 0)) return 0;
        }
        for (int d = 0; d < m_Domains.GetSize(); ++d) {
            auto* domain = static_cast<CodingDomain*>(m_Domains[d]);
            bool defaultSet = false, somethingSet = false;
            // A domain is skipped when onlyDomains is given and lacks its name, or when
            // leftOutDomains has it; the part numbers of each of its default strings and meanings
            // are still handed to RemovePartNumber, selected or not.
            if ((onlyDomains && !Names(onlyDomains, domain->m_sName)) || (leftOutDomains && Names(leftOutDomains, domain->m_sName))) {
                for (void* s : domain->m_DefaultStrings) RemovePartNumber(static_cast<CodingDefaultString*>(s)->m_sPartNumber);
                for (void* f : domain->m_Fragments) {
                    for (void* mm : static_cast<CodingFragment*>(f)->m_Meanings) {
                        RemovePartNumber(static_cast<CodingMeaning*>(mm)->m_sPartNumber);
                    }
                }
                continue;
            }
            // Made only for a selected domain when a tree is given, and owned by the tree from the
            // Add on; an unselected domain puts nothing into the tree although its strings and
            // meanings are still processed below.
            XMLVarcodeDomain* element = nullptr;
            if (domain->m_bSelected) {
                line(L"");
                LogDomain(domain, session, log);
                if (tree) {
                    element = new XMLVarcodeDomain;
                    CreateXMLVarcodeDomain(session, element, channel, log);
                    SetTag(element->m_Qualifier, domain->m_sName);
                    tree->m_Domains.m_Domains.Add(element);
                }
                if (perDomain) {
                    if (!DoJobGroup(session, before, log, repeat, key)) return fail(TranslateText(CString(L"@55291")));
                    if (!openVarcoding(0)) return 0;
                }
            }
            for (void* s : domain->m_DefaultStrings) {
                auto* defaultString = static_cast<CodingDefaultString*>(s);
                if (!defaultString->m_bSelected) continue;
                LogDefaultString(defaultString, session, log);
                // At most one selected default string per domain: the second one ends the coding,
                // checked after logging it so the log shows which string it was.
                if (defaultSet) return exitAndFail({ResText(67, domain->m_sName), ResText(69)});
                if (!m.DVXAPIVCSetDefaultStringByPartNumberAndPartVersion(session, channel, log, defaultString->m_sPartNumber,
                                                                          defaultString->m_nPartVersion)) {
                    return exitAndFail({ResText(92, defaultString->m_sPartNumber)});
                }
                if (!RemovePartNumber(defaultString->m_sPartNumber)) return exitAndFail({ResText(192)});
                somethingSet = defaultSet = true;
                if (element) {
                    SetTag(element->m_Default.m_DefaultName, defaultString->m_sName);
                    SetTag(element->m_Default.m_PartNumber, defaultString->m_sPartNumber);
                    SetTag(element->m_Default.m_PartZgs, FormatText(L"%03d", defaultString->m_nPartVersion));
                }
            }
            for (void* f : domain->m_Fragments) {
                auto* fragment = static_cast<CodingFragment*>(f);
                bool meaningSet = false;
                for (void* mm : fragment->m_Meanings) {
                    auto* meaning = static_cast<CodingMeaning*>(mm);
                    if (!meaning->m_bSelected) continue;
                    // A selected meaning needs a default string set earlier in the same domain;
                    // otherwise the coding fails.
                    if (!defaultSet) return exitAndFail({ResText(185, meaning->m_sPartNumber)});
                    LogFragment(fragment, session, log);
                    LogMeaning(meaning, session, log);
                    // At most one selected meaning per fragment; meaningSet starts false for each
                    // fragment, so different fragments may each set one.
                    if (meaningSet) return exitAndFail({ResText(68, fragment->m_sName), ResText(70)});
                    int answer = 0;
                    if (!m.DVXAPIVCCanSetFragmentMeaningByPartNumberAndPartVersion(session, channel, log,
                                                                                  meaning->m_sPartNumber, &answer)) {
                        return exitAndFail({ResText(93, meaning->m_sPartNumber)});
                    }
                    // The runtime is asked first whether the meaning may be set; an answer of 0
                    // fails before any set call.
                    if (!answer) return exitAndFail({ResText(47, meaning->m_sPartNumber)});
                    if (!m.DVXAPIVCSetFragmentMeaningByPartNumberAndPartVersion(session, channel, log, meaning->m_sPartNumber,
                                                                               meaning->m_nPartVersion)) {
                        return exitAndFail({ResText(48, meaning->m_sPartNumber)});
                    }
                    somethingSet = true;
                    if (!RemovePartNumber(meaning->m_sPartNumber)) return exitAndFail({ResText(192)});
                    meaningSet = true;
                    if (element) {
                        auto* xml = new XMLFragment;
                        xml->m_sName = fragment->m_sName;
                        CreateXMLFragment(session, xml, channel, log);
                        CString partNumber = meaning->m_sPartNumber, zgs = FormatText(L"%03d", meaning->m_nPartVersion);
                        ReplaceNonAsciiChars(partNumber.str().data());
                        ReplaceNonAsciiChars(zgs.str().data());
                        SetTag(xml->m_PartNumber, partNumber);
                        SetTag(xml->m_PartZgs, zgs);
                        // Owned by the tree from here, also when the lookup fails.
                        element->m_Fragments.Add(xml);
                        CString number, qualifier;
                        if (!GetMeaningNumberFromCBF(session, channel, log, domain->m_sName, fragment->m_sName,
                                                     meaning->m_sName, &number, &qualifier, nameOption)) {
                            return exitAndFail({ResText(276, domain->m_sName, fragment->m_sName)});
                        }
                        SetTag(xml->m_FragVal, number);
                        SetTag(xml->m_FragMeaning, meaning->m_sName);
                        // With nameOption nonzero the fragment's own name is written, otherwise
                        // the qualifier that the lookup returned.
                        SetTag(xml->m_FragName, nameOption ? fragment->m_sName : qualifier);
                    }
                }
            }
            // The coding string is read only for domains where a default string or a meaning was
            // set in this call.
            if (somethingSet) {
                const BYTE* bytes = nullptr;
                int count = 0;
                if (!m.DVXAPIVCCurrentCodingString(session, channel, log, domain->m_sName, &bytes)) {
                    return exitAndFail({ResText(94, domain->m_sName)});
                }
                if (!m.DVXAPIVCCurrentCodingStringLength(session, channel, log, domain->m_sName, &count)) {
                    return exitAndFail({ResText(95, domain->m_sName)});
                }
                // A null pointer or a negative length both give 0, e.g. a length of -3 becomes 0,
                // so the hex text and the copy below read nothing in those cases.
                count = bytes ? std::max(count, 0) : 0;
                line(FormatText(L"CodeString: %s", CodingText(bytes, count).GetString()));
                if (crc) {
                    ConfigCRC8DomainData* record = CreateConfigCRC8DomainData(session, channel, log);
                    if (record == nullptr) return exitAndFail({});
                    // Owned by the CRC record from here, also when the runtime's fatal error
                    // leaves the coding in one of the calls below.
                    crc->m_Domains.Add(record);
                    record->m_nCount = count;
                    record->m_pBytes = new unsigned char[static_cast<std::size_t>(count)]();
                    std::copy(bytes, bytes + count, record->m_pBytes);
                    // m_nLength sums the byte counts of all coded domains, e.g. domains of 8 and
                    // 12 bytes give 20; it sizes m_pData at the end.
                    crc->m_nLength += count;
                    if (!GetConfigurationDID(session, channel, log, domain->m_sName, record->m_DID)) {
                        return exitAndFail({ResText(264, domain->m_sName)});
                    }
                    // The CRC is taken over the copied bytes, so it matches m_pBytes, and only its
                    // low byte is kept.
                    record->m_nCRC = static_cast<unsigned char>(CRC8GetCRCByte(record->m_pBytes, count));
                    record->m_strName = domain->m_sName;
                    record->m_bInclude = 1;
                }
                if (element && !GetFragmentsOfDomain(session, channel, log, domain->m_sName, element, nameOption)) {
                    return exitAndFail({ResText(294, domain->m_sName)});
                }
            }
            if (domain->m_bSelected) {
                if (perDomain) {
                    line(ResText(53));
                    // In per-domain mode, each selected domain is written to the ECU here, before
                    // the next domain opens its own session.
                    if (!m.DVXAPIVCDoCoding(session, channel, log)) return exitAndFail({ResText(96, domain->m_sName)});
                    // Cleared before Exit for the same reason as in exitAndFail.
                    open = false;
                    if (!m.DVXAPIVCExit(session, channel, log)) return fail(ResText(191));
                    if (!DoJobGroup(session, after, log, repeat, key)) return fail(TranslateText(CString(L"@62978")));
                }
                LogNameIndex(session, log);
                line(kLogRule);
            }
        }
        if (!perDomain) {
            line(ResText(53));
            if (!m.DVXAPIVCDoCoding(session, channel, log)) {
                // The message names the last domain of the list, whichever domains were coded; an
                // empty list gives an empty name.
                const CString last = m_Domains.IsEmpty() ? CString() : static_cast<CodingDomain*>(m_Domains[m_Domains.GetSize() - 1])->m_sName;
                return exitAndFail({ResText(96, last)});
            }
            open = false;
            if (!m.DVXAPIVCExit(session, channel, log)) return fail(ResText(191));
            if (!DoJobGroup(session, after, log, repeat, key)) return fail(TranslateText(CString(L"@62978")));
        }
        if (crc) {
            delete[] crc->m_pData;
            // m_pData is replaced by a zero-filled buffer of the summed length; the max keeps a
            // negative total from reaching the allocation as a huge size.
            crc->m_pData = new unsigned char[static_cast<std::size_t>(std::max(crc->m_nLength, 0))]();
        }
        // Fragments are pruned from the tree only after a fully successful coding.
        if (tree) RemoveNotAllowedFragments(session, channel, log, variant, tree);
        return 1;
    } catch (...) {
        if (open) {
            try {
                m.DVXAPIVCExit(session, channel, log);
            } catch (...) {
                line(ResText(263, L"CVarcoding::DoCoding()"));
            }
        }
        line(ResText(263, L"CVarcoding::DoCoding()"));
        return 0;
    }
}

// Reads back and logs the current coding string of each selected domain without setting or writing
// anything, framed once or per domain as in DoCoding; the job groups run without a repeat record
// or key.
int CVarcoding::DoUpload(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* before, CPtrArray* after,
                         CString /*variant*/, int /*unused1*/, int /*unused2*/, CString /*unusedText*/, int perDomain) {
    static const wchar_t* const kMethod = L"DoUpload()";
    CSgCom25& m = *session;
    const auto line = [&](const CString& text) { Log(session, log, kMethod, text); };
    const auto fail = [&](const CString& text) {
        line(text);
        return 0;
    };
    // Leaves the mode on a failed read but does not run the after job group.
    const auto exitAndFail = [&](const CString& text) {
        line(text);
        if (!m.DVXAPIVCExit(session, channel, log)) line(ResText(191));
        return 0;
    };
    // Unlike DoCoding's opening, this does not enable reading the coding string from the ECU.
    const auto start = [&] {
        if (!DoJobGroup(session, before, log, nullptr, nullptr)) return fail(TranslateText(CString(L"@55291")));
        if (!m.DVXAPIVCInit(session, channel, log)) return fail(ResText(188));
        return 1;
    };
    const auto end = [&] {
        if (!m.DVXAPIVCExit(session, channel, log)) return fail(ResText(191));
        if (!DoJobGroup(session, after, log, nullptr, nullptr)) return fail(TranslateText(CString(L"@62978")));
        return 1;
    };
    line(L"");
    line(ResText(195));
    if (!perDomain && !start()) return 0;
    // Nothing in this method catches, so a runtime exception reaches the caller.
    for (void* entry : m_Domains) {
        auto* domain = static_cast<CodingDomain*>(entry);
        if (!domain->m_bSelected) continue;
        line(L"");
        LogDomain(domain, session, log);
        if (perDomain && !start()) return 0;
        const BYTE* bytes = nullptr;
        int count = 0;
        if (!m.DVXAPIVCCurrentCodingString(session, channel, log, domain->m_sName, &bytes)) {
            return exitAndFail(ResText(94, domain->m_sName));
        }
        if (!m.DVXAPIVCCurrentCodingStringLength(session, channel, log, domain->m_sName, &count)) {
            return exitAndFail(ResText(95, domain->m_sName));
        }
        // Same clamp as in DoCoding: a null pointer or a negative length prints an empty code
        // string.
        line(FormatText(L"CodeString: %s", CodingText(bytes, bytes ? std::max(count, 0) : 0).GetString()));
        if (perDomain && !end()) return 0;
        line(kLogRule);
    }
    if (!perDomain && !end()) return 0;
    return 1;
}
