// The coding run against a simulated ECU: what it writes into the ECU, the records it
// fills, its log, the refusal of a locked ECU, the upload and single fragments by name.
#include "VarcodingFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Walks the domain's fragment list in order and returns the first entry whose name equals `name`,
// or nullptr when none does. The entries are kept as void pointers, so each one is cast to
// XMLFragment before its name is compared.
const XMLFragment* FragmentNamed(const XMLVarcodeDomain* domain, const wchar_t* name) {
    for (void* entry : domain->m_Fragments) {
        if (static_cast<XMLFragment*>(entry)->m_sName == name) return static_cast<XMLFragment*>(entry);
    }
    return nullptr;
}

}  // namespace

// With the key of the seed set, the ECU accepts the coding, and every domain is written and
// recorded.
TEST_F(VarcodingTest, AnUnlockedEcuIsCodedAndTheRecordsShowWhatWasWritten) {
    SetKeyOfSeed();
    after.Add(Service(L"FN_HardReset"));
    // Run answers 1 for a coding run that succeeded. On failure, Error() adds the session's error
    // text to the test's message.
    ASSERT_EQ(Run(), 1) << Error();

    // Each Read gives back the ECU's positive answer: 0x62, the two identifier bytes, then the
    // data it holds. That data must match the CodeString lines logged below.
    EXPECT_EQ(Read(0x01, 0x0A), (Bytes{0x62, 0x01, 0x0A, 0x20, 0x00, 0x5A, 0x01}));
    EXPECT_EQ(Read(0x01, 0x0B), (Bytes{0x62, 0x01, 0x0B, 0xAB, 0xCD, 0x41, 0x42, 0x43, 0x44}));
    EXPECT_EQ(Read(0x01, 0x0C), (Bytes{0x62, 0x01, 0x0C, 0x01, 0x80}));
    for (const wchar_t* line : {L"CodeString: 20 00 5A 01", L"CodeString: AB CD 41 42 43 44", L"CodeString: 01 80"}) {
        EXPECT_TRUE(Logged(line)) << line;
    }

    // One CRC record is kept per coded domain. The length of 12 is the sum of their data: 4 bytes
    // for 010A, 6 for 010B and 2 for 010C.
    ASSERT_EQ(crc->m_Domains.GetSize(), 3);
    EXPECT_EQ(crc->m_nLength, 12);
    ASSERT_NE(crc->m_pData, nullptr);
    const auto* engine = static_cast<ConfigCRC8DomainData*>(crc->m_Domains[0]);
    EXPECT_EQ(engine->m_strName.str(), L"Engine");
    EXPECT_EQ(Bytes(engine->m_pBytes, engine->m_pBytes + engine->m_nCount), (Bytes{0x20, 0x00, 0x5A, 0x01}));
    EXPECT_EQ(engine->m_DID[0], 0x01);
    EXPECT_EQ(engine->m_DID[1], 0x0A);
    // The stored CRC must be the one computed again over the same bytes the record keeps.
    EXPECT_EQ(engine->m_nCRC, CRC8GetCRCByte(engine->m_pBytes, engine->m_nCount));
    EXPECT_EQ(engine->m_bInclude, 1);
    EXPECT_EQ(static_cast<ConfigCRC8DomainData*>(crc->m_Domains[2])->m_DID[1], 0x0C);

    // The XML tree holds the same three domains, in the same order as the CRC records.
    ASSERT_EQ(tree->m_Domains.m_Domains.GetSize(), 3);
    const auto* xmlEngine = static_cast<XMLVarcodeDomain*>(tree->m_Domains.m_Domains[0]);
    EXPECT_EQ(Value(xmlEngine->m_Qualifier), L"Engine");
    EXPECT_EQ(Value(xmlEngine->m_Default.m_DefaultName), L"Standard");
    EXPECT_EQ(Value(xmlEngine->m_Default.m_PartNumber), L"A0010001");
    EXPECT_EQ(Value(xmlEngine->m_Default.m_PartZgs), L"002");
    const XMLFragment* retarder = FragmentNamed(xmlEngine, L"Retarder");
    ASSERT_NE(retarder, nullptr);
    EXPECT_EQ(Value(retarder->m_FragName), L"Retarder");
    EXPECT_EQ(Value(retarder->m_FragVal), L"2");   // the enumeration value: the name option is set
    EXPECT_EQ(Value(retarder->m_FragMeaning), L"on");
    EXPECT_EQ(Value(retarder->m_PartNumber), L"A0020002");
    EXPECT_EQ(Value(retarder->m_PartZgs), L"005");
    const XMLFragment* speed = FragmentNamed(xmlEngine, L"Speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(Value(speed->m_FragVal), L"90");
    EXPECT_EQ(Value(speed->m_FragUnit), L"km/h");
    const auto* xmlBrakes = static_cast<XMLVarcodeDomain*>(tree->m_Domains.m_Domains[1]);
    EXPECT_EQ(Value(FragmentNamed(xmlBrakes, L"Pattern")->m_FragVal), L"ABCD");
    EXPECT_EQ(Value(FragmentNamed(xmlBrakes, L"Label")->m_FragVal), L"ABCD");
    // Every record the run added is freed with the tree (the sanitizer build shows it).
}

// Without the key of the seed, the run answers 0.
TEST_F(VarcodingTest, ALockedEcuRefusesTheCodingAndTheRunFailsWithItsRows) {
    EXPECT_EQ(Run(), 0);
    // 010A still holds the data it started with, the same 11 22 33 44 that the upload below logs.
    EXPECT_EQ(Read(0x01, 0x0A), (Bytes{0x62, 0x01, 0x0A, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_TRUE(Logged(L"the ECU refuses the coding of domain Engine with the response code 0x33")) << Error();
    // Body is reported as well as Engine, so the refusal of one domain is not the only line of the
    // run.
    EXPECT_TRUE(Logged(L"Die Domain 'Body' konnte nicht kodiert werden."));
    EXPECT_TRUE(Logged(L"Die Parameter konnten nicht gesetzt werden."));
    EXPECT_EQ(session->m_nLastDorvexErrorNumber, 3051);
    EXPECT_EQ(dorvex::sim::CallCount("VCRemoveCCF_Files"), 1u);
    // The CRC data stays null after a failed run, while a successful run fills it.
    EXPECT_EQ(crc->m_pData, nullptr);
}

// The upload reads the selected domains and logs their coding strings. It also runs the service
// added to the after list.
TEST_F(VarcodingTest, TheUploadLogsTheCodingStringsOfTheSelectedDomains) {
    CString unused;
    after.Add(Service(L"DJ_Counter"));
    EXPECT_EQ(BroskDoVarcodingUpload(session, 1, &log, &partNumbers, &ccfFile, &unused, &before, &after, &variant, 0,
                                     0, 0),
              1)
        << Error();
    // Reading from the ECU is the runtime's default: the upload shows what the ECU holds.
    for (const wchar_t* line : {L"CodeString: 11 22 33 44", L"CodeString: 00 00 00 00 00 00", L"CodeString: 00 00"}) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_TRUE(Logged(L"Ausführung Dienst: DJ_Counter"));
    // No coding call is made, so the upload writes nothing into the ECU.
    EXPECT_EQ(dorvex::sim::CallCount("VCDoCoding"), 0u);
}

TEST_F(VarcodingTest, AFragmentIsSetByNameAndReadBack) {
    // The CCF file must be added to the session before fragments can be set or read by name.
    ASSERT_EQ(BroskAddCCFFile(session, ccfFile, &log), 1);
    Records value;
    value.Text(DSP_TYPE_STRING, "XYZ")->length = 3;
    ASSERT_EQ(BroskSetVarcodeFragmentValue(session, L"Label", 1, &log, value[0]), 1) << Error();
    // Label is the last four bytes of 010B. The three characters "XYZ" become 58 59 5A, and the
    // fourth byte is 00.
    EXPECT_EQ(Read(0x01, 0x0B), (Bytes{0x62, 0x01, 0x0B, 0x00, 0x00, 0x58, 0x59, 0x5A, 0x00}));
    Records choice;
    choice.Text(DSP_TYPE_CHOICE, "on")->length = 2;
    // The choice "on" for Lamp sets the first byte of 010C to 01, and the second byte stays 00.
    ASSERT_EQ(BroskSetVarcodeFragmentValue(session, L"Lamp", 1, &log, choice[0]), 1) << Error();
    EXPECT_EQ(Read(0x01, 0x0C), (Bytes{0x62, 0x01, 0x0C, 0x01, 0x00}));

    Records read;
    // Adds an empty record for the get call to fill.
    read.Add(0);
    ASSERT_EQ(BroskGetVarcodeFragmentValue(session, L"Label", 1, &log, read[0]), 1) << Error();
    EXPECT_EQ(read[0]->type, DSP_TYPE_STRING);
    EXPECT_EQ(read[0]->length, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(read[0]->data), "XYZ");
    // Slot 1 of the coding handles is back to 0 after a successful get.
    EXPECT_EQ(session->m_hVarcoding[1], 0u);

    // A choice fragment cannot be read as text; an unknown name has no handle.
    EXPECT_EQ(BroskGetVarcodeFragmentValue(session, L"Lamp", 1, &log, read[0]), 0);
    EXPECT_TRUE(Logged(L"Der Type des Fragments 'Lamp' ist unbekannt."));
    EXPECT_EQ(BroskGetVarcodeFragmentValue(session, L"Nothing", 1, &log, read[0]), 0);
    EXPECT_TRUE(Logged(L"Das Fragment-Handle zum Fragment 'Nothing' konnte nicht ermittelt werden."));
    // Turning "on" into "ox" gives a meaning that the lookup cannot find.
    choice[0]->data[1] = 'x';
    EXPECT_EQ(BroskSetVarcodeFragmentValue(session, L"Lamp", 1, &log, choice[0]), 0);
    EXPECT_TRUE(Logged(L"Das Meaning ox konnte nicht gefunden werden."));
    EXPECT_TRUE(Logged(L"Die Daten zu dem Fragment 'Lamp' konnten nicht gesetzt werden."));
    // The handle slot is also back to 0 after the calls that failed.
    EXPECT_EQ(session->m_hVarcoding[1], 0u);
}

TEST_F(VarcodingTest, AFragmentSetByNameKeepsTheOtherFragmentsOfItsDomain) {
    // The ECU holds the default coding of its description, which the runtime starts from
    // when it does not read the coding from the ECU.
    const std::string coding = "00 7F 80 41 42 43";
    // Gives Brakes a default coding and makes the ECU start with that same data in 010B.
    Restart(Replaced(Replaced(kCodingEcuJson, R"("writeService": "WVC_Brakes")",
                              R"("writeService": "WVC_Brakes", "default": ")" + coding + "\""),
                     R"({"id": "010B", "data": "00 00 00 00 00 00")", R"({"id": "010B", "data": ")" + coding + "\""));
    ASSERT_EQ(Read(0x01, 0x0B), (Bytes{0x62, 0x01, 0x0B, 0x00, 0x7F, 0x80, 0x41, 0x42, 0x43}));
    Records value;
    value.Text(DSP_TYPE_STRING, "XYZ")->length = 3;
    ASSERT_EQ(BroskSetVarcodeFragmentValue(session, L"Label", 1, &log, value[0]), 1) << Error();
    // Only Label's four bytes change: 80 41 42 43 becomes 58 59 5A 00, while the leading 00 7F is
    // kept.
    EXPECT_EQ(Read(0x01, 0x0B), (Bytes{0x62, 0x01, 0x0B, 0x00, 0x7F, 0x58, 0x59, 0x5A, 0x00}));
}

TEST_F(VarcodingTest, DomainByDomainEachSelectedDomainHasItsOwnGroupsAndWrite) {
    before.Add(Service(L"DJ_Counter"));
    after.Add(Service(L"DJ_Counter"));
    // The locked Engine domain is left out: its part numbers are struck, nothing is sent for it.
    CString brakes(L"Brakes"), body(L"Body");
    CPtrArray only;
    only.Add(&brakes);
    only.Add(&body);
    // Only Brakes and Body are listed, so Engine gets no write.
    ASSERT_EQ(Run(nullptr, 1, &only), 1) << Error();
    EXPECT_EQ(dorvex::sim::CallCount("VCDoCoding"), 2u);
    const auto messages = Messages();
    // Four lines, because each of the two selected domains runs one before service and one after
    // service.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), L"Ausführung Dienst: DJ_Counter"), 4);
    EXPECT_EQ(Read(0x01, 0x0A), (Bytes{0x62, 0x01, 0x0A, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Read(0x01, 0x0B), (Bytes{0x62, 0x01, 0x0B, 0xAB, 0xCD, 0x41, 0x42, 0x43, 0x44}));
    EXPECT_EQ(Read(0x01, 0x0C), (Bytes{0x62, 0x01, 0x0C, 0x01, 0x80}));
    // Engine has no CRC record, so there are two records for the two coded domains.
    EXPECT_EQ(crc->m_Domains.GetSize(), 2);

    // Left out by the second list, although the first names it.
    Restart();
    CPtrArray leftOut;
    leftOut.Add(&body);
    // The list is reused, so that Body is both selected and left out.
    only.RemoveAll();
    only.Add(&body);
    EXPECT_EQ(Run(nullptr, 0, &only, &leftOut), 1) << Error();
    // Body is not coded, so 010C keeps its zeros and no CRC record is made.
    EXPECT_EQ(crc->m_Domains.GetSize(), 0);
    EXPECT_EQ(Read(0x01, 0x0C), (Bytes{0x62, 0x01, 0x0C, 0x00, 0x00}));
}
