// The steps of the parametrization run, in their order. Each shows and logs its own failure
// message and returns its return code; the run's failure tail does the rest.
#include <filesystem>
#include <system_error>

#include "common/ConfigZKBData.h"
#include "common/DiagserviceParam.h"
#include "common/DiagserviceStruct.h"
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "brosk/jobs/Brosk.h"
#include "brosk/jobs/DiagData.h"
#include "kestrin/emission/EngineIdentData.h"
#include "kestrin/parametrization/ParametrizationRun.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/StatusGlobals.h"
#include "win32/Clock.h"
#include "win32/FileName.h"
#include "win32/Stop.h"

namespace {

// The empty text, which every step returns to let the run go on; any other text is a failure code.
const CString kGoOn;

// Matches the whole name, ignoring case: "cpc0" matches "CPC0", while "CPC01" does not.
bool NamedAnyCase(const CString& name, const wchar_t* wanted) { return name.CompareNoCase(wanted) == 0; }
// Compares only the first wcslen(prefix) characters. A name shorter than the prefix is compared
// whole and so fails: "ins7" begins with "INS", but "IN" does not.
bool BeginsAnyCase(const CString& name, const wchar_t* prefix) {
    return name.Left(static_cast<int>(wcslen(prefix))).CompareNoCase(prefix) == 0;
}

// A frame line of the log.
CString Frame(int width) {
    // Builds a line of `width` tildes. A width of 0 gives the empty line; the steps use 126 and
    // 58.
    CString line;
    for (int i = 0; i < width; ++i) line += L'~';
    return line;
}

// The catalogue row or thesaurus text in the form "%s." of step 2 and 3.
CString WithFullStop(const CString& text) { return text + L"."; }

}  // namespace

// Makes a service with the given name. It gets one parameter only when `type` is 0 or more, so the
// default of -1 makes a service without parameters. The caller adds the new service to one of the
// run's lists.
DiagserviceStruct* ParametrizationRun::Service(const CString& name, int type, const CString& value) {
    auto* service = new DiagserviceStruct;
    service->m_strName = name;
    if (type >= 0) {
        auto* parameter = new DiagserviceParam;
        parameter->m_nType = type;
        parameter->m_strValue = value;
        service->m_Params.Add(parameter);
    }
    return service;
}

// Fills a new service from the text. If that fails, the engine frees the service and the group is
// left as it was; if it succeeds, the group holds the service.
bool ParametrizationRun::Parse(const CString& text, JobGroup* group) {
    auto* service = new DiagserviceStruct;
    if (!m_engine.FillDiagserviceStruct(text, service)) {
        m_engine.FreeDiagserviceStruct(service);
        return false;
    }
    group->Add(service);
    return true;
}

// Clears the identification block, the UDS data and the engine identification before any later
// step reads them. The block gets a new time stamp.
CString ParametrizationRun::Start() {
    Show(EngineMethod::Text(L"@11006", EngineMethod::Text(L"'%1%'", m_app.m_sEcuName)));
    m_app.m_IdBlock.ClearStrings();
    m_app.m_IdBlock.Reset();
    m_engine.m_UDSIdentData.Clear();
    m_app.m_IdBlock.SetTimeStamp();
    m_engine.ClearEngineIdentData(&m_app.m_EngineIdent);
    // Any one of the three emission flags makes this a run with an emission record. Steps 4, 9,
    // 15, 21 and 28 act only when it is set.
    m_emission = m_app.m_bEpa10 || m_app.m_bEuroVi || m_app.m_bEuroMot4;
    m_partText = m_app.PartNumberText();
    return kGoOn;
}

// INS, CPC0 and the CPC variants take the command line's texts whole as service names.
CString ParametrizationRun::FixedServiceLists(bool withInitChoice, const wchar_t* accessKey) {
    // With `withInitChoice` the init service gets a choice parameter. INS and CPC0 pass true, the
    // CPC variants pass false.
    m_before.Add(withInitChoice ? Service(m_app.m_sInitJob, DSP_TYPE_CHOICE, L"ECU variant coding mode")
                                : Service(m_app.m_sInitJob));
    // The access value is read under the key the caller gives, and becomes the unlock service's
    // word parameter. If the read fails, the code is returned and m_before holds only the init
    // service.
    if (accessKey) {
        CString accessValue;
        if (!m_engine.ReadAccessValue(m_method, accessKey, &accessValue)) return L"020000011";
        m_before.Add(Service(m_app.m_sPreService, DSP_TYPE_UWORD, accessValue));
    } else {
        m_before.Add(Service(m_app.m_sPreService));
    }
    return kGoOn;
}

CString ParametrizationRun::ParsedServiceLists() {
    // Every refusal shows and logs its catalogue row with a full stop and fails with the same
    // code; only the row tells the cases apart.
    auto refused = [this](int row) {
        ShowAndWrite(WithFullStop(EngineMethod::Message(row)));
        return CString(L"020000011");
    };
    // In the key-record mode the init and unlock services are not parsed at all; the post service
    // is parsed in either mode.
    if (!m_app.m_bZkb) {
        // An empty init job adds nothing. A text that does not parse ends the step with row 1275.
        if (!m_app.m_sInitJob.IsEmpty() && !Parse(m_app.m_sInitJob, &m_before)) return refused(1275);
        const CString& unlock = m_app.m_sPreService;
        // "NONE" stands for no unlock service.
        if (unlock != L"NONE") {
            const int colon = unlock.Find(L':');
            // Only ACM21T and ACM301T, and only when the text holds a colon, split it into two
            // services, both added to m_before. With "A:B" the colon is at 1, so Left(1) gives "A"
            // and Mid(2) gives "B".
            const bool twoParts = (NamedAnyCase(m_app.m_sEcuName, KnownEcu(L"ACM21T").Name()) ||
                                   NamedAnyCase(m_app.m_sEcuName, KnownEcu(L"ACM301T").Name())) && colon >= 0;
            // The && stops at the first failure: if "A" is already in m_before and "B" fails, the
            // step still returns the refusal.
            const bool parsed = twoParts ? Parse(unlock.Left(colon), &m_before) && Parse(unlock.Mid(colon + 1), &m_before)
                                         : Parse(unlock, &m_before);
            if (!parsed) return refused(1281);
        }
    }
    if (m_app.m_sPostService != L"NONE" && !Parse(m_app.m_sPostService, &m_after)) return refused(1282);
    return kGoOn;
}

// The checks run in this order: an INS prefix, then exactly CPC0, then the three CPC variants, and
// any other name gets the parsed lists. m_initType is reset to 1 on every call, and only INS sets
// it to 2.
CString ParametrizationRun::ServiceLists() {
    const CString& name = m_app.m_sEcuName;
    m_initType = 1;
    if (BeginsAnyCase(name, L"INS")) {
        m_initType = 2;
        // With no access key FixedServiceLists cannot fail, and INS adds its session service to
        // m_after in any case.
        const CString result = FixedServiceLists(true, nullptr);
        m_after.Add(Service(L"FN_startDiagnosticSession", DSP_TYPE_CHOICE, L"default mode - standard diagnostic mode"));
        return result;
    }
    if (NamedAnyCase(name, L"CPC0")) {
        // If reading the access value fails, CPC0 returns before its post service is added.
        const CString result = FixedServiceLists(true, L"CPC0");
        if (!result.IsEmpty()) return result;
        m_after.Add(Service(m_app.m_sPostService));
        return kGoOn;
    }
    // Each variant uses its own name as the access key and adds nothing to m_after.
    for (const KnownEcu variant : {KnownEcu(L"CPC301T"), KnownEcu(L"CPC302T"), KnownEcu(L"CPC501T")}) {
        if (NamedAnyCase(name, variant.Name())) return FixedServiceLists(false, variant.Name());
    }
    return ParsedServiceLists();
}

// ReadParaListFile returns the number of entries it added, or 0 on any failure. A failure the
// platform kept a cause for is reported in place of the list message.
CString ParametrizationRun::ParameterList() {
    if (m_engine.ReadParaListFile(&m_partNumbers) == 0) {
        if (const CString code = SurroundingsFailure(); !code.IsEmpty()) return code;
        ShowAndWrite(WithFullStop(EngineMethod::Text(L"@5611", CString(L"Morvik"))));
        return L"020000011";
    }
    return kGoOn;
}

// The record's coding file is the CCF, and it is filled from the entries of step 3. Steps 9, 15,
// 21 and 28 use m_pDCFlashStruct without checking it, behind the same flag.
CString ParametrizationRun::EmissionRecord() {
    if (!m_emission) return kGoOn;
    m_engine.m_pDCFlashStruct = new DCFlashStruct;
    m_engine.m_pDCFlashStruct->m_strCodingFile = m_app.m_sCcfFile;
    m_engine.FillDCFlashSgStructs(&m_app.m_LogFile, &m_partNumbers);
    return kGoOn;
}

CString ParametrizationRun::Announce() {
    // Only the file's name: the folders of the path keep their case. A file of the lower-case
    // name that is another file than the one the search chose keeps the chosen name, or the
    // runtime would open that other file.
    CString& file = m_app.m_sCbfFile;
    // ReverseFind gives -1 when there is no '/', so nameStart is 0 and the whole text is lowered.
    // "/data/ABC.CBF" gives nameStart 6 and the lowered path "/data/abc.cbf".
    const int nameStart = file.ReverseFind(L'/') + 1;
    CString name = file.Mid(nameStart);
    name.MakeLower();
    const CString lowered = file.Left(nameStart) + name;
    std::error_code ec;
    // Both as the runtime opens them.
    const std::filesystem::path chosen = win32::ResolveNoCase(win32::NativePath(file.str()));
    const std::filesystem::path other = win32::ResolveNoCase(win32::NativePath(lowered.str()));
    // The lowered name is used when no file of that name exists, or when it resolves to the same
    // file as the chosen one; otherwise the text stays as it was.
    if (!std::filesystem::exists(other, ec) || std::filesystem::equivalent(chosen, other, ec)) file = lowered;
    // The three service texts go to the log as the command line gave them, before any is sent.
    ShowAndWrite(EngineMethod::Text(L"@84870", m_app.m_sEcuName));
    Write(m_app.m_sPreService);
    Write(m_app.m_sPostService);
    Write(m_app.m_sInitJob);
    return kGoOn;
}

CString ParametrizationRun::RuntimeStart() {
    if (!BroskInitDorvex(m_session, &m_app.m_LogFile, m_app.m_nFirmware)) {
        ShowAndWrite(EngineMethod::Text(L"@66193", CString(L"DORVEX")));
        return L"030000014";
    }
    return kGoOn;
}

// A cause the platform kept is reported before the internal error text.
CString ParametrizationRun::DescriptionFile() {
    if (!BroskAddCBFFile(m_session, m_app.m_sCbfFile, &m_app.m_LogFile)) {
        if (const CString code = SurroundingsFailure(); !code.IsEmpty()) return code;
        ShowAndWrite(L"Interner Fehler: CBF-Datei konnte nicht eingebunden werden.");
        return L"020000012";
    }
    Write(m_app.m_sCbfFile);
    Write(m_app.m_sCcfFile);
    return kGoOn;
}

CString ParametrizationRun::Channel() {
    // A failed open has destroyed the parameter array already.
    if (!m_engine.OpenSgChannel(&m_engine.m_ComParameterArray, &m_initType, 1)) {
        ShowAndWrite(EngineMethod::Text(L"@64372", EngineMethod::Text(L"'%1%' (%2%)", m_app.m_sEcuName,
                                                                         m_app.m_asSubstitution[1])));
        return L"020000017";
    }
    return kGoOn;
}

// The description file is recorded first. If the variant query itself fails, the step goes on with
// no entry added.
CString ParametrizationRun::DescriptionPartNumber() {
    if (!m_emission) return kGoOn;
    m_engine.m_pDCFlashStruct->m_strDescriptionFile = m_app.m_sCbfFile;
    int found = 0;
    CString partNumber;
    CString zgs;
    if (!BroskDVXAPICMGetVariantPartNumber(m_session, &m_app.m_LogFile, 1, &found, &partNumber, &zgs)) return kGoOn;
    auto* entry = new PartNumberEntry;
    if (found) {
        entry->m_strPartNumber = partNumber;
        entry->m_strZGS = zgs;
    } else {
        // The placeholders have the 11 and 3 characters of a part number and a ZGS.
        entry->m_strPartNumber = L"???????????";
        entry->m_strZGS = L"???";
        Write(L">>>> CBF-Sachnummer konnte nicht aus dem CBF ausgelesen werden ! (Versuchsstand?)");
    }
    entry->m_strText8 = L"PRO";
    // The chained assignment puts the CBF part-number property into both Text10 and the
    // classification.
    entry->m_strText10 = entry->m_strClassification = m_app.m_Properties.GetValue(L"DCFlash", L"CBFPartNumber");
    entry->m_strEntryECUName = m_app.m_sEcuName;
    // The entry is handed to the record; the call's result is not checked and the run goes on.
    m_engine.AddPartNumberToDCFlashStruct_New(&m_app.m_LogFile, m_engine.m_pDCFlashStruct, entry);
    return kGoOn;
}

// The result is not checked, so this step always goes on.
CString ParametrizationRun::RuntimeInformation() {
    m_engine.GetDORVEXInfo(m_session, 1, &m_app.m_LogFile);
    return kGoOn;
}

// Only MPC01T and MPC02T write the FIN this early. If that fails, the parameter array of the
// channel is destroyed before the code is returned.
CString ParametrizationRun::EarlyFin() {
    if (!IsEcu(m_app.m_sEcuName, L"MPC01T") && !IsEcu(m_app.m_sEcuName, L"MPC02T")) return kGoOn;
    if (!m_engine.WriteFIN(m_session, 1)) {
        m_engine.DestroyComParameterArray(&m_engine.m_ComParameterArray, 1);
        return L"020000015";
    }
    return kGoOn;
}

CString ParametrizationRun::Identification() {
    Show(EngineMethod::Text(L"@22440"));
    // The id block is read under the global status dialog, not under m_statusWindow.
    if (!m_engine.ReadIdBlock(g_hStatusDialog)) {
        ShowAndWrite(EngineMethod::Text(L"@64530"));
        return L"020000020";
    }
    return kGoOn;
}

// Only CTP01T. A failure to set the net type writes row 34717 but does not fail the run.
CString ParametrizationRun::TelematicsUnit() {
    if (!IsEcu(m_app.m_sEcuName, L"CTP01T")) return kGoOn;
    m_engine.CTP_ReadRealTimeData(1);
    m_engine.CTP_ReadFBSWVersion(1);
    m_method.WriteRow(34716);
    if (!m_engine.SetVehicle_Net_Type_CTP(m_session, 1, static_cast<WORD>(m_app.m_nPin), m_initType, &m_partNumbers,
                                          &m_before, &m_after)) {
        m_method.WriteRow(34717);
    }
    return kGoOn;
}

// Only MCM21T in an EPA10 run. The engine number must be both valid and non-empty, and the failure
// code ends with the row it writes.
CString ParametrizationRun::EngineNumber() {
    if (!IsEcu(m_app.m_sEcuName, L"MCM21T") || !m_app.m_bEpa10) return kGoOn;
    const EngineIdentEntry& number = m_app.m_EngineIdent[ENGINE_IDENT_MIN];
    if (!number.m_bValid || number.m_strValue.IsEmpty()) {
        m_method.WriteRow(34697);
        return L"020034697";
    }
    return kGoOn;
}

// The hardware entry is taken from the UDS block whatever the protocol is.
CString ParametrizationRun::HardwarePartNumberEntry() {
    if (!m_emission) return kGoOn;
    const PartNumberEntry& hardware = m_app.m_IdBlock.m_UDSIdBlock.m_HWPartNumber;
    auto* entry = new PartNumberEntry;
    entry->m_strPartNumber = hardware.m_strPartNumber;
    entry->m_strZGS = hardware.m_strZGS;
    entry->m_strText8 = L"PRO";
    entry->m_strClassification = m_app.m_Properties.GetValue(L"DCFlash", L"HardwarePartNumber");
    entry->m_strEntryECUName = m_app.m_sEcuName;
    m_engine.AddPartNumberToDCFlashStruct_New(&m_app.m_LogFile, m_engine.m_pDCFlashStruct, entry);
    m_method.WriteRow(1313, EngineMethod::Text(L"%1% ZGS %2%", hardware.m_strPartNumber, hardware.m_strZGS));
    return kGoOn;
}

// For UDS, the version and the ECU text come from the UDS block and the application. For any other
// protocol they come from the KWP manufacturing date and diagnostic version.
void ParametrizationRun::TakeIdentificationTexts() {
    const CSGIdBlock& block = m_app.m_IdBlock;
    if (m_engine.m_strProtocol == L"UDS") {
        m_hwPartNumber = block.m_UDSIdBlock.m_HWPartNumber.m_strPartNumber;
        m_hwVersion = block.m_UDSIdBlock.m_strHWVersion;
        m_ecuText = m_app.m_sEcuName;
    } else {
        m_hwPartNumber = block.m_strKWPPartNumber;
        m_hwVersion = block.m_strKWPManufacturingDate;
        m_ecuText = block.m_strKWPDiagVersion;
    }
}

// The hardware number must equal "A" followed by the first substitution, ignoring case:
// substitution "1234567890" expects "A1234567890".
CString ParametrizationRun::HardwareCheck() {
    TakeIdentificationTexts();
    const CString label = EngineMethod::Text(L"@11096");
    Show(EngineMethod::Text(L"%1%: %2%", label, m_hwPartNumber));
    const CString expected = L"A" + m_app.m_asSubstitution[1];
    if (m_hwPartNumber.CompareNoCase(expected) == 0) return kGoOn;

    const CString mismatch =
        EngineMethod::Text(L"%1% -> %2% (%3%) <=> %4% (%5%)", EngineMethod::Text(L"@63482"), m_hwPartNumber,
                           EngineMethod::Text(L"@129098"), expected, EngineMethod::Text(L"@5525"));
    Show(mismatch);
    // A mismatch is always shown and logged between two frames; m_bNoHwCheck decides whether it
    // then ends the run.
    const bool noCheck = m_app.m_bNoHwCheck != 0;
    CString flag;
    flag.Format(L"bNoHWCheck: %d --> %s ", noCheck ? 1 : 0,
                EngineMethod::Text(noCheck ? L"@116458" : L"@017209").GetString());
    Write(Frame(126));
    Write(mismatch);
    Write(flag);
    Write(Frame(126));
    return noCheck ? kGoOn : CString(L"020000020");
}

CString ParametrizationRun::SupplierConfiguration() {
    if (!m_app.m_bReloadSupplierConfig) return kGoOn;
    const CString function = EngineMethod::Message(1347);
    m_method.WriteRow(1346, function, m_app.m_sEcuName);
    if (!m_engine.ReloadOriginalSupplierConfiguration(m_session, 1)) {
        ShowAndWrite(EngineMethod::Message(1348, function, m_app.m_sEcuName));
        return L"020000020";
    }
    return kGoOn;
}

// Shown by step 18 and again at the end of step 20, so the status dialog returns to this text
// after the unlock.
CString ParametrizationRun::HardwareAcceptedText() const {
    return EngineMethod::Text(L"%1%: %2%\r\n%3%", EngineMethod::Text(L"@11096"), m_hwPartNumber,
                              EngineMethod::Text(L"@30697"));
}

CString ParametrizationRun::HardwareAccepted() {
    Show(HardwareAcceptedText());
    Write(EngineMethod::Text(L"%1%: %2% - %3%..", EngineMethod::Text(L"@11096"), m_hwPartNumber,
                             EngineMethod::Text(L"@30697")));
    return kGoOn;
}

// The CRC record stays in the engine until step 27 checks it, and that check destroys it.
CString ParametrizationRun::CrcRecord() {
    if (!m_app.m_bConfigurationCrc) return kGoOn;
    m_engine.m_pConfigCRC8Data = BroskCreateConfigCRC8Data(m_session, 1, &m_app.m_LogFile);
    if (!m_engine.m_pConfigCRC8Data) {
        ShowAndWrite(EngineMethod::Message(1355));
        return L"020000013";
    }
    return kGoOn;
}

// Without the key-record mode nothing is unlocked here; the step only shows the accepted hardware.
CString ParametrizationRun::Unlock() {
    if (m_app.m_bZkb) {
        int unlocked = 0;
        try {
            unlocked = m_engine.UnlockWithZKBKey(m_session);
        } catch (...) {
            // Up to the seed the unlock's own codes say the setup failed, from the key on that
            // the key did; an error that leaves it takes the code of where it happened.
            if (SeedTaken()) m_fatalCode = L"020000045";
            throw;
        }
        // Any result but 1 becomes a nine-digit code padded with zeros: 5 gives "000000005".
        if (unlocked != 1) return FormatText(L"%09d", unlocked);
    }
    Show(HardwareAcceptedText());
    return kGoOn;
}

// False while there is no key record, or while its seed still holds kNoSeedYet.
bool ParametrizationRun::SeedTaken() const {
    const ConfigZKBData* key = m_engine.m_pConfigZKBData;
    return key && key->m_strSeed != kNoSeedYet;
}

// The XML record is hung on the emission record; step 22 passes it to the coding, and step 28
// frees it.
CString ParametrizationRun::XmlRecord() {
    if (!m_emission) return kGoOn;
    m_engine.m_pDCFlashStruct->m_pXMLData = BroskCreateXMLData(m_session, 1, &m_app.m_LogFile);
    if (!m_engine.m_pDCFlashStruct->m_pXMLData) {
        Write(EngineMethod::Text(L"@141727"));
        return L"020000044";
    }
    return kGoOn;
}

// The document flag passed to the coding is 1 only when an XML record exists; without an emission
// record the document is null.
int ParametrizationRun::CodeTheEcu() {
    CString ccf = m_app.m_sCcfFile;
    CString cbf = m_app.m_sCbfFile;
    CString variant = m_app.m_sEcuName;
    XMLData* document = m_engine.m_pDCFlashStruct ? m_engine.m_pDCFlashStruct->m_pXMLData : nullptr;
    return BroskDoVarcoding(m_session, 1, &m_app.m_LogFile, &m_partNumbers, &ccf, &cbf, &m_before, &m_after,
                            &variant, static_cast<WORD>(m_app.m_nPin), m_initType, 0, nullptr,
                            m_engine.m_pConfigCRC8Data, m_engine.m_pConfigZKBData, document, document != nullptr ? 1 : 0,
                            nullptr, nullptr);
}

CString ParametrizationRun::Coding() {
    // ATC01B is coded in two passes by the engine; every other ECU goes through CodeTheEcu. Both
    // give 0 for not coded.
    const int coded = IsEcu(m_app.m_sEcuName, L"ATC01B") ? TwoPassCodingATC() : CodeTheEcu();
    if (!coded) {
        ShowAndWrite(EngineMethod::Text(L"@50311"));
        return L"020000013";
    }
    return kGoOn;
}

// For UDS the FIN is always written, with a 2 s wait after it. Other protocols write it only when
// m_bSetFinWorm is set, waiting 2 s before.
CString ParametrizationRun::Fin() {
    if (m_engine.m_strProtocol == L"UDS") {
        m_method.WriteRow(1346, EngineMethod::Message(1365), m_app.m_sEcuName);
        if (!m_engine.WriteFIN(m_session, 1)) return L"020000015";
        Sleep(2000);
        return kGoOn;
    }
    if (!m_app.m_bSetFinWorm) return kGoOn;
    Sleep(2000);
    ShowAndWrite(EngineMethod::Message(1248));
    if (!m_engine.SetFINWORM(m_session, m_statusWindow)) {
        Show(EngineMethod::Text(L"%1%\r\n%2%", EngineMethod::Message(1241), EngineMethod::Text(L"@50311")));
        Write(EngineMethod::Message(1241));
        return L"020000015";
    }
    return kGoOn;
}

// Without a reset job the step is skipped. Otherwise it waits 2 s first.
CString ParametrizationRun::Reset() {
    if (m_app.m_sResetJob.IsEmpty()) return kGoOn;
    Sleep(2000);
    const CString& name = m_app.m_sEcuName;
    const CString notReset = EngineMethod::Text(L"%1%\r\n%2%", EngineMethod::Text(L"@66249"),
                                                EngineMethod::Text(L"@50311"));
    // SPA names and HRVEBS03 must be unlocked before the reset. A failed unlock returns its own
    // code before the reset is announced.
    if ((BeginsAnyCase(name, L"SPA") || NamedAnyCase(name, KnownEcu(L"HRVEBS03").Name())) && !m_engine.UnlockBeforeReset(m_session)) {
        Show(notReset);
        return L"020000018";
    }
    // Set before the dispatch, so an exception thrown by the reset ends the run with the reset's
    // code.
    m_fatalCode = L"020000034";
    ShowAndWrite(EngineMethod::Text(L"@66364"));
    if (!m_engine.DispatchResetAfterPara(m_session, 1)) {
        Show(notReset);
        return L"020000034";
    }
    return kGoOn;
}

// The pointer is cleared before the record is destroyed, so the engine never holds a destroyed
// record and SeedTaken sees none afterwards.
CString ParametrizationRun::KeyRecordEnd() {
    if (!m_app.m_bZkb) return kGoOn;
    if (ConfigZKBData* key = m_engine.m_pConfigZKBData) {
        m_engine.m_pConfigZKBData = nullptr;
        BroskDestroyConfigZKBData(m_session, key, 1, &m_app.m_LogFile);
    }
    return kGoOn;
}

CString ParametrizationRun::ChannelClose() {
    ShowAndWrite(EngineMethod::Text(L"@69187"));
    if (!BroskCloseCh(m_session, 1, &m_app.m_LogFile)) {
        ShowAndWrite(EngineMethod::Text(L"@66253", m_app.m_sEcuName));
        return L"020000023";
    }
    return kGoOn;
}

// The log row and the shown text are built from the same row and its two texts.
CString ParametrizationRun::CrcCheck() {
    if (!m_app.m_bConfigurationCrc) return kGoOn;
    m_method.WriteRow(1346, EngineMethod::Message(1356), m_app.m_sEcuName);
    Show(EngineMethod::Message(1346, EngineMethod::Message(1356), m_app.m_sEcuName));
    // The check destroys the CRC record whatever its result.
    if (!CheckConfigurationCrc()) {
        ShowAndWrite(EngineMethod::Message(1357));
        return L"020000023";
    }
    return kGoOn;
}

CString ParametrizationRun::EmissionDocumentation() {
    if (!m_emission) return kGoOn;
    // EURO 6 comes first, then EPA10; since m_emission is set, the last choice means EUROMOT 4.
    CString title = m_app.m_bEuroVi ? L"XML EURO 6 ..." : m_app.m_bEpa10 ? L"XML EPA10 ..." : L"XML EUROMOT 4 ...";
    Show(title);
    Write(Frame(58));
    Write(title);
    Write(Frame(58));
    // The documentation frees the XML record and clears its pointer.
    if (!GenerateXmlData()) {
        ShowAndWrite(EngineMethod::Text(L"%1% (EPA10/EURO 6)", EngineMethod::Message(34205)));
        return L"020000044";
    }
    // The emission record is released only when the documentation succeeded.
    m_engine.ReleaseDCFlashStruct();
    return kGoOn;
}

int ParametrizationRun::TwoPassCodingATC() {
    return m_engine.DoVarcodingATC(m_session, 1, m_app.m_nPin, m_initType, &m_partNumbers, &m_before, &m_after);
}

int ParametrizationRun::CheckConfigurationCrc() {
    return m_engine.CheckConfigurationCRC(m_session, m_app.m_nPin, m_initType, m_app.m_sEcuName, m_app.m_nDriverType, 1);
}

int ParametrizationRun::GenerateXmlData() {
    return m_engine.GenerateXMLData(m_engine.m_pDCFlashStruct, 1, m_app.m_sEcuName, m_statusWindow, m_app.m_nPin,
                                    m_initType, m_app.m_nDriverType);
}

CString ParametrizationRun::DescriptionFileRemoval() {
    if (!BroskRemoveCBFFile(m_session, m_app.m_sCbfFile, &m_app.m_LogFile)) {
        ShowAndWrite(L"Interner Fehler: CBF-Datei konnte nicht entfernt werden.");
        return L"020000019";
    }
    return kGoOn;
}

// The setting is upper-cased, so "part_j" in any case skips the ignition cycle. A missing setting
// reads as empty, and then the ignition is switched.
CString ParametrizationRun::Ignition() {
    CString driver = ReadSetting(L"Dorvex", L"DORVEXDriver", L"", m_app.m_sAppIniPath);
    driver.MakeUpper();
    if (driver == L"PART_J") {
        Write(L">>> driver_Part = 'PART_J': Zündung aus/ein wird umgangen.");
        return kGoOn;
    }
    if (!m_engine.SwitchIgnition()) return L"020000043";
    return kGoOn;
}

CString ParametrizationRun::RuntimeStop() {
    // The runtime must be ended here, after the description file was removed.
    if (!BroskDestroyDorvex(m_session, &m_app.m_LogFile)) {
        ShowAndWrite(L"Die Kommunikationsschicht 'DORVEX' konnte nicht beendet werden.");
        return L"020000035";
    }
    return kGoOn;
}
