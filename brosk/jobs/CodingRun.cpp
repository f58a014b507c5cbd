// The variant-coding run of the library: the coding file loaded, the vehicle's part
// numbers taken over, the coding model read, the domains coded and the part numbers
// checked, with repeats after the errors a caller tolerates; the upload that reads the
// coding back; and the reading and setting of one fragment by name.
#include "brosk/jobs/Varcoding.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// What a failed attempt appended to the caller's records is taken back before the next
// one, so that a repeated coding counts each domain once.
class RecordMarks {
public:
    // Takes the counts of CRC domains, the CRC length and the XML domain count at construction; a
    // null record counts 0 and is never touched.
    RecordMarks(CSgCom25* session, ConfigCRC8Data* crc, XMLData* tree, int channel, CStdioFile* log)
        : m_session(session), m_crc(crc), m_tree(tree), m_channel(channel), m_log(log),
          m_crcDomains(crc ? crc->m_Domains.GetSize() : 0), m_crcLength(crc ? crc->m_nLength : 0),
          m_xmlDomains(tree ? tree->m_Domains.m_Domains.GetSize() : 0) {}

    void TakeBack() {
        if (m_crc) {
            // Deletes each CRC domain added since the marks, then cuts the array back and restores
            // the length.
            for (int i = m_crcDomains; i < m_crc->m_Domains.GetSize(); ++i) {
                delete static_cast<ConfigCRC8DomainData*>(m_crc->m_Domains[i]);
            }
            m_crc->m_Domains.SetSize(m_crcDomains);
            m_crc->m_nLength = m_crcLength;
        }
        if (m_tree) {
            CPtrArray& domains = m_tree->m_Domains.m_Domains;
            // XML domains past the mark are torn down by DestroyXMLVarcodeDomain before deletion;
            // e.g. 4 marked and 7 now, entries 4 to 6 go.
            for (int i = m_xmlDomains; i < domains.GetSize(); ++i) {
                auto* domain = static_cast<XMLVarcodeDomain*>(domains[i]);
                Coding().DestroyXMLVarcodeDomain(m_session, domain, m_channel, m_log);
                delete domain;
            }
            domains.SetSize(m_xmlDomains);
        }
    }

private:
    CSgCom25* m_session;
    ConfigCRC8Data* m_crc;
    XMLData* m_tree;
    int m_channel;
    CStdioFile* m_log;
    int m_crcDomains;
    int m_crcLength;
    int m_xmlDomains;
};

// When an exception (the runtime's fatal error) leaves a run or an upload, it leaves nothing
// of it behind either, as its failures do: both lists emptied, the varcoding left and the
// coding file removed, so that the next run in the process starts clean. A second exception
// on the way does not take the place of the one passed on.
void ClearAfterException(CSgCom25& manager, CSgCom25* session, int channel, CStdioFile* log, const CString& ccfFile,
                         bool ccfLoaded) {
    Coding().ClearPartNumberList();
    Coding().ClearCodingModel();
    const auto quietly = [](auto&& step) {
        try {
            step();
        } catch (...) {
        }
    };
    if (session->VarcodingHandleAt(channel) != 0) quietly([&] { manager.DVXAPIVCExit(session, channel, log); });
    // The file is removed only while loaded is true; the callers clear it before each of their own
    // RemoveCCFFile calls, so the file is never removed twice.
    if (ccfLoaded) quietly([&] { manager.RemoveCCFFile(session, ccfFile, log); });
}

}  // namespace

// Loads the coding file, then each attempt builds the part-number list, opens the varcoding
// (Init), reads the model, closes it (Exit) and codes. Attempts come from repeat->m_nAttempts, or
// 1 without a repeat rule; with 0 or fewer no attempt runs and the result is 0. Returns 1 only
// when an attempt succeeded and the file was removed afterwards.
int CSgCom25::DoVarcoding(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* partNumbers, CString ccfFile,
                          CString unusedText, CPtrArray* before, CPtrArray* after, CString variant, int unused1,
                          int unused2, int perDomain, RepeatRecord* repeat, ConfigCRC8Data* crc, ConfigZKBData* key,
                          XMLData* tree, int nameOption, CPtrArray* onlyDomains, CPtrArray* leftOutDomains) {
    CVarcoding& coding = Coding();
    const auto line = [&](const CString& text) { session->TraceLog(1, m_sClassName, L"DoVarcoding()", text, log); };
    const int attempts = repeat ? repeat->m_nAttempts : 1;
    // Nothing is loaded yet, so nothing needs undoing.
    if (!AddCCFFile(session, ccfFile, log)) {
        line(ResText(187, ccfFile));
        return 0;
    }
    GetCCFFileInformation(session, log, ccfFile);
    bool loaded = true;
    const auto removeCcf = [&] {
        // loaded is cleared before the remove, so the exception path does not remove the file
        // again, even when the remove throws.
        loaded = false;
        return RemoveCCFFile(session, ccfFile, log);
    };
    try {
        // Marks are taken once, before the first attempt, so each repeat cuts the records back to
        // their state at the start of the run.
        RecordMarks marks(session, crc, tree, channel, log);
        bool succeeded = false;
        for (int attempt = 0; attempt < attempts && !succeeded; ++attempt) {
            if (repeat) {
                // The coding sees m_nRepeated 0 on the first attempt and 1 on each later one.
                repeat->m_nRepeated = attempt == 0 ? 0 : 1;
                if (attempt > 0) {
                    line(ResText(204));
                    marks.TakeBack();
                }
            }
            // Rebuilt every attempt, because every failed attempt empties the list before the next
            // one.
            coding.BuildPartNumberList(session, partNumbers, log);
            bool failed = true;
            if (!DVXAPIVCInit(session, channel, log)) {
                line(ResText(188));
            } else if (!coding.GetVarcodInformation(session, channel, log, repeat)) {
                line(ResText(190));
                // Init succeeded, so Exit is still owed here; after a failed Exit it is not called
                // again.
                DVXAPIVCExit(session, channel, log);
            } else if (!DVXAPIVCExit(session, channel, log)) {
                line(ResText(191));
            } else if (!coding.DoCoding(session, channel, log, before, after, variant, unused1, unused2, unusedText,
                                        perDomain, repeat, crc, key, tree, nameOption, onlyDomains, leftOutDomains)) {
                line(ResText(186));
            } else {
                failed = false;
            }
            if (!failed) {
                // With a repeat rule only its domain was coded: the other part numbers stay unused.
                if (!repeat && !coding.CheckPartNumberListAfterPara(session, log)) {
                    // Without a repeat rule, left-over part numbers fail the run at once: no
                    // further attempt and no CheckForRepeat.
                    line(ResText(193));
                    coding.ClearPartNumberList();
                    removeCcf();
                    coding.ClearCodingModel();
                    return 0;
                }
                coding.ClearPartNumberList();
                succeeded = true;
                break;
            }
            // A failed attempt drops the model and the list; a 0 from CheckForRepeat ends the run
            // with 0 after removing the file.
            coding.ClearCodingModel();
            coding.ClearPartNumberList();
            if (!CheckForRepeat(session, 0, repeat)) {
                removeCcf();
                return 0;
            }
        }
        // Reached by break on success, or after the last attempt failed; then succeeded is false
        // and the result 0 even if the removal works.
        const int removed = removeCcf();
        coding.ClearCodingModel();
        return removed && succeeded ? 1 : 0;
    } catch (...) {
        // Any exception from the attempts gets the shared clean-up and is rethrown unchanged.
        ClearAfterException(*this, session, channel, log, ccfFile, loaded);
        throw;
    }
}

// Runs the steps of one coding attempt (load the file, Init, read the model, Exit), then DoUpload
// in place of DoCoding, with no repeats and no part-number check. Returns the result of removing
// the file, so an upload whose removal fails reports 0.
int CSgCom25::DoVarcodingUpload(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* partNumbers,
                                CString ccfFile, CString unusedText, CPtrArray* before, CPtrArray* after,
                                CString variant, int unused1, int unused2, int perDomain) {
    CVarcoding& coding = Coding();
    const auto line = [&](const CString& text) { session->TraceLog(1, m_sClassName, L"DoVarcodingUpload()", text, log); };
    bool loaded = false;
    // Shared failure exit: logs, empties the list, calls Exit only when asked, removes the file
    // and drops the model; always 0. exit is true only after a failed model read, the one step
    // between a successful Init and Exit.
    const auto fail = [&](const CString& text, bool exit) {
        line(text);
        coding.ClearPartNumberList();
        if (exit) DVXAPIVCExit(session, channel, log);
        loaded = false;
        RemoveCCFFile(session, ccfFile, log);
        coding.ClearCodingModel();
        return 0;
    };
    if (!AddCCFFile(session, ccfFile, log)) {
        line(ResText(187, ccfFile));
        return 0;
    }
    GetCCFFileInformation(session, log, ccfFile);
    loaded = true;
    try {
        // Unlike in DoVarcoding the list is built after Init, so an Init failure only has the file
        // to remove.
        if (!DVXAPIVCInit(session, channel, log)) {
            line(ResText(188));
            loaded = false;
            RemoveCCFFile(session, ccfFile, log);
            return 0;
        }
        coding.BuildPartNumberList(session, partNumbers, log);
        if (!coding.GetVarcodInformation(session, channel, log, nullptr)) return fail(ResText(190), true);
        if (!DVXAPIVCExit(session, channel, log)) return fail(ResText(191), false);
        if (!coding.DoUpload(session, channel, log, before, after, variant, unused1, unused2, unusedText, perDomain)) {
            return fail(ResText(186), false);
        }
        coding.ClearPartNumberList();
        loaded = false;
        const int removed = RemoveCCFFile(session, ccfFile, log);
        coding.ClearCodingModel();
        return removed;
    } catch (...) {
        ClearAfterException(*this, session, channel, log, ccfFile, loaded);
        throw;
    }
}

// Reads the coding model of the channel's open varcoding into m_Domains: each fragment with
// positions, access levels and meanings, filed under its domain, then each domain's default
// strings. Meanings and default strings are marked against the part-number list, and a domain is
// marked when any of them is. Returns 0 without a log line when the channel has no varcoding
// handle, and 0 with a message at the first failing runtime call; what was read until then stays
// in m_Domains for ClearCodingModel.
int CVarcoding::GetVarcodInformation(CSgCom25* session, int channel, CStdioFile* log, RepeatRecord* repeat) {
    static const wchar_t* const kMethod = L"GetVarcodInformation()";
    CSgCom25& m = *session;
    if (session->VarcodingHandleAt(channel) == 0) return 0;
    const auto fail = [&](const CString& text) {
        Log(session, log, kMethod, text);
        return 0;
    };
    // With a repeat rule only the domain it names may select anything; without one every domain
    // may.
    const auto allowed = [&](const CodingDomain* domain) { return !repeat || domain->m_sName == repeat->m_sDomain ? 1 : 0; };
    Log(session, log, kMethod, L"");
    Log(session, log, kMethod, ResText(49));
    int count = 0;
    if (!m.DVXAPIVCGetNumberOfFragments(session, channel, log, &count)) return fail(ResText(80));
    for (unsigned index = 0; index < static_cast<unsigned>(count); ++index) {
        // Held by unique_ptr until filed, so a failure before that frees it.
        auto fragment = std::make_unique<CodingFragment>();
        std::uint32_t handle = 0;
        CString domainName;
        if (!m.DVXAPIVCGetFragmentHandleByIndex(session, channel, log, static_cast<int>(index), &handle)) return fail(ResText(81));
        if (!m.DVXAPIVCGetFragmentName(session, channel, log, handle, &fragment->m_sName)) return fail(ResText(82));
        if (!m.DVXAPIVCGetByteAndBitPosByFragmentHandle(session, channel, log, handle, &fragment->m_nBytePosition,
                                                        &fragment->m_nBitPosition, &fragment->m_nThirdPosition)) {
            return fail(ResText(83));
        }
        // Whatever this call returns, m_bAccessValid is set to 0 next, so the log prints "nv" for
        // both levels.
        m.DVXAPIVCGetFragmentAccessLevel(session, channel, log, handle, &fragment->m_nFirstAccessLevel,
                                         &fragment->m_nSecondAccessLevel);
        fragment->m_bAccessValid = 0;
        if (!m.DVXAPIVCGetDomainNameOfFragment(session, channel, log, handle, &domainName)) return fail(ResText(85));
        CodingDomain* domain = FindOrAddDomain(domainName);
        // Filed before its meanings are read, so a failing meaning leaves the fragment in the
        // model, for ClearCodingModel to free.
        CodingFragment* filed = fragment.release();
        domain->m_Fragments.Add(filed);
        int meanings = 0;
        if (!m.DVXAPIVCGetFragmentNumberOfMeanings(session, channel, log, handle, &meanings)) return fail(ResText(86));
        for (unsigned k = 0; k < static_cast<unsigned>(meanings); ++k) {
            auto meaning = std::make_unique<CodingMeaning>();
            std::int16_t partFlag = 0, versionFlag = 0;
            std::int32_t version = 0;
            if (!m.DVXAPIVCGetFragmentMeaningInformationByIndex(session, channel, log, static_cast<int>(k), handle,
                                                                &meaning->m_sFragmentText, &partFlag,
                                                                &meaning->m_sPartNumber, &versionFlag, &version,
                                                                &meaning->m_sText3, &meaning->m_sName)) {
                return fail(ResText(87));
            }
            // The runtime's 16-bit flags and 32-bit version are copied into the meaning only after
            // the call succeeds.
            meaning->m_nPartNumberFlag = partFlag;
            meaning->m_nVersionFlag = versionFlag;
            meaning->m_nPartVersion = version;
            if (!m.DVXAPIVCGetFragmentMeaningAccessLevelByIndex(session, channel, log, static_cast<int>(k), handle,
                                                                &meaning->m_nAccessLevel)) {
                return fail(ResText(88));
            }
            filed->m_Meanings.Add(meaning.release());
        }
        // Selected right after the fragment's meanings are read; the domain mark is only ever set
        // here, never cleared.
        if (SelectMeanings(filed, allowed(domain))) domain->m_bSelected = 1;
    }
    // Default strings are read after all fragments, and domains are created only by
    // FindOrAddDomain above, so only domains owning a fragment are asked.
    for (void* entry : m_Domains) {
        auto* domain = static_cast<CodingDomain*>(entry);
        int strings = 0;
        if (!m.DVXAPIVCGetNumberOfDefaultStrings(session, channel, log, domain->m_sName, &strings)) {
            return fail(ResText(89, domain->m_sName));
        }
        for (unsigned k = 0; k < static_cast<unsigned>(strings); ++k) {
            auto defaultString = std::make_unique<CodingDefaultString>();
            std::int16_t partFlag = 0, versionFlag = 0;
            std::int32_t version = 0, size = 0;
            if (!m.DVXAPIVCGetDefaultStringInformationByIndex(session, channel, log, domain->m_sName, static_cast<int>(k),
                                                              &defaultString->m_sName, &partFlag,
                                                              &defaultString->m_sPartNumber, &versionFlag, &version,
                                                              &defaultString->m_sText3, &defaultString->m_pBlock, &size)) {
                return fail(ResText(90, domain->m_sName));
            }
            defaultString->m_nPartNumberFlag = partFlag;
            defaultString->m_nVersionFlag = versionFlag;
            defaultString->m_nPartVersion = version;
            defaultString->m_nBlockSize = size;
            if (!m.DVXAPIVCGetDefaultStringAccessLevelByIndex(session, channel, log, static_cast<int>(k), domain->m_sName,
                                                              &defaultString->m_nAccessLevel)) {
                return fail(ResText(91, domain->m_sName));
            }
            domain->m_DefaultStrings.Add(defaultString.release());
        }
        if (SelectDefaultStrings(domain, allowed(domain))) domain->m_bSelected = 1;
    }
    // Both listings run once the whole model is read and write nothing at debug level 1.
    LogPartNumberList(session, log);
    LogVarcodingInfo(session, log);
    return 1;
}

// ---- One fragment by name ------------------------------------------------------------------------

int CSgCom25::GetVarcodeFragmentValue(CSgCom25* session, CString fragmentName, int channel, CStdioFile* log,
                                      DiagData* value) {
    // Init, then the named fragment is read only if its type is DSP_TYPE_STRING, then Exit; each
    // failure after Init exits before returning 0, and 1 means the value was read and Exit
    // succeeded.
    const auto line = [&](const CString& text) {
        session->TraceLog(1, L"CSgCom25", L"GetVarcodeFragmentValue()", text, log);
    };
    const auto leave = [&](const CString& text) {
        line(text);
        DVXAPIVCExit(session, channel, log);
        return 0;
    };
    if (!DVXAPIVCInit(session, channel, log)) {
        line(ResText(188));
        return 0;
    }
    std::uint32_t fragment = 0;
    int type = 0;
    if (!DVXAPIVCGetFragmentHandle(session, channel, log, &fragment, fragmentName)) return leave(ResText(209, fragmentName));
    if (!DVXAPIVCGetFragmentParamType(session, channel, log, fragment, &type)) return leave(ResText(210, fragmentName));
    // Choice fragments are refused here, unlike in SetVarcodeFragmentValue.
    if (type != DSP_TYPE_STRING) return leave(ResText(213, fragmentName));
    line(ResText(208, fragmentName, L"DSP_TYPE_STRING"));
    if (!DVXAPIVCReadFragmentStringValue(session, channel, log, fragment, DSP_TYPE_STRING, value)) {
        return leave(ResText(211, fragmentName));
    }
    if (!DVXAPIVCExit(session, channel, log)) {
        line(ResText(191));
        return 0;
    }
    return 1;
}

// Writes one fragment by name and codes it: Init, EnableReadCodingStringFromECU with 0, find the
// fragment, set it as string or choice, DVXAPIVCDoCoding, then Exit. Returns 1 only when every
// step, Exit included, succeeds.
int CSgCom25::SetVarcodeFragmentValue(CSgCom25* session, CString fragmentName, int channel, CStdioFile* log,
                                      DiagData* value) {
    const auto line = [&](const CString& text) {
        session->TraceLog(1, L"CSgCom25", L"SetVarcodeFragmentValue()", text, log);
    };
    // open says whether Exit is still owed, for the exception path; it is cleared before each Exit
    // call, so Exit is never made twice.
    bool open = false;
    const auto leave = [&](const CString& text) {
        line(text);
        open = false;
        DVXAPIVCExit(session, channel, log);
        return 0;
    };
    try {
        if (!DVXAPIVCInit(session, channel, log)) {
            line(ResText(188));
            return 0;
        }
        open = true;
        if (!DVXAPIVCEnableReadCodingStringFromECU(session, channel, log, 0)) return leave(ResText(205));
        std::uint32_t fragment = 0;
        int type = 0;
        if (!DVXAPIVCGetFragmentHandle(session, channel, log, &fragment, fragmentName)) return leave(ResText(209, fragmentName));
        if (!DVXAPIVCGetFragmentParamType(session, channel, log, fragment, &type)) return leave(ResText(210, fragmentName));
        int set = 0;
        if (type == DSP_TYPE_STRING) {
            line(ResText(208, fragmentName, L"DSP_TYPE_STRING"));
            set = DVXAPIVCSetFragmentStringValue(session, channel, log, fragment, value);
        } else if (type == DSP_TYPE_CHOICE) {
            line(ResText(208, fragmentName, L"DSP_TYPE_CHOICE"));
            set = DVXAPIVCSetFragmentChoiceValue(session, channel, log, fragment, value);
        } else {
            return leave(ResText(213, fragmentName));
        }
        if (!set) return leave(ResText(216, fragmentName));
        line(ResText(53));
        if (!DVXAPIVCDoCoding(session, channel, log)) return leave(ResText(218, fragmentName));
        open = false;
        if (!DVXAPIVCExit(session, channel, log)) {
            line(ResText(191));
            return 0;
        }
        return 1;
    } catch (...) {
        // Exit is tried only while still owed; a throw from it is logged and dropped, so the first
        // exception is the one rethrown.
        if (open) {
            try {
                DVXAPIVCExit(session, channel, log);
            } catch (...) {
                line(ResText(263, L"CSgCom25::SetVarcodeFragmentValue()"));
            }
        }
        line(ResText(263, L"CSgCom25::SetVarcodeFragmentValue()"));
        throw;
    }
}
