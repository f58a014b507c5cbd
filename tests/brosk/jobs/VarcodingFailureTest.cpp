// How the coding run fails: a fault in each runtime call it makes ends it with its row,
// the job groups end it with their texts, a seed of an unexpected type stops the unlock,
// and the repeat rule tries again only after the errors it tolerates.
#include "VarcodingFixture.h"

using dorvex::sim::FaultKind;

namespace {

// One row of the fault table: which runtime function fails and on which of its calls (counted from
// 1), the rows expected in the log, the result Run should give (0 unless set) and the kind of
// fault injected.
struct FaultCase {
    const char* function;
    unsigned call;
    std::vector<std::wstring> rows;   // logged in this order, among the other lines
    int result = 0;
    FaultKind kind = FaultKind::VarcodingError;
};

}  // namespace

// The rows show that the run enters the varcoding mode twice. A fault on the first VCInit is
// followed by no further row, but a fault on the second VCInit is followed by the coding text.
// Faults on the model-reading calls add the model text, and faults on the coding calls add the
// coding text. DIGetVarCodeHandle fails on call 1 while a fragment value is prepared and on call 3
// while the Engine DID is looked up.
TEST_F(VarcodingTest, AFaultInEachRuntimeCallEndsTheRunWithItsRow) {
    const std::wstring model = L"Die Parameter-Daten konnten nicht aufbereitet werden.";
    const std::wstring coding = L"Die Parameter konnten nicht gesetzt werden.";
    const FaultCase cases[] = {
        {"VCInit", 1, {L"Der Modus 'Varcoding' konnte nicht initialisiert werden."}},
        {"VCGetNumberOfFragments", 1, {L"Die Anzahl der Fragmente konnte nicht ermittelt werden.", model}},
        {"VCGetFragmentHandleByIndex", 1, {L"Das Fragmenthandel konnte nicht ermittelt werden.", model}},
        {"VCGetFragmentName", 1, {L"Der Fragmentname konnte nicht ermittelt werden.", model}},
        {"VCGetByteAndBitPosByFragmentHandle", 1, {L"Die Byte- und Bit-Positionen des Fragmentes konnten nicht ermittelt werden.", model}},
        {"VCGetDomainNameOfFragment", 1, {L"Der Domainname konnte nicht ermittelt werden.", model}},
        {"VCGetFragmentNumberOfMeanings", 1, {L"Die Anzahl der Meanings konnten aus dem Fragment nicht ermittelt werden.", model}},
        {"VCGetFragmentMeaningInformationByIndex", 1, {L"Die Informationen zu dem Meaning konnten nicht ermittelt werden.", model}},
        {"VCGetFragmentMeaningAccessLevelByIndex", 1, {L"Die Zugriffsrechte des Meanings konnten nicht ermittelt werden.", model}},
        {"VCGetNumberOfDefaultStrings", 1, {L"Die Anzahl der Defaultstrings konnte nicht aus der Domain 'Engine' ermittelt werden.", model}},
        {"VCGetDefaultStringInformationByIndex", 1, {L"Die Informationen zu dem Defaultstring der Domain 'Engine' konnten nicht ermittelt werden.", model}},
        {"VCGetDefaultStringAccessLevelByIndex", 1, {L"Die Zugriffsrechte des Defaultstrings der Domain 'Engine' konnten nicht ermittelt werden.", model}},
        {"VCExit", 1, {L"Der Modus 'Varcoding' konnte nicht beendet werden."}, 0, FaultKind::GlobalError},
        {"VCInit", 2, {L"Der Modus 'Varcoding' konnte nicht initialisiert werden.", coding}},
        {"VCEnableReadCodingStringFromECU", 1, {L"Das Lesen des Code-Strings aus dem Steuergerät konnte nicht deaktiviert werden.", coding}},
        {"VCSetDefaultStringByPartNumberAndPartVersion", 1, {L"Der Defaultstring mit der QZ-Sachnummer 'A0010001' konnte nicht gesetzt werden.", coding}},
        {"VCCanSetFragmentMeaningByPartNumberAndPartVersion", 1, {L"Es konnte nicht ermittelt werden, ob das Meaning mit der QZ-Sachnummer 'A0020002' gesetzt werden darf.", coding}},
        {"VCSetFragmentMeaningByPartNumberAndPartVersion", 1, {L"Die Parameter-Sachnummer 'A0020002' konnte nicht gesetzt werden.", coding}},
        {"DIGetVarCodeHandle", 1, {L"Das VarcodeHandle konnte nicht von der Domain 'Engine' ermittelt werden.", L"Der FragmentValue (Domain Engine; Fragment Retarder) konnte nicht aufbereitet werden.", coding}},
        {"DIGetVCFPreparation", 1, {L"Das Handle der Preperation konnte nicht ermittelt werden.", L"Der FragmentValue (Domain Engine; Fragment Retarder) konnte nicht aufbereitet werden.", coding}},
        {"VCCurrentCodingString", 1, {L"Der Codestring der Domain 'Engine' konnte nicht ermittelt werden.", coding}},
        {"VCCurrentCodingStringLength", 1, {L"Die Länge des Codestring der Domain 'Engine' konnte nicht ermittelt werden.", coding}},
        {"DIGetVarCodeHandle", 3, {L"Das VarcodeHandle konnte nicht von der Domain 'Engine' ermittelt werden.", L"Die DID der Domain Engine konnte nicht ermittelt werden.", coding}},
        {"VCGetNumberOfFragments", 2, {L"Die Anzahl der Fragmente konnte nicht ermittelt werden.", L"Die Fragmente für die Domain 'Engine' konnten nicht ermittelt werden.", coding}},
        {"VCDoCoding", 1, {L"Die Domain 'Body' konnte nicht kodiert werden.", coding}},
        {"VCExit", 2, {L"Der Modus 'Varcoding' konnte nicht beendet werden.", coding}, 0, FaultKind::GlobalError},
        // A unit that cannot be read only leaves the fragment out of the XML tree.
        {"VCGetFragmentUnit", 1, {L"Die Unit des Fragmentes 'Retarder' konnte nicht ermittelt werden."}, 1},
    };
    // Each case gets a fresh session and ECU so that faults and call counts from the previous case
    // cannot reach it. The key is set first so that the unlock passes, and the injected fault is
    // then the only thing that can fail.
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " call " + std::to_string(c.call));
        Restart();
        SetKeyOfSeed();
        ClearLog();
        // The fault hits only the c.call-th call of the function, with error number 3100 and text
        // "kaputt".
        Inject(c.function, c.kind, 3100, "kaputt", c.call);
        EXPECT_EQ(Run(), c.result);
        EXPECT_TRUE(InOrder(Messages(), c.rows));
        // The coding files are removed exactly once in every case, whether the run ends early or
        // not.
        EXPECT_EQ(dorvex::sim::CallCount("VCRemoveCCF_Files"), 1u);
        // A failed end, and a failed switch of the reading, leave the varcoding mode as it is.
        const bool leftOpen = c.function == std::string("VCExit") || c.function == std::string("VCEnableReadCodingStringFromECU");
        // Handle 1 is non-zero only in the cases where VCExit or VCEnableReadCodingStringFromECU
        // was the function that failed.
        EXPECT_EQ(session->m_hVarcoding[1] != 0, leftOpen);
    }
}

// The third DIGetVarCodeHandle call is the Engine DID lookup (see the table above). The run stops
// at Engine, the first domain, so the CRC record holds just one entry, with no name and with CRC
// plus include flag summing to 0. Its length is 4, Engine's length from the ECU description, and
// it has no data.
TEST_F(VarcodingTest, ADomainWithoutItsDidIsListedButNotIncluded) {
    SetKeyOfSeed();
    Inject("DIGetVarCodeHandle", FaultKind::VarcodingError, 3100, "kaputt", 3);
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(crc->m_Domains.GetSize(), 1);
    const auto* engine = static_cast<ConfigCRC8DomainData*>(crc->m_Domains[0]);
    EXPECT_TRUE(engine->m_strName.IsEmpty());
    EXPECT_EQ(engine->m_nCRC + engine->m_bInclude, 0);
    EXPECT_EQ(crc->m_nLength, 4);
    EXPECT_EQ(crc->m_pData, nullptr);
}

// DJ_Missing is not a service of the ECU. In the before group it ends the run with text 55291 and
// then the coding text; in the after group it ends the run with text 62978. The first half sets no
// key, because the before group fails ahead of any unlock.
TEST_F(VarcodingTest, JobGroupsEndTheRunWithTheirTexts) {
    before.Add(Service(L"DJ_Missing"));
    EXPECT_EQ(Run(), 0);
    const auto messages = Messages();
    EXPECT_TRUE(InOrder(messages, {L"Ausführung Dienst: DJ_Missing", L"[Text 55291]", L"Die Parameter konnten nicht gesetzt werden."}));

    // Restart frees and empties both job groups. SetKeyOfSeed then puts the key job into the
    // before group, so only the after group's missing job can fail.
    Restart();
    SetKeyOfSeed();
    after.Add(Service(L"DJ_Missing"));
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(InOrder(Messages(), {L"Ausführung Dienst: DJ_Missing", L"[Text 62978]"}));
}

// DJ_Counter presents a uword in the ECU description, and the run reports it as type 1. That is
// neither a text nor a dump, so the before group fails with text 55291.
TEST_F(VarcodingTest, TheSeedJobNeedsASeedAndTheKeyOfTheBackEnd) {
    // The seed job of the record must answer with a text or a dump.
    key->m_strSeedService = L"DJ_Counter";
    before.Add(Service(L"DJ_Counter"));
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(InOrder(Messages(), {L"Der Seed des Dienstes 'DJ_Counter' hat den unerwarteten Typ 1.", L"[Text 55291]"}));
    // After the refused seed the record's seed reads 9999, not a value from the counter.
    EXPECT_EQ(key->m_strSeed.str(), L"9999");

    // A seed read, but no back-end to ask for its key: the group fails.
    Restart();
    // This fixture does not switch the back-end on, so a seed can be read but no key obtained. The
    // seed is 8 characters long because the ECU's seedLength of 4 bytes gives two hex characters
    // per byte.
    before.Add(Service(L"DJ_SecurityAccess_RequestSeed"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(key->m_strSeed.GetLength(), 8);
    EXPECT_TRUE(key->m_strKey.IsEmpty());
    EXPECT_TRUE(InOrder(Messages(), {L"Ausführung Dienst: DJ_SecurityAccess_RequestSeed", L"[Text 55291]"}));
}

// The key job's preparation value is logged as four asterisks, and the loop below checks that no
// log line contains the key text itself.
TEST_F(VarcodingTest, TheKeyJobSendsTheKeyWithoutShowingIt) {
    SetKeyOfSeed();
    ClearLog();
    ASSERT_EQ(Run(), 1) << Error();
    const auto messages = Messages();
    EXPECT_TRUE(InOrder(messages, {L"Ausführung Dienst: DJ_SecurityAccess_SendKey", L"Preperation-Type: DSP_TYPE_UBYTEP",
                                   L"Preperation-Wert: ****"}));
    for (const auto& line : messages) EXPECT_EQ(line.find(key->m_strKey.str()), std::wstring::npos) << line;
}

// The repeat rule names Brakes, and the DID of Brakes has no security level, so no key is set
// here. Brakes is coded without an unlock.
TEST_F(VarcodingTest, ARepeatedAttemptCountsItsDomainsOnce) {
    struct RepeatCase {
        int attempts;
        unsigned failures;   // attempts whose coding the ECU refuses with a tolerated error
        int result;
        int repeatRows;
    };
    // Traced: {2,1} refuses the first coding, logs one repeat row and succeeds on the second try.
    // {3,3} is refused all three times, logs two repeat rows (one between each pair of attempts)
    // and returns 0. {1,1} allows no repeat and fails at once.
    const RepeatCase cases[] = {{1, 1, 0, 0}, {2, 1, 1, 1}, {3, 2, 1, 2}, {3, 3, 0, 2}, {3, 0, 1, 0}};
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE("attempts " + std::to_string(c.attempts) + ", failures " + std::to_string(c.failures));
        Restart();
        RepeatRecord repeat;
        repeat.m_sDomain = L"Brakes";
        repeat.m_nAttempts = c.attempts;
        WORD tolerated = 3100;
        repeat.m_ToleratedErrors.Add(&tolerated);
        // Each of the first c.failures VCDoCoding calls fails with 3100, the error number the rule
        // lists as tolerated.
        for (unsigned call = 1; call <= c.failures; ++call) Inject("VCDoCoding", FaultKind::VarcodingError, 3100, "busy", call);
        EXPECT_EQ(Run(&repeat), c.result);
        const auto messages = Messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), L"Vorgang wird wiederholt."), c.repeatRows);
        // m_nRepeated is 1 whenever at least one repeat happened, not the number of repeats. For
        // example, {3,2} logs two repeat rows but gives 1.
        EXPECT_EQ(repeat.m_nRepeated, c.attempts > 1 && c.failures > 0 ? 1 : 0);
        // Only the rule's domain is coded, once, however many attempts it took.
        ASSERT_EQ(crc->m_Domains.GetSize(), 1);
        EXPECT_EQ(static_cast<ConfigCRC8DomainData*>(crc->m_Domains[0])->m_strName.str(), L"Brakes");
        // Length 6 is Brakes' length alone, so the domain counts once even after three attempts.
        EXPECT_EQ(crc->m_nLength, 6);
        EXPECT_EQ(tree->m_Domains.m_Domains.GetSize(), 1);
        EXPECT_EQ(dorvex::sim::CallCount("VCRemoveCCF_Files"), 1u);
    }
}

// A0070007 is not in the coding file, and A0010001 was already added by Prepare with ZGS 002. The
// duplicate is reported and processed only once, and the unknown number fails the run with the
// last two rows.
TEST_F(VarcodingTest, PartNumbersThatNothingSetsFailTheRun) {
    SetKeyOfSeed();
    AddPartNumber("A0070007", L"004");
    AddPartNumber("A0010001", L"002");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(InOrder(Messages(), {L"Die QZ-Sachnummer 'A0010001' existiert schon.",
                                     L"Die QZ-Sachnummer 'A0010001' wird nur einmal verarbeitet.",
                                     L"Die Parameter-QZ-Sachnummern 'A0070007' mit ZGS '004' konnten nicht gesetzt werden.",
                                     L"Es konnten nicht alle Parameter gesetzt werden."}));
    // The ECU is coded all the same.
    EXPECT_EQ(Read(0x01, 0x0C), (std::vector<std::uint8_t>{0x62, 0x01, 0x0C, 0x01, 0x80}));
}

// The raw rule matches the exact Body write "2E 01 0C 01 80". It answers once with response
// pending after 50 ms and then with 6E 01 0C. The run must wait through the pending answer to
// return 1.
TEST_F(VarcodingTest, ACodingWriteAnsweredPendingFirstSucceeds) {
    // The Body domain's write is answered "response pending" before its positive answer.
    Restart(Replaced(kCodingEcuJson, R"("uds": {)",
                     R"("pendingMs": 50, "raw": { "rules": [ {"request": "2E 01 0C 01 80", "override": true, "pending": 1,
                     "answer": [ {"data": "6E 01 0C"} ]} ] }, "uds": {)"));
    SetKeyOfSeed();
    ClearLog();
    EXPECT_EQ(Run(), 1) << Error();
    bool pendingSeen = false;
    // One message beginning with "received 7F 2E 78" in any VCDoCoding trace entry is enough; the
    // OR keeps it true once seen.
    for (const auto& entry : dorvex::sim::Trace()) {
        if (entry.function != "VCDoCoding") continue;
        for (const auto& message : entry.messages) pendingSeen = pendingSeen || message.find("received 7F 2E 78") == 0;
    }
    EXPECT_TRUE(pendingSeen);
}

// Each case swaps the request of WVC_Body, which is the only service with request 2E 01 0C. The
// first case uses another service ID (31 instead of 2E); the second gives only two bytes, where at
// least 3 are required.
TEST_F(VarcodingTest, AWriteServiceOfAnotherFormHasNoDid) {
    struct Case {
        const char* request;
        std::wstring row;
    };
    const Case cases[] = {
        {"31 01 0C", L"Der Service '31 01 0C '  ist nicht vom Type WriteDataByIndentifier."},
        {"2E 01", L"Die RequestMessage '2E 01 ' muß mindestens aus 3 Byte bestehen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Restart(Replaced(kCodingEcuJson, R"("request": "2E 01 0C")", std::string(R"("request": ")") + c.request + "\""));
        SetKeyOfSeed();
        ClearLog();
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(InOrder(Messages(), {c.row, L"Die DID der Domain Body konnte nicht ermittelt werden."}));
        // Engine and Brakes are still listed before Body, so index 2 is Body. It stays listed, but
        // with its include flag at 0.
        ASSERT_EQ(crc->m_Domains.GetSize(), 3);
        EXPECT_EQ(static_cast<ConfigCRC8DomainData*>(crc->m_Domains[2])->m_bInclude, 0);
    }
}
