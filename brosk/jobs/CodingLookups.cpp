// Lookups of the coding run in the ECU description and the runtime's coding: the data
// identifier of a domain, the number of a meaning, the fragments of a domain for the ECU
// data XML tree, and the fragment that some engine ECUs must not show there.
#include <mutex>

#include "dorvex/Description.h"
#include "dorvex/Services.h"
#include "brosk/jobs/LookupHandle.h"
#include "brosk/jobs/Varcoding.h"
#include "brosk/jobs/XmlTagText.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// Characters above 128 become "x" in the values written here.
CString Plain(CString text) {
    // Characters compare as unsigned numbers, so 128 itself stays; for example "Grüße" becomes
    // "Grxxe", since ü and ß are both above 128.
    for (wchar_t& ch : text.str()) {
        if (static_cast<unsigned long>(ch) > 128) ch = L'x';
    }
    return text;
}

// A handle of the coding descriptions, released by the manager's wrapper of its kind.
using DescriptionRelease = int (CSgCom25::*)(CSgCom25*, int, CStdioFile*, std::uint32_t);

auto DescriptionHandle(CSgCom25* session, int channel, CStdioFile* log, DescriptionRelease release) {
    // The lambda copies session, channel, log and the member pointer, so the handle can be
    // released after the caller's locals are gone; it returns whatever that member returns.
    return LookupHandle([=](std::uint32_t handle) { return (session->*release)(session, channel, log, handle); });
}

CString RequestText(const std::uint8_t* bytes, std::uint16_t length) {
    CString text;
    // Each byte becomes two hex digits and a space, so {0x2E, 0xF1} gives "2E F1 " with a trailing
    // space; a length of zero gives an empty string.
    for (std::uint16_t i = 0; i < length; ++i) text.AppendFormat(L"%02X ", bytes[i]);
    return text;
}

}  // namespace

int CVarcoding::GetConfigurationDID(CSgCom25* session, int channel, CStdioFile* log, CString domain, BYTE* did) {
    static const wchar_t* const kMethod = L"GetConfigurationDID()";
    CSgCom25& m = *session;
    const auto fail = [&](const CString& text) {
        session->TraceLog(1, session->m_sClassName, kMethod, text, log);
        return 0;
    };
    try {
        // A channel without a handle fails silently: 0 is returned and nothing is traced.
        if (session->ChannelHandleAt(channel) == 0) return 0;
        std::uint32_t ecu = 0;
        if (!m.DVXAPICHECUHandle(session, log, channel, &ecu)) return fail(ResText(265));
        auto varcode = DescriptionHandle(session, channel, log, &CSgCom25::DVXAPIDIFreeVarCodeHandle);
        // A call that succeeds but returns a zero handle counts as failure too, traced with the
        // domain name.
        if (!m.DVXAPIDIGetVarCodeHandle(session, channel, log, ecu, domain, varcode.Out()) || varcode.Get() == 0) {
            return fail(ResText(266, domain));
        }
        CString service;
        {
            // The write-service name is read by calling the runtime directly rather than through a
            // manager wrapper, so the call is made under the shared lock named for the runtime's
            // error state.
            std::lock_guard lock(DorvexErrorLock());
            service = FromAnsi(DIGetVarCodeWriteServiceName(varcode.Get()));
        }
        // The service IO is released by DVXAPIDMDeleteDiagServiceIO, whose arguments run (session,
        // log, handle, channel), unlike the description handles' (session, channel, log, handle).
        LookupHandle io([&](std::uint32_t handle) { return m.DVXAPIDMDeleteDiagServiceIO(session, log, handle, channel); });
        if (!m.DVXAPIDMCreateDiagServiceIO(session, log, channel, service, io.Out()) || io.Get() == 0) {
            return fail(ResText(267, service));
        }
        const std::uint8_t* bytes = nullptr;
        std::uint16_t length = 0;
        // A failed query is this lookup's failure, not a request without bytes.
        const WrapperShape query{kMethod, L"DMDiagServiceIOGetRequestBytes", CheckKind::Status, Guard::None, channel};
        if (!CallDorvex(session, log, query, [&] { return DMDiagServiceIOGetRequestBytes(io.Get(), &bytes, &length); })) {
            return fail(ResText(149));
        }
        // An empty request is success: did is left as it was and both handles are released first.
        if (bytes == nullptr || length == 0) {
            // Without request bytes the domain keeps the DID it has.
            io.Release();
            varcode.Release();
            return 1;
        }
        // The length test runs first, so bytes[0] is only compared once something was returned; a
        // 2-byte request traces row 269, a longer one not starting with 0x2E traces row 268, each
        // with the bytes in hex.
        if (length < 3 || bytes[0] != 0x2E) return fail(ResText(length < 3 ? 269 : 268, RequestText(bytes, length)));
        // Bytes 1 and 2 are copied in request order: for 2E 01 23 44, did becomes {0x01, 0x23}.
        did[0] = bytes[1];
        did[1] = bytes[2];
        // The results of these releases are not checked, whereas GetMeaningNumberFromCBF fails
        // when a release fails.
        io.Release();
        varcode.Release();
        return 1;
    } catch (...) {
        // The failure is reported and the exception rethrown, so unlike the Guarded lookups below
        // this one passes exceptions on to its caller.
        session->ReportGuardedMethodFailure(log, m_sClassName, kMethod, L"CVarcoding::GetConfigurationDID()");
        throw;
    }
}

int CVarcoding::GetMeaningNumberFromCBF(CSgCom25* session, int channel, CStdioFile* log, CString domain,
                                        CString fragmentName, CString meaning, CString* number, CString* qualifier,
                                        int nameOption) {
    static const wchar_t* const kMethod = L"GetMeaningNumberFromCBF()";
    return Guarded(session, log, kMethod, 0, [&]() -> int {
        CSgCom25& m = *session;
        // Both outputs are cleared first, so a domain with no matching fragment leaves them empty;
        // a failure after a match can leave them partly set.
        number->Empty();
        qualifier->Empty();
        // The handles still open are closed when the lookup leaves.
        const auto fail = [&](UINT row, const CString& argument = CString()) {
            session->TraceLog(1, session->m_sClassName, kMethod, ResText(row, argument), log);
            return 0;
        };
        std::uint32_t ecu = 0;
        if (!m.DVXAPICHECUHandle(session, log, channel, &ecu)) return fail(295);
        auto varcode = DescriptionHandle(session, channel, log, &CSgCom25::DVXAPIDIFreeVarCodeHandle);
        if (!m.DVXAPIDIGetVarCodeHandle(session, channel, log, ecu, domain, varcode.Out())) return fail(283, domain);
        int count = 0;
        if (!m.DVXAPIDIGetNumberOfVarCodeFrags(session, channel, log, varcode.Get(), &count)) return fail(286);
        bool found = false;
        // The loop does not stop at a match: if several fragments share the name, the last one's
        // qualifier and number remain.
        for (int index = 0; index < count; ++index) {
            auto fragment = DescriptionHandle(session, channel, log, &CSgCom25::DVXAPIDICloseVarCodeFrag);
            if (!m.DVXAPIDIOpenVarCodeFrag(session, channel, log, ecu, varcode.Get(), index, fragment.Out())) {
                return fail(296);
            }
            CString name;
            if (!m.DVXAPIDIGetVarCodeFragName(session, channel, log, fragment.Get(), &name)) return fail(291);
            if (name == fragmentName) {
                if (!m.DVXAPIDIGetVarCodeFragQualifier(session, channel, log, fragment.Get(), qualifier)) return fail(297);
                auto preparation = DescriptionHandle(session, channel, log, &CSgCom25::DVXAPIDIDiagServiceClosePreparation);
                if (!m.DVXAPIDIGetVCFPreparation(session, channel, log, ecu, fragment.Get(), preparation.Out())) {
                    return fail(298);
                }
                int type = 0;
                if (!m.DVXAPIDIGetPreparationType(session, channel, log, preparation.Get(), &type)) return fail(299);
                // A fragment that is not a choice takes the meaning text itself as its number.
                if (type != DSP_TYPE_CHOICE) {
                    *number = meaning;
                    found = true;
                } else {
                    std::int16_t items = 0;
                    if (!m.DVXAPIDIVCFPreparationNumberOfChoiceItems(session, channel, log, preparation.Get(), &items)) {
                        return fail(300);
                    }
                    // A later item of the same name wins.
                    for (int item = 0; item < items; ++item) {
                        CString itemName;
                        if (!m.DVXAPIDIVCFPreparationGetItemByIndex(session, channel, log, ecu, preparation.Get(), item,
                                                                    &itemName)) {
                            return fail(301);
                        }
                        if (itemName != meaning) continue;
                        int value = 0;
                        if (!m.DVXAPIDIPreparationGetEnumerationEntry(session, channel, log, ecu, preparation.Get(), item,
                                                                      &value)) {
                            return fail(333);
                        }
                        *number = FormatText(L"%d", nameOption ? value : item);
                        found = true;
                    }
                }
                // A failed release counts as failure here (rows 302, 303 and 304), even after a
                // number was found.
                if (!preparation.Release()) return fail(302);
            }
            if (!fragment.Release()) return fail(303);
        }
        if (!varcode.Release()) return fail(304);
        // 1 only if some fragment of the name produced a number; a meaning absent from every
        // choice list gives 0 with no trace.
        return found ? 1 : 0;
    });
}

int CVarcoding::GetFragmentsOfDomain(CSgCom25* session, int channel, CStdioFile* log, CString domain,
                                     XMLVarcodeDomain* element, int nameOption) {
    static const wchar_t* const kMethod = L"GetFragmentsOfDomain()";
    return Guarded(session, log, kMethod, 0, [&]() -> int {
        CSgCom25& m = *session;
        const auto fail = [&](const CString& text) {
            session->TraceLog(1, session->m_sClassName, kMethod, text, log);
            return 0;
        };
        int count = 0;
        // The count covers the runtime's coding fragments of all domains; those of other domains
        // are skipped by name below.
        if (!m.DVXAPIVCGetNumberOfFragments(session, channel, log, &count)) return fail(ResText(286));
        for (int index = 0; index < count; ++index) {
            std::uint32_t fragment = 0;
            CString fragmentDomain, name, value, meaning, unit;
            if (!m.DVXAPIVCGetFragmentHandleByIndex(session, channel, log, index, &fragment)) return fail(ResText(287));
            if (!m.DVXAPIVCGetDomainNameOfFragment(session, channel, log, fragment, &fragmentDomain)) return fail(ResText(288));
            if (fragmentDomain != domain) continue;
            if (!m.DVXAPIVCGetFragmentName(session, channel, log, fragment, &name)) return fail(ResText(291));
            XMLFragment* record = nullptr;
            // A fragment already in the element is reused by name, the last one of that name
            // winning, so its tags are overwritten and not duplicated.
            for (void* entry : element->m_Fragments) {
                if (static_cast<XMLFragment*>(entry)->m_sName == name) record = static_cast<XMLFragment*>(entry);
            }
            int type = 0;
            if (!m.DVXAPIVCGetFragmentParamType(session, channel, log, fragment, &type)) return fail(ResText(289, name));
            // usable tracks whether the fragment's type is known, read whether its value could be
            // fetched; a fragment is written only if both hold.
            bool usable = true, read = true;
            switch (type) {
                case DSP_TYPE_CHOICE: {
                    int choice = 0;
                    CString choiceName, numberText, qualifierText;
                    read = m.DVXAPIVCGetFragmentChoiceValue(session, channel, log, fragment, &choice) &&
                           m.DVXAPIVCGetFragmentChoiceName(session, channel, log, fragment, choice, &choiceName);
                    // If the meaning lookup fails after a good read, value and meaning stay empty
                    // and the fragment is still written, with an empty value tag.
                    if (read && GetMeaningNumberFromCBF(session, channel, log, domain, name, choiceName, &numberText,
                                                        &qualifierText, nameOption)) {
                        meaning = choiceName;
                        // With nameOption set the value is the number from the meaning lookup,
                        // otherwise the choice index itself: choice 1 gives "1".
                        value = nameOption ? numberText : FormatText(L"%u", static_cast<unsigned>(choice));
                    }
                    break;
                }
                case DSP_TYPE_ULONG: {
                    std::uint32_t number = 0;
                    read = m.DVXAPIVCGetFragmentULongValue(session, channel, log, fragment, &number);
                    value = FormatText(L"%u", number);
                    break;
                }
                case DSP_TYPE_FLOAT: {
                    float number = 0;
                    read = m.DVXAPIVCGetFragmentFloatValue(session, channel, log, fragment, &number);
                    // %f always gives six decimals, so 2.5 is written as "2.500000".
                    value = FormatText(L"%f", static_cast<double>(number));
                    break;
                }
                case DSP_TYPE_DUMP:
                    read = m.DVXAPIVCGetFragmentDumpValue(session, channel, log, fragment, &value);
                    break;
                case DSP_TYPE_STRING:
                    read = m.DVXAPIVCGetFragmentStringValue(session, channel, log, fragment, &value);
                    break;
                default:
                    // An unknown type is traced but does not stop the loop; only this fragment is
                    // left out.
                    fail(ResText(293, name));
                    usable = false;
            }
            if (usable && !read) {
                fail(ResText(290, name));
                usable = false;
            }
            // The unit is read even for an unusable fragment, and a failed read skips the fragment
            // whatever its value.
            if (!m.DVXAPIVCGetFragmentUnit(session, channel, log, fragment, &unit)) {
                fail(ResText(311, name));
                continue;
            }
            if (!usable) continue;
            // A new record is set up by CreateXMLFragment before its name is set, and the name is
            // stripped of non-ASCII characters before it is added.
            if (record == nullptr) {
                record = new XMLFragment;
                CreateXMLFragment(session, record, channel, log);
                record->m_sName = name;
                ReplaceNonAsciiInString(record->m_sName);
                element->m_Fragments.Add(record);
            }
            SetTag(record->m_FragVal, Plain(value));
            std::uint32_t description = 0;
            CString qualifier;
            // A failure from here on ends the whole method with 0, although the record is already
            // in the element and its value tag already set.
            if (!m.DVXAPIVCGetDIVarcodeFragHandle(session, channel, log, fragment, &description)) return fail(ResText(296));
            if (!m.DVXAPIDIGetVarCodeFragQualifier(session, channel, log, description, &qualifier)) return fail(ResText(297));
            // nameOption chooses the name tag: the fragment's cleaned name when set, the
            // description's qualifier otherwise.
            SetTag(record->m_FragName, Plain(nameOption ? record->m_sName : qualifier));
            // Only a choice fragment whose meaning was found gets a meaning tag; the unit is
            // written without the Plain replacement.
            if (!meaning.IsEmpty()) SetTag(record->m_FragMeaning, Plain(meaning));
            if (!unit.IsEmpty()) SetTag(record->m_FragUnit, unit);
        }
        // 1 even when fragments were skipped for an unknown type or a failed read.
        return 1;
    });
}

int CVarcoding::RemoveNotAllowedFragments(CSgCom25* session, int channel, CStdioFile* log, CString variant,
                                          XMLData* tree) {
    static const wchar_t* const kFragment = L"XCP_CCP_Enable";
    // Only these three variants are treated; any other returns 1 with the tree untouched and
    // nothing logged.
    if (variant != L"ACM02T" && variant != L"ACM21T" && variant != L"ACM301T") return 1;
    for (void* d : tree->m_Domains.m_Domains) {
        auto& fragments = static_cast<XMLVarcodeDomain*>(d)->m_Fragments;
        for (int i = 0; i < fragments.GetSize(); ++i) {
            auto* fragment = static_cast<XMLFragment*>(fragments[i]);
            // Only the first fragment of this name in the tree is removed; the method returns
            // right after, so the index shift from RemoveAt never affects the loop.
            if (fragment->m_sName != kFragment) continue;
            // The record is taken apart with DestroyXMLFragment before it is deleted, and is then
            // removed from the array so the array keeps no deleted pointer.
            DestroyXMLFragment(session, fragment, channel, log);
            delete fragment;
            fragments.RemoveAt(i);
            Log(session, log, L"RemoveNotAllowedFragments", ResText(316, kFragment));
            return 1;
        }
    }
    // Reached when none of the domains holds the fragment; that is logged, and the result is still
    // 1.
    Log(session, log, L"RemoveNotAllowedFragments", ResText(317, kFragment));
    return 1;
}
