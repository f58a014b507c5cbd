// The coding run's lookups in the ECU description and the runtime's coding, on the coding
// test ECU: the number of a meaning, the DID of a domain from its write service's request,
// the fragments of a domain for the ECU data XML tree - and that none of them leaves a
// handle of the runtime open, whichever way it ends.
#include "VarcodingFixture.h"
#include "brosk/jobs/Varcoding.h"

using dorvex::sim::FaultKind;

namespace {

void ExpectNoHandleOpen() {
    EXPECT_EQ(dorvex::sim::OpenCodingHandleCount(), 0u);
    EXPECT_EQ(dorvex::sim::OpenServiceIoCount(), 0u);
}

}  // namespace

TEST_F(VarcodingTest, AMeaningIsNumberedByItsChoiceItemOrIsItsOwnValue) {
    struct Case {
        const wchar_t* fragment;
        const wchar_t* meaning;
        int nameOption;
        int result;
        const wchar_t* number;
        const wchar_t* qualifier;
    };
    const Case cases[] = {
        {L"Retarder", L"auto", 0, 1, L"2", L"Q_Retarder"},   // the third item's index
        {L"Retarder", L"auto", 1, 1, L"3", L"Q_Retarder"},   // its enumeration value
        {L"Retarder", L"on", 1, 1, L"2", L"Q_Retarder"},
        {L"Retarder", L"fast", 1, 0, L"", L"Q_Retarder"},    // no item of that name
        {L"Speed", L"90", 0, 1, L"90", L"Q_Speed"},          // no choice: the meaning itself
        {L"Missing", L"on", 1, 0, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(std::wstring(c.fragment) + L" " + c.meaning + L" " + std::to_wstring(c.nameOption)));
        ClearLog();
        CString number(L"old"), qualifier(L"old");
        EXPECT_EQ(Coding().GetMeaningNumberFromCBF(session, 1, &log, L"Engine", c.fragment, c.meaning, &number, &qualifier,
                                                   c.nameOption),
                  c.result);
        EXPECT_EQ(number.str(), c.number);
        EXPECT_EQ(qualifier.str(), c.qualifier);
        // A meaning that is not found is no failure of the lookup: nothing is logged.
        EXPECT_TRUE(Messages().empty());
        ExpectNoHandleOpen();
    }
}

TEST_F(VarcodingTest, TheDidOfADomainComesFromItsWriteServicesRequest) {
    const std::string service = R"({"name": "WVC_Engine", "request": "2E 01 0A"})";
    struct Case {
        const char* name;
        std::string writeService;
        int result;
        std::vector<BYTE> did;   // set to AA BB before the lookup
        std::wstring row;        // empty: nothing logged
    };
    const Case cases[] = {
        {"ALongerRequest", R"({"name": "WVC_Engine", "request": "2E 01 0A 55 66"})", 1, {0x01, 0x0A}, L""},
        {"ExactlyThreeBytes", service, 1, {0x01, 0x0A}, L""},
        {"NoRequestBytes", R"({"name": "WVC_Engine"})", 1, {0xAA, 0xBB}, L""},
        {"TwoBytes", R"({"name": "WVC_Engine", "request": "2E 01"})", 0, {0xAA, 0xBB},
         L"Die RequestMessage '2E 01 ' muß mindestens aus 3 Byte bestehen."},
        {"AnotherService", R"({"name": "WVC_Engine", "request": "31 01 0A"})", 0, {0xAA, 0xBB},
         L"Der Service '31 01 0A '  ist nicht vom Type WriteDataByIndentifier."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(Replaced(kCodingEcuJson, service, c.writeService));
        BYTE did[2] = {0xAA, 0xBB};
        EXPECT_EQ(Coding().GetConfigurationDID(session, 1, &log, L"Engine", did), c.result);
        EXPECT_EQ(std::vector<BYTE>(did, did + 2), c.did);
        EXPECT_EQ(Messages(), c.row.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.row});
        ExpectNoHandleOpen();
    }
}

TEST_F(VarcodingTest, AFailedQueryOfTheRequestFailsTheLookupWithTheRuntimesError) {
    Inject("DMDiagServiceIOGetRequestBytes", FaultKind::GlobalError, 3100, "kaputt");
    BYTE did[2] = {0xAA, 0xBB};
    EXPECT_EQ(Coding().GetConfigurationDID(session, 1, &log, L"Engine", did), 0);
    EXPECT_EQ(did[0] * 256 + did[1], 0xAABB);
    EXPECT_TRUE(Logged(L"Der Request konnte nicht aufbereitet werden.")) << Error();
    // The error is the query's, read where it happened, not that of the call after it.
    EXPECT_EQ(Error(), L"STATUS DMDiagServiceIOGetRequestBytes (GetConfigurationDID()): kaputt");
    ExpectNoHandleOpen();

    // In a run the domain is listed without its DID and not included, and the run fails.
    Restart();
    SetKeyOfSeed();
    Inject("DMDiagServiceIOGetRequestBytes", FaultKind::GlobalError, 3100, "kaputt");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(Logged(L"Die DID der Domain Engine konnte nicht ermittelt werden."));
    ASSERT_EQ(crc->m_Domains.GetSize(), 1);
    EXPECT_EQ(static_cast<ConfigCRC8DomainData*>(crc->m_Domains[0])->m_bInclude, 0);
    EXPECT_EQ(Read(0x01, 0x0A), (std::vector<std::uint8_t>{0x62, 0x01, 0x0A, 0x11, 0x22, 0x33, 0x44}));
}

TEST_F(VarcodingTest, TheRuntimesFatalErrorInALookupLeavesNoHandleOpen) {
    struct Case {
        const char* function;   // raises the fatal error inside the lookup
        std::wstring row;
    };
    const Case cases[] = {
        {"DIPreparationGetEnumerationEntry", L"Fatal-Error in 'CVarcoding::GetMeaningNumberFromCBF()'."},
        {"DMDiagServiceIOGetRequestBytes", L"Fatal-Error in 'CVarcoding::GetConfigurationDID()'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        Restart();
        SetKeyOfSeed();
        Inject(c.function, FaultKind::Fatal, 0, "weg");
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(Logged(c.row));
        EXPECT_EQ(Calls("VCDoCoding"), 0u);
        ExpectNoHandleOpen();
    }
}

TEST_F(VarcodingTest, ADomainReadTwiceKeepsOneRecordPerFragmentWithTheLatestValues) {
    ASSERT_EQ(BroskAddCCFFile(session, ccfFile, &log), 1) << Error();
    ASSERT_EQ(manager().DVXAPIVCInit(session, 1, &log), 1) << Error();
    XMLVarcodeDomain element;
    Coding().CreateXMLVarcodeDomain(session, &element, 1, &log);
    const auto values = [&] {
        std::vector<std::wstring> found;
        for (void* entry : element.m_Fragments) {
            const auto* fragment = static_cast<XMLFragment*>(entry);
            found.push_back(fragment->m_sName.str() + L"=" + Value(fragment->m_FragVal) + L"/" + Value(fragment->m_FragName));
        }
        return found;
    };

    ASSERT_EQ(Coding().GetFragmentsOfDomain(session, 1, &log, L"Brakes", &element, 0), 1) << Error();
    EXPECT_EQ(values(), (std::vector<std::wstring>{L"Pattern=0000/Q_Pattern", L"Label=/Q_Label"}));

    ASSERT_EQ(manager().DVXAPIVCSetDefaultStringByPartNumberAndPartVersion(session, 1, &log, L"A0050005", 1), 1) << Error();
    ASSERT_EQ(manager().DVXAPIVCSetFragmentMeaningByPartNumberAndPartVersion(session, 1, &log, L"A0040004", 0), 1) << Error();
    ASSERT_EQ(Coding().GetFragmentsOfDomain(session, 1, &log, L"Brakes", &element, 1), 1) << Error();
    EXPECT_EQ(values(), (std::vector<std::wstring>{L"Pattern=ABCD/Pattern", L"Label=ABCD/Label"}));

    Coding().DestroyXMLVarcodeDomain(session, &element, 1, &log);
    EXPECT_EQ(manager().DVXAPIVCExit(session, 1, &log), 1);
    ExpectNoHandleOpen();
}
