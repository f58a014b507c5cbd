// Variant coding on a simulated ECU: the coding model from the ECU description and its
// coding file, fragment values in their domains' bits, default strings and meanings, and
// the coding written through each domain's write service, so the ECU's rules decide.
#include "DiagFixture.h"

namespace sim = dorvex::sim;

namespace {

// The ECU description under test. The write requests start with 2E, the UDS WriteDataByIdentifier
// service, and target DIDs 010A and 010B. The uds section answers those DIDs with lengths of 4 and
// 6 bytes, and 010A needs security level 1. Retarder takes 2 bits at bit 4 of Engine byte 0, and
// Speed takes 16 bits from Engine byte 1. Pattern fills Brakes bytes 0–1 and Label fills bytes
// 2–5. The Brakes default is two bytes long, shorter than its domain.
const char* const kCodingEcuJson = R"({
  "ecu": {
    "name": "CPC302T",
    "resources": [ {"pin": 6, "driverType": 4} ],
    "services": [
      {"name": "WVC_Engine", "request": "2E 01 0A"},
      {"name": "WVC_Brakes", "request": "2E 01 0B"},
      {"name": "DJ_SecurityAccess_RequestSeed", "request": "27 01", "presentations": [ {"type": "dump", "answer": 2} ]},
      {"name": "DJ_SecurityAccess_SendKey", "request": "27 02", "preparations": [ {"type": "ubytep", "hex": true} ]}
    ],
    "uds": {
      "security": [ {"level": 1, "seedLength": 4} ],
      "dids": [ {"id": "010A", "data": "11 22 33 44", "writable": true, "length": 4, "securityLevel": 1},
                {"id": "010B", "data": "00 00 00 00 00 00", "writable": true, "length": 6} ]
    },
    "coding": {
      "domains": [ {"name": "Engine", "length": 4, "writeService": "WVC_Engine"},
                   {"name": "Brakes", "length": 6, "writeService": "WVC_Brakes", "default": "AB CD"} ],
      "fragments": [
        {"name": "Retarder", "qualifier": "Q_Retarder", "domain": "Engine", "byte": 0, "bit": 4, "bits": 2,
         "type": "choice", "access": [1, 2], "choices": [ {"name": "off", "value": 0}, {"name": "on", "value": 2} ]},
        {"name": "Speed", "qualifier": "Q_Speed", "domain": "Engine", "byte": 1, "bits": 16, "type": "ulong", "unit": "km/h"},
        {"name": "Pattern", "domain": "Brakes", "byte": 0, "bits": 16, "type": "dump"},
        {"name": "Label", "domain": "Brakes", "byte": 2, "bits": 32, "type": "string"}
      ]
    }
  }
})";

// The coding file has one Engine default string at version (zgs) 2 and three meanings, one of them
// "Retarder on" at version 5. The refused list holds A0030003, the part number of "Speed 90",
// which the tests expect the runtime to refuse.
const char* const kCodingFileJson = R"({"ccf": {"name": "CPC302T_1", "ecu": "CPC302T",
  "defaultStrings": [ {"domain": "Engine", "name": "Standard", "partNumber": "A0010001", "zgs": 2, "accessLevel": 1,
                       "text": "t3", "data": "00 00 00 01"} ],
  "meanings": [ {"fragment": "Retarder", "name": "Retarder on", "partNumber": "A0020002", "zgs": 5, "accessLevel": 2, "value": "on"},
                {"fragment": "Speed", "name": "Speed 90", "partNumber": "A0030003", "value": 90},
                {"fragment": "Pattern", "name": "Pattern AB", "partNumber": "A0040004", "value": "AB CD"} ],
  "refused": ["A0030003"] }})";

// Copies a string the runtime allocated and hands it back with DorvexFree, so no test leaks it. A
// null pointer becomes "<null>", so a comparison reports a mismatch instead of dereferencing null.
std::string Taken(char* text) {
    const std::string copy = text ? text : "<null>";
    DorvexFree(text);
    return copy;
}

// Copies the domain's current coding string into Bytes. A null pointer gives an empty result and
// the reported length is ignored.
Bytes CodingString(DorvexHandle varcoding, const char* domain) {
    const uint8_t* bytes = VCCurrentCodingString(varcoding, domain);
    const int32_t length = VCCurrentCodingStringLength(varcoding, domain);
    return bytes ? Bytes(bytes, bytes + length) : Bytes();
}

}  // namespace

// Starts the simulated CPC302T, registers the coding file and then opens a varcoding on the
// fixture's channel; every test works on that varcoding.
class CodingTest : public DiagTest {
protected:
    void SetUp() override {
        DiagTest::SetUp();
        StartEcu(kCodingEcuJson, "CPC302T");
        // The streamed text shows the runtime's reason when the coding file is not accepted.
        ASSERT_EQ(VCAddCCF_Files(Write("ccf/CPC302T_1.ccf", kCodingFileJson).c_str(), 0, &global), 1) << TakeError().text;
        varcoding = VCInit(channel);
        ASSERT_NE(varcoding, 0u);
    }

    DorvexHandle Fragment(const char* name) { return VCGetFragmentHandle(varcoding, name); }
    // Reads the error from the varcoding's own store instead of the global one; the two stay
    // separate, as the fault-injection test checks.
    RuntimeError VarcodingError() { return TakeError(VCErrorHandle(varcoding)); }

    DorvexHandle varcoding = 0;
};

TEST_F(CodingTest, TheModelListsFragmentsMeaningsAndDefaultStrings) {
    ASSERT_EQ(VCGetNumberOfFragments(varcoding), 4);
    const DorvexHandle retarder = VCGetFragmentHandleByIndex(varcoding, 0);
    EXPECT_EQ(retarder, Fragment("Retarder"));
    EXPECT_STREQ(VCGetFragmentName(varcoding, retarder), "Retarder");
    EXPECT_STREQ(VCGetDomainNameOfFragment(varcoding, VCGetFragmentHandleByIndex(varcoding, 3)), "Brakes");
    // Each output starts at 9, so a getter that writes nothing cannot pass by chance.
    uint16_t byte = 9, length = 9, first = 9, second = 9;
    uint8_t bit = 9;
    EXPECT_EQ(VCGetByteAndBitPosByFragmentHandle(varcoding, retarder, &byte, &bit, &length), 1);
    // Packs the three outputs into one number: byte 0, bit 4 and length 2 give 0 + 400 + 20000 =
    // 20400, matching Retarder's entry.
    EXPECT_EQ(byte + bit * 100 + length * 10000, 0 + 400 + 20000);
    EXPECT_EQ(VCGetFragmentAccessLevel(varcoding, retarder, &first, &second), 1);
    // Access [1, 2] packs to 1 * 10 + 2 = 12.
    EXPECT_EQ(first * 10 + second, 12);
    // These are the type codes for Retarder (choice), Speed (ulong), Pattern (dump) and Label
    // (string), in description order.
    const int32_t types[] = {18, 2, 15, 17};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(VCGetFragmentParamType(varcoding, VCGetFragmentHandleByIndex(varcoding, i)), types[i]);

    ASSERT_EQ(VCGetFragmentNumberOfMeanings(varcoding, retarder), 1);
    char *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
    int16_t partFlag = 0, versionFlag = 0;
    int32_t version = 0;
    // The out-parameters are the fragment name, a part-number flag, the part number, a version
    // flag, the version and three texts. c is only freed, d must stay null and e is the meaning's
    // name.
    EXPECT_EQ(VCGetFragmentMeaningInformationByIndex(varcoding, retarder, 0, &a, &partFlag, &b, &versionFlag, &version, &c, &d, &e), 1);
    EXPECT_EQ(Taken(a), "Retarder");
    EXPECT_EQ(Taken(b), "A0020002");
    EXPECT_EQ(Taken(e), "Retarder on");
    Taken(c);
    EXPECT_EQ(d, nullptr);
    // Both flags are 1 and the version is the meaning's zgs 5, so the sum is 1 + 10 + 500 = 511.
    EXPECT_EQ(partFlag + versionFlag * 10 + version * 100, 1 + 10 + 500);
    uint16_t level = 0;
    EXPECT_EQ(VCGetFragmentMeaningAccessLevelByIndex(varcoding, retarder, 0, &level), 1);
    EXPECT_EQ(level, 2);
    // Retarder has one meaning, so index 1 fails and DORVEX_E_INDEX lands in the varcoding's
    // store.
    EXPECT_EQ(VCGetFragmentMeaningInformationByIndex(varcoding, retarder, 1, &a, &partFlag, &b, &versionFlag, &version, &c, &d, &e), 0);
    EXPECT_EQ(VarcodingError().number, DORVEX_E_INDEX);

    ASSERT_EQ(VCGetNumberOfDefaultStrings(varcoding, "Engine"), 1);
    // Brakes has a default in the description, but the coding file gives it no default strings, so
    // the count is 0.
    EXPECT_EQ(VCGetNumberOfDefaultStrings(varcoding, "Brakes"), 0);
    uint8_t* block = nullptr;
    int32_t size = 0;
    EXPECT_EQ(VCGetDefaultStringInformationByIndex(varcoding, "Engine", 0, &a, &partFlag, &b, &versionFlag, &version, &c, &d, &block, &size), 1);
    EXPECT_EQ(Taken(a), "Standard");
    EXPECT_EQ(Taken(b), "A0010001");
    EXPECT_EQ(Taken(c), "t3");
    EXPECT_EQ(Bytes(block, block + size), Hex("00 00 00 01"));
    DorvexFree(block);
    // An unknown domain also returns 0, like a domain with no default strings; only the error text
    // tells the two cases apart.
    EXPECT_EQ(VCGetNumberOfDefaultStrings(varcoding, "Gearbox"), 0);
    EXPECT_EQ(VarcodingError().text, "no coding domain Gearbox");
}

TEST_F(CodingTest, ValuesAreReadFromTheEcuOrStartFromTheDescriptionsDefaultCoding) {
    EXPECT_EQ(CodingString(varcoding, "Engine"), Hex("11 22 33 44"));
    // Speed reads bytes 1 and 2 of 11 22 33 44, high byte first, which gives 0x2233.
    EXPECT_EQ(VCGetFragmentULongValue(varcoding, Fragment("Speed")), 0x2233u);
    // 0x11 shifted right by 4 and masked to 2 bits gives 1, and no choice has the value 1. The
    // getter returns the choice's index, not its value.
    EXPECT_EQ(VCGetFragmentChoiceValue(varcoding, Fragment("Retarder")), -1);   // bits 01 name no choice
    EXPECT_STREQ(VCGetFragmentUnit(varcoding, Fragment("Speed")), "km/h");
    EXPECT_STREQ(VCGetFragmentUnit(varcoding, Fragment("Retarder")), "");

    // A second varcoding on the same channel that does not read from the ECU, so it starts from
    // the description's defaults.
    const DorvexHandle fresh = VCInit(channel);
    EXPECT_EQ(VCEnableReadCodingStringFromECU(fresh, 0), 1);
    EXPECT_EQ(CodingString(fresh, "Engine"), Hex("00 00 00 00"));   // no default coding: zeros
    // All-zero bits match "off", the choice at index 0.
    EXPECT_EQ(VCGetFragmentChoiceValue(fresh, VCGetFragmentHandle(fresh, "Retarder")), 0);
    // The two-byte Brakes default fills the first bytes, and zeros pad it to the domain length of
    // 6.
    EXPECT_EQ(CodingString(fresh, "Brakes"), Hex("AB CD 00 00 00 00"));
    // Building the coding string from defaults writes nothing: DID 010B still reads zeros.
    EXPECT_EQ(Raw(Hex("22 01 0B")), Positive("62 01 0B 00 00 00 00 00 00"));
    EXPECT_EQ(VCExit(fresh), 1);

    // A getter of another type refuses in the varcoding's store.
    EXPECT_EQ(VCGetFragmentULongValue(varcoding, Fragment("Retarder")), 0u);
    EXPECT_EQ(VarcodingError().number, DORVEX_E_PARAM_TYPE);
}

TEST_F(CodingTest, TheCodingGoesToTheEcuThroughTheWriteServiceAndItsRules) {
    // Default string A0010001 at version 2 replaces the whole Engine string with 00 00 00 01.
    ASSERT_EQ(VCSetDefaultStringByPartNumberAndPartVersion(varcoding, "A0010001", 2), 1);
    EXPECT_EQ(VCCanSetFragmentMeaningByPartNumberAndPartVersion(varcoding, "A0020002", 0, 0), 1);
    // "Retarder on" puts the value 2 into bits 4–5 of byte 0: 2 << 4 = 0x20.
    ASSERT_EQ(VCSetFragmentMeaningByPartNumberAndPartVersion(varcoding, "A0020002", 5), 1);
    EXPECT_EQ(CodingString(varcoding, "Engine"), Hex("20 00 00 01"));
    // 1 is the index of the choice "on".
    EXPECT_EQ(VCGetFragmentChoiceValue(varcoding, Fragment("Retarder")), 1);

    // Locked: the ECU refuses the write with its response code.
    EXPECT_EQ(VCDoCoding(varcoding), 0);
    const RuntimeError refused = VarcodingError();
    // The error number is DORVEX_E_VARCODING plus the ECU's response code. 0x33 is the UDS code
    // for denied security access, and DID 010A needs level 1.
    EXPECT_EQ(refused.number, DORVEX_E_VARCODING + 0x33);
    EXPECT_EQ(refused.text, "the ECU refuses the coding of domain Engine with the response code 0x33");
    // After the refusal the ECU still holds its old coding.
    EXPECT_EQ(Raw(Hex("22 01 0A")), Positive("62 01 0A 11 22 33 44"));

    ASSERT_EQ(UnlockWithServices(), "unlocked");
    // After the unlock, the same coding in the varcoding is written again, this time with success.
    EXPECT_EQ(VCDoCoding(varcoding), 1) << VarcodingError().text;
    EXPECT_EQ(Raw(Hex("22 01 0A")), Positive("62 01 0A 20 00 00 01"));
    EXPECT_EQ(VCExit(varcoding), 1);

    // The next coding reads what was coded.
    varcoding = VCInit(channel);
    // The new varcoding reads 0x20 back from the ECU, which is choice index 1, named "on".
    EXPECT_STREQ(VCGetFragmentChoiceName(varcoding, Fragment("Retarder"), VCGetFragmentChoiceValue(varcoding, Fragment("Retarder"))), "on");
}

TEST_F(CodingTest, PartNumbersThatMayNotBeSetAndUnknownOnesAreRefused) {
    // A0030003 is in the coding file's refused list. The can-set check returns 0 and leaves the
    // store empty, while the set on the next line fails and records an error.
    EXPECT_EQ(VCCanSetFragmentMeaningByPartNumberAndPartVersion(varcoding, "A0030003", 0, 0), 0);
    EXPECT_FALSE(VarcodingError().set);
    EXPECT_EQ(VCSetFragmentMeaningByPartNumberAndPartVersion(varcoding, "A0030003", 0), 0);
    EXPECT_EQ(VarcodingError().text, "the part number A0030003 may not be set");
    // "Retarder on" exists only at version 5, so a request for version 4 fails with the plain
    // varcoding error.
    EXPECT_EQ(VCSetFragmentMeaningByPartNumberAndPartVersion(varcoding, "A0020002", 4), 0);   // another version
    EXPECT_EQ(VarcodingError().number, DORVEX_E_VARCODING);
    EXPECT_EQ(VCSetDefaultStringByPartNumberAndPartVersion(varcoding, "A9999999", 0), 0);
    EXPECT_EQ(VarcodingError().number, DORVEX_E_VARCODING);
    EXPECT_EQ(VCCanSetFragmentMeaningByPartNumberAndPartVersion(varcoding, "A9999999", 0, 0), 0);
}

TEST_F(CodingTest, FragmentValuesAreSetAndWrittenDomainByDomain) {
    // Sets Pattern to AB CD in Brakes bytes 0–1.
    ASSERT_EQ(VCSetFragmentMeaningByPartNumberAndPartVersion(varcoding, "A0040004", 0), 1);
    const DorvexHandle label = Fragment("Label");
    // Label spans 32 bits, which is 4 bytes. "AB" fits, and the seven characters of "TOOLONG" are
    // refused as an argument error.
    ASSERT_EQ(VCSetFragmentStringValue(varcoding, label, "AB"), 1);
    EXPECT_STREQ(VCGetFragmentStringValue(varcoding, label), "AB");
    EXPECT_EQ(VCSetFragmentStringValue(varcoding, label, "TOOLONG"), 0);
    EXPECT_EQ(VarcodingError().number, DORVEX_E_ARGUMENT);
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(VCGetFragmentDumpValue(varcoding, Fragment("Pattern"), &bytes, &count), 1);
    EXPECT_EQ(Bytes(bytes, bytes + count), Hex("AB CD"));
    ASSERT_EQ(VCGetFragmentNumberOfChoices(varcoding, Fragment("Retarder")), 2);
    ASSERT_EQ(VCSetFragmentChoiceValueByIndex(varcoding, Fragment("Retarder"), 1), 1);
    // Index 2 lies past Retarder's two choices.
    EXPECT_EQ(VCSetFragmentChoiceValueByIndex(varcoding, Fragment("Retarder"), 2), 0);
    EXPECT_EQ(VarcodingError().number, DORVEX_E_INDEX);

    // Domains are written in their order; the first refusal ends the coding.
    EXPECT_EQ(VCDoCoding(varcoding), 0);
    // Engine comes first and needs level 1. DID 010B still reading zeros shows that Brakes was
    // never written.
    EXPECT_EQ(VarcodingError().number, DORVEX_E_VARCODING + 0x33);
    EXPECT_EQ(Raw(Hex("22 01 0B")), Positive("62 01 0B 00 00 00 00 00 00"));
    ASSERT_EQ(UnlockWithServices(), "unlocked");
    EXPECT_EQ(VCDoCoding(varcoding), 1);
    // The ECU's 0x11 keeps its low bits, and bits 4–5 take choice "on" (value 2), giving 0x21.
    // Bytes 1–3 stay untouched.
    EXPECT_EQ(Raw(Hex("22 01 0A")), Positive("62 01 0A 21 22 33 44"));
    // Brakes gets AB CD from Pattern and "AB" as ASCII 41 42, and Label's last two bytes are zero
    // padding.
    EXPECT_EQ(Raw(Hex("22 01 0B")), Positive("62 01 0B AB CD 41 42 00 00"));
}

TEST_F(CodingTest, TheDescriptionNamesDomainsFragmentsAndChoiceItems) {
    const DorvexHandle ecu = CHECUHandle(channel);
    const DorvexHandle engine = DIGetVarCodeHandle(ecu, "Engine", &global);
    ASSERT_NE(engine, 0u);
    // Engine holds two fragments, Retarder and Speed.
    EXPECT_EQ(DIGetNumberOfVarCodeFrags(engine), 2);
    EXPECT_STREQ(DIGetVarCodeWriteServiceName(engine), "WVC_Engine");
    const DorvexHandle fragment = DIOpenVarCodeFrag(engine, 0, &global);
    EXPECT_STREQ(DIGetVarCodeFragName(fragment, nullptr), "Retarder");
    EXPECT_STREQ(DIGetVarCodeFragQualifier(fragment), "Q_Retarder");
    const DorvexHandle preparation = DIGetVCFPreparation(ecu, fragment, &global);
    // 18 is the same code that VCGetFragmentParamType gives for the choice fragment.
    EXPECT_EQ(DIGetPreparationType(preparation), 18);
    EXPECT_EQ(DIVCFPreparationNumberOfChoiceItems(preparation), 2);
    EXPECT_STREQ(DIVCFPreparationGetItemByIndex(ecu, preparation, 1), "on");
    int32_t value = 0;
    EXPECT_EQ(DIPreparationGetEnumerationEntry(ecu, preparation, 1, &value, nullptr, nullptr), 1);
    // Entry 1 is "on", with its value 2 from the description.
    EXPECT_EQ(value, 2);
    EXPECT_EQ(DIDiagServiceClosePreparation(preparation), 1);
    EXPECT_EQ(DICloseVarCodeFrag(fragment), 1);
    // A second close finds the handle gone, and the error goes to the global store.
    EXPECT_EQ(DICloseVarCodeFrag(fragment), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);

    // The varcoding hands out the description's handle of its fragment.
    const DorvexHandle described = VCGetDIVarcodeFragHandle(varcoding, Fragment("Speed"));
    EXPECT_STREQ(DIGetVarCodeFragQualifier(described), "Q_Speed");
    EXPECT_EQ(DIFreeVarCodeHandle(engine), 1);
    // The description API reports an unknown domain in the global store, with a different text
    // from the varcoding's error.
    EXPECT_EQ(DIGetVarCodeHandle(ecu, "Gearbox", &global), 0u);
    EXPECT_EQ(TakeError().text, "the ECU has no coding domain Gearbox");
}

TEST_F(CodingTest, AVarcodingFaultLandsInTheVarcodingsStoreAndShowsInTheTrace) {
    // Makes the next VCGetFragmentName fail with error number 3100 and the text "kaputt".
    sim::InjectFault({.function = "VCGetFragmentName", .kind = sim::FaultKind::VarcodingError, .number = 3100, .text = "kaputt"});
    EXPECT_EQ(VCGetFragmentName(varcoding, Fragment("Speed")), nullptr);
    EXPECT_EQ(VCIsErrorSet(varcoding), 1);
    const RuntimeError error = VarcodingError();
    EXPECT_EQ(error.number, 3100);
    EXPECT_EQ(error.text, "kaputt");
    // The injected fault goes only to the varcoding's store; the global store stays empty.
    EXPECT_FALSE(TakeError().set);
    const auto trace = sim::Trace();
    const auto faulted = std::find_if(trace.begin(), trace.end(), [](const sim::TraceEntry& e) { return e.function == "VCGetFragmentName"; });
    ASSERT_NE(faulted, trace.end());
    // The trace records the faulted call, and its result text marks the fault.
    EXPECT_NE(faulted->result.find("fault"), std::string::npos);
}

// Each case puts a coding block into an MCM21T description whose only service is W. The start must
// fail with DORVEX_E_DESCRIPTION and a text naming the fault. In the third case, byte 1 plus 16
// bits needs bytes 1–2, but the domain holds only bytes 0–1.
TEST_F(DorvexTest, ACodingDescriptionThatDoesNotHoldTogetherStopsTheStart) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("domains": [ {"name": "D", "length": 2, "writeService": "Missing"} ])", "writeService names no service"},
        {R"("domains": [ {"name": "D", "length": 2, "writeService": "W"} ],
            "fragments": [ {"name": "F", "domain": "X", "type": "ulong"} ])", "domain names no domain"},
        {R"("domains": [ {"name": "D", "length": 2, "writeService": "W"} ],
            "fragments": [ {"name": "F", "domain": "D", "byte": 1, "bits": 16, "type": "ulong"} ])", "beyond its domain"},
        {R"("domains": [ {"name": "D", "length": 2, "writeService": "W"} ],
            "fragments": [ {"name": "F", "domain": "D", "type": "fraction"} ])", "type must be"},
        {R"("domains": [ {"name": "D", "length": 2, "writeService": "W", "default": "01 02 03"} ])",
         "default holds more bytes than the domain"},
    };
    for (const auto& [coding, expected] : cases) {
        const std::string ecu = std::string(R"({"ecu": {"name": "MCM21T", "services": [ {"name": "W", "request": "2E 01 0A"} ],
            "coding": {)") + coding + "}}}";
        EXPECT_FALSE(Construct({}, {Write("cbf/MCM21T.cbf", ecu)}));
        const RuntimeError error = TakeError();
        EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION);
        EXPECT_NE(error.text.find(expected), std::string::npos) << error.text;
    }
}
