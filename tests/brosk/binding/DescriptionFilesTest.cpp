// ECU description (CBF) and coding (CCF) files added to the running runtime, listed,
// logged and removed again.
#include <string>
#include <vector>

#include "BroskFixture.h"

namespace {

// Simulated coding file. Each of its fields comes back as one line of the CCF information log in
// the add-and-remove test.
const char* const kCcfJson = R"({ "ccf": { "name": "MCM21T_B.ccf", "trafoArguments": "-x 3", "description": "Kodierung",
  "author": "Werk", "date": "2019-03-14", "varcodeVersion": "12", "trafoVersion": "4.2", "version": "1.7" } })";

// A second ECU with its own resource, so adding its CBF makes a second entry in the list of loaded
// files.
const char* const kSecondEcuJson = R"({ "ecu": { "name": "CPC301T", "resources": [ {"pin": 6, "driverType": 4} ] } })";

}  // namespace

class DescriptionFilesTest : public BroskTest {};

// A session exists but the runtime was never started. Each add or remove returns 0, logs the
// per-file message followed by the not-initialised line, and makes no runtime call.
TEST_F(DescriptionFilesTest, NothingIsAddedOrRemovedBeforeTheRuntimeRuns) {
    WriteWorkshop(1);
    ASSERT_NE(CreateSession(), nullptr);
    ClearLog();
    dorvex::sim::ClearTrace();
    // A preset error text shows that these refusals write only to the log and leave the session's
    // error text as it was.
    session->SetErrorText(L"before");
    EXPECT_EQ(manager().AddCCFFile(session, L"a.ccf", &log), 0);
    EXPECT_EQ(manager().AddCBFFile(session, L"b.cbf", &log), 0);
    EXPECT_EQ(manager().RemoveCCFFile(session, L"a.ccf", &log), 0);
    EXPECT_EQ(manager().RemoveCBFFile(session, L"b.cbf", &log), 0);
    const std::wstring off = L"DORVEX ist nicht initialisiert.";
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{
                              L"Das CCF-File 'a.ccf' kann nicht hinzugefügt werden.", off,
                              L"Das CBF-File 'b.cbf' kann nicht hinzugefügt werden.", off,
                              L"Das CCF-File 'a.ccf' kann nicht entfernt werden.", off,
                              L"Das CBF-File 'b.cbf' kann nicht entfernt werden.", off}));
    EXPECT_EQ(Error(), L"before");
    EXPECT_TRUE(dorvex::sim::Trace().empty());
}

TEST_F(DescriptionFilesTest, ACbfAndACcfAreAddedLoggedAndRemoved) {
    StartSession(1);
    // Writes the files under "more/", outside the data folder, so the list shows the workshop's
    // own CBF first and the added one after it.
    const std::wstring cbf = dir.write("more/CPC301T.cbf", kSecondEcuJson).wstring();
    const std::wstring ccf = dir.write("more/MCM21T_B.ccf", kCcfJson).wstring();
    const std::wstring first = (dir / "data/CBF/MCM21T.cbf").wstring();
    ClearLog();

    ASSERT_EQ(manager().AddCBFFile(session, cbf.c_str(), &log), 1) << Error();
    ASSERT_EQ(manager().AddCCFFile(session, ccf.c_str(), &log), 1) << Error();
    EXPECT_EQ(manager().LogCBFFiles(session, &log), 1);
    EXPECT_EQ(manager().GetCCFFileInformation(session, &log, ccf.c_str()), 1);
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{
                              L"CBF-File hinzufügen: " + cbf, L"CCF-File hinzufügen: " + ccf, L"Geladene CBF-Files:",
                              first, cbf, L"CCF-Filename: MCM21T_B.ccf", L"CCF-Travo-Arguments: -x 3",
                              L"CCF-Description: Kodierung", L"Varcode-Author: Werk", L"Varcode-Date: 2019-03-14",
                              L"Varcode-Version: 12", L"Trafo-Version: 4.2", L"CCF-Version: 1.7"}));
    // Reading the CCF information opens the file in the runtime, and this checks that it is closed
    // exactly once.
    EXPECT_EQ(Calls("DICloseCCF"), 1u);

    ClearLog();
    EXPECT_EQ(manager().RemoveCCFFile(session, ccf.c_str(), &log), 1) << Error();
    EXPECT_EQ(manager().RemoveCBFFile(session, cbf.c_str(), &log), 1) << Error();
    EXPECT_EQ(manager().LogCBFFiles(session, &log), 1);
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"Entferne CCF-File: " + ccf, L"Entferne CBF-File: " + cbf,
                                                     L"Geladene CBF-Files:", first}));
}

TEST_F(DescriptionFilesTest, ARemovalTheRuntimeRefusesIsReportedTwice) {
    StartSession(1);
    ClearLog();
    EXPECT_EQ(manager().RemoveCBFFile(session, L"/nowhere/X.cbf", &log), 0);
    const auto messages = Messages();
    // Four messages: the request line, a line not checked here, the ERRSTATE line with the
    // runtime's last error text, and the closing sentence. The session's error text is the
    // ERRSTATE line, not the closing sentence.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages.front(), L"Entferne CBF-File: /nowhere/X.cbf");
    EXPECT_EQ(messages[2], L"ERRSTATE DIRemoveCBF_Files: " + session->m_sLastDorvexErrorText.str());
    EXPECT_EQ(messages.back(), L"Das CBF-File '/nowhere/X.cbf' konnte nicht aus dem DORVEX entfernt werden.");
    EXPECT_EQ(Error(), messages[2]);

    // Adding a file the runtime cannot read fails with the runtime's own error.
    EXPECT_EQ(manager().AddCCFFile(session, L"/nowhere/X.ccf", &log), 0);
    // A failed add keeps the runtime function's ERRSTATE text as the session error.
    EXPECT_EQ(Error(), L"ERRSTATE VCAddCCF_Files: " + session->m_sLastDorvexErrorText.str());
}

// The lookup compares the path exactly. A path that differs only in the case of its extension is
// not found, and the call still returns 1 without logging or opening anything.
TEST_F(DescriptionFilesTest, CcfInformationNeedsTheNameExactlyAsLoaded) {
    StartSession(1);
    const std::wstring ccf = dir.write("more/MCM21T_B.ccf", kCcfJson).wstring();
    ASSERT_EQ(manager().AddCCFFile(session, ccf.c_str(), &log), 1) << Error();
    ClearLog();
    std::wstring other = ccf;
    // Replaces the last three characters, "ccf", with "CCF".
    other.replace(other.size() - 3, 3, L"CCF");
    EXPECT_EQ(manager().GetCCFFileInformation(session, &log, other.c_str()), 1);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(Calls("DIOpenCCF"), 0u);

    // A text the runtime cannot give loses only its own line.
    Inject("DIGetCCFDescription", dorvex::sim::FaultKind::GlobalError, 1000, "fehlt");
    EXPECT_EQ(manager().GetCCFFileInformation(session, &log, ccf.c_str()), 1);
    const auto messages = Messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::wstring& m) { return m.rfind(L"CCF-Description", 0) == 0; }),
              0);
    EXPECT_EQ(messages.back(), L"CCF-Version: 1.7");
}
