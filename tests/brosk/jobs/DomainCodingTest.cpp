// The coding of the domains on the coding test ECU: selections that cannot be coded
// together, the variants that keep reading the coding from the ECU, a run that selects
// nothing, the coding string in the log and the CRC record; the upload domain by domain; and
// that the runtime's fatal error leaves nothing of a run or upload for the next one.
#include "VarcodingFixture.h"
#include "brosk/jobs/Varcoding.h"

using dorvex::sim::FaultKind;

namespace {

using Bytes = std::vector<std::uint8_t>;

long Count(const std::vector<std::wstring>& messages, const std::wstring& line) {
    return std::count(messages.begin(), messages.end(), line);
}

// Whether the ECU received a write of a data identifier.
bool EcuWasWritten() {
    const auto received = dorvex::sim::Received("MCM21T");
    return std::any_of(received.begin(), received.end(), [](const auto& request) { return request.at(0) == 0x2E; });
}

const std::wstring kNotSet = L"Die Parameter konnten nicht gesetzt werden.";

}  // namespace

TEST_F(VarcodingTest, SelectionsThatCannotBeCodedTogetherEndTheRunBeforeTheEcuIsWritten) {
    const std::string engineDefault = R"({"domain": "Engine", "name": "Standard")";
    const std::string retarderMeaning = R"({"fragment": "Retarder", "name": "on")";
    struct Case {
        const char* name;
        std::string codingFile;
        const char* addedPart;     // the vehicle's list gets it too
        const char* droppedPart;   // the vehicle's list lacks it
        std::vector<std::wstring> rows;
    };
    const Case cases[] = {
        {"TwoDefaultStringsOfOneDomain",
         Replaced(kCodingFileJson, engineDefault,
                  R"({"domain": "Engine", "name": "Second", "partNumber": "A0070007", "data": "00 00 00 02"}, )" +
                      engineDefault),
         "A0070007", nullptr,
         {L"Für die Domain 'Engine' wurde schon ein DefaultString gesetzt.",
          L"Es können nicht mehrere DefaultStrings für eine Domain gesetzt werden.", kNotSet}},
        {"AMeaningWithoutADefaultStringOfItsDomain", kCodingFileJson, nullptr, "A0010001",
         {L"Das Meaning 'A0020002' kann nur gesetzt werden, wenn ein DefaultString zu dieser Domain gesetzt wurde.",
          kNotSet}},
        {"TwoMeaningsOfOneFragment",
         Replaced(kCodingFileJson, retarderMeaning,
                  R"({"fragment": "Retarder", "name": "auto", "partNumber": "A0070007", "value": "auto"}, )" +
                      retarderMeaning),
         "A0070007", nullptr,
         {L"Für das Fragment 'Retarder' wurde schon ein Meaning gesetzt.",
          L"Es können nicht mehrere Meanings für ein Fragment gesetzt werden.", kNotSet}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(kCodingEcuJson, c.codingFile);
        if (c.addedPart) AddPartNumber(c.addedPart, L"001");
        for (int i = 0; c.droppedPart && i < partNumbers.GetSize(); ++i) {
            auto* entry = static_cast<PartNumberEntry*>(partNumbers[i]);
            if (entry->m_strPartNumber != CString(win32::AnsiToWide(c.droppedPart))) continue;
            delete entry;
            partNumbers.RemoveAt(i);
        }
        SetKeyOfSeed();
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(InOrder(Messages(), c.rows));
        // Whatever was set in the runtime already, nothing reaches the ECU, and the varcoding is left.
        EXPECT_EQ(Calls("VCDoCoding"), 0u);
        EXPECT_FALSE(EcuWasWritten());
        EXPECT_EQ(Read(0x01, 0x0A), (Bytes{0x62, 0x01, 0x0A, 0x11, 0x22, 0x33, 0x44}));
        EXPECT_EQ(session->m_hVarcoding[1], 0u);
        EXPECT_EQ(Calls("VCRemoveCCF_Files"), 1u);
    }
}

TEST_F(VarcodingTest, OnlyTheListedVariantsKeepReadingTheCodingFromTheEcu) {
    struct Case {
        const wchar_t* variant;
        int perDomain;
        const char* flag;   // every switch of the reading in the run
    };
    const Case cases[] = {
        {L"MCM02T", 0, "enable=1"}, {L"CPC02T", 0, "enable=1"}, {L"ACM02T", 0, "enable=1"},
        {L"NGT21T", 0, "enable=1"}, {L"MCM21T", 0, "enable=0"}, {L"mcm02t", 0, "enable=0"},
        {L"MCM02T", 1, "enable=0"},
    };
    // The ECU stays locked: the run codes the two domains that need no unlock.
    CString brakes(L"Brakes"), body(L"Body");
    CPtrArray only;
    only.Add(&brakes);
    only.Add(&body);
    for (const Case& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.variant) + (c.perDomain ? " per domain" : ""));
        Restart();
        variant = c.variant;
        ASSERT_EQ(Run(nullptr, c.perDomain, &only), 1) << Error();
        std::vector<std::string> switches;
        for (const auto& entry : dorvex::sim::Trace()) {
            if (entry.function == "VCEnableReadCodingStringFromECU") switches.push_back(entry.arguments);
        }
        ASSERT_EQ(switches.size(), c.perDomain ? 2u : 1u);
        for (const auto& arguments : switches) EXPECT_NE(arguments.find(c.flag), std::string::npos) << arguments;
    }
}

TEST_F(VarcodingTest, ARunThatSelectsNothingRunsTheGroupsAndOneEmptyCoding) {
    for (void* entry : partNumbers) delete static_cast<PartNumberEntry*>(entry);
    partNumbers.RemoveAll();
    before.Add(Service(L"DJ_Counter"));
    after.Add(Service(L"DJ_Counter"));
    EXPECT_EQ(Run(), 1) << Error();
    EXPECT_EQ(Calls("VCInit"), 2u);
    EXPECT_EQ(Calls("VCDoCoding"), 1u);
    EXPECT_EQ(Calls("VCSetDefaultStringByPartNumberAndPartVersion") + Calls("VCSetFragmentMeaningByPartNumberAndPartVersion"), 0u);
    EXPECT_FALSE(EcuWasWritten());
    EXPECT_EQ(Count(Messages(), L"Ausführung Dienst: DJ_Counter"), 2);
    EXPECT_EQ(crc->m_Domains.GetSize(), 0);
    EXPECT_EQ(tree->m_Domains.m_Domains.GetSize(), 0);
}

TEST_F(VarcodingTest, TheCodingStringOfADomainIsLoggedInHexadecimalAndRecorded) {
    // Body made three bytes long, coded 01 A0 0F.
    const std::string ecu = Replaced(
        Replaced(kCodingEcuJson, R"({"name": "Body", "length": 2,)", R"({"name": "Body", "length": 3,)"),
        R"({"id": "010C", "data": "00 00", "writable": true, "length": 2})",
        R"({"id": "010C", "data": "00 00 00", "writable": true, "length": 3})");
    Restart(ecu, Replaced(kCodingFileJson, R"("partNumber": "A0060006", "data": "01 80")",
                          R"("partNumber": "A0060006", "data": "01 A0 0F")"));
    SetKeyOfSeed();
    ASSERT_EQ(Run(), 1) << Error();
    EXPECT_TRUE(Logged(L"CodeString: 01 A0 0F"));
    ASSERT_EQ(crc->m_Domains.GetSize(), 3);
    const auto* body = static_cast<ConfigCRC8DomainData*>(crc->m_Domains[2]);
    EXPECT_EQ(Bytes(body->m_pBytes, body->m_pBytes + body->m_nCount), (Bytes{0x01, 0xA0, 0x0F}));
    EXPECT_EQ(body->m_nCRC, CRC8GetCRCByte(body->m_pBytes, body->m_nCount));
    EXPECT_EQ(crc->m_nLength, 4 + 6 + 3);
    EXPECT_EQ(Read(0x01, 0x0C), (Bytes{0x62, 0x01, 0x0C, 0x01, 0xA0, 0x0F}));
}

TEST_F(VarcodingTest, TheUploadDomainByDomainReadsEachBetweenItsOwnGroups) {
    struct Case {
        const char* name;
        unsigned failingService;   // the service call that fails; 0: none
        int result;
        std::vector<std::wstring> codeStrings;
        long groups;
    };
    const Case cases[] = {
        {"AllDomains", 0, 1, {L"CodeString: 11 22 33 44", L"CodeString: 00 00 00 00 00 00", L"CodeString: 00 00"}, 6},
        // Before and after the first domain, before the second: then its group after fails.
        {"TheGroupAfterTheSecondDomainFails", 4, 0, {L"CodeString: 11 22 33 44", L"CodeString: 00 00 00 00 00 00"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        before.Add(Service(L"DJ_Counter"));
        after.Add(Service(L"DJ_Counter"));
        if (c.failingService) Inject("DMDoDiagService", FaultKind::ChannelError, 2010, "keine Antwort", c.failingService);
        CString unused;
        EXPECT_EQ(BroskDoVarcodingUpload(session, 1, &log, &partNumbers, &ccfFile, &unused, &before, &after, &variant, 0,
                                         0, 1),
                  c.result);
        const auto messages = Messages();
        EXPECT_TRUE(InOrder(messages, c.codeStrings));
        EXPECT_EQ(Count(messages, L"Domain: Body"), c.result);
        EXPECT_EQ(Count(messages, L"Ausführung Dienst: DJ_Counter"), c.groups);
        if (!c.result) {
            EXPECT_TRUE(InOrder(messages, {L"[Text 62978]", kNotSet}));
        }
        // The model is read in a varcoding of its own; then each domain opens one.
        EXPECT_EQ(Calls("VCInit"), 1u + c.codeStrings.size());
        EXPECT_EQ(Calls("VCDoCoding"), 0u);
        EXPECT_EQ(session->m_hVarcoding[1], 0u);
        EXPECT_EQ(Calls("VCRemoveCCF_Files"), 1u);
    }
}

TEST_F(VarcodingTest, TheRuntimesFatalErrorLeavesNothingOfARunForTheNext) {
    struct Case {
        const char* function;   // raises the fatal error
        bool upload;
    };
    const Case cases[] = {
        {"VCGetNumberOfFragments", false},
        {"VCGetFragmentMeaningInformationByIndex", false},
        {"VCCurrentCodingString", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        Restart();
        // The upload runs no key job: its groups have no key record.
        if (!c.upload) SetKeyOfSeed();
        CString unused;
        const auto run = [&] {
            return c.upload ? BroskDoVarcodingUpload(session, 1, &log, &partNumbers, &ccfFile, &unused, &before, &after,
                                                     &variant, 0, 0, 0)
                            : Run();
        };
        Inject(c.function, FaultKind::Fatal, 0, "weg");
        EXPECT_THROW(run(), DorvexFatalError);
        // Left as a failure leaves it: the varcoding ended, the coding file removed.
        EXPECT_EQ(session->m_hVarcoding[1], 0u);
        EXPECT_EQ(Calls("VCRemoveCCF_Files"), 1u);

        // The next run of the process starts clean and codes the ECU.
        dorvex::sim::ClearFaults();
        ClearLog();
        ASSERT_EQ(run(), 1) << Error();
        if (c.upload) {
            EXPECT_EQ(Count(Messages(), L"CodeString: 11 22 33 44"), 1);
        } else {
            EXPECT_EQ(Read(0x01, 0x0A), (Bytes{0x62, 0x01, 0x0A, 0x20, 0x00, 0x5A, 0x01}));
        }
    }
}
