// Starting and stopping the runtime of a session.
#include <string>

#include "BroskFixture.h"

using dorvex::sim::FaultKind;

// Each test builds its session through Prepare and starts the runtime through Start, so the log
// and the stderr capture hold only what that start produced.
class RuntimeStartTest : public BroskTest {
protected:
    // The workshop is written with the given debug level before the session is created, and
    // ClearLog then drops the creation lines so that each test's expected log begins with the
    // start itself. The ASSERT_NE returns only from Prepare, not from the calling test.
    void Prepare(int debugLevel = 1) {
        WriteWorkshop(debugLevel);
        ASSERT_NE(CreateSession(), nullptr);
        ClearLog();
    }

    // Starts the runtime and counts the message boxes put to the operator.
    int Start(int mode, int* boxes) {
        // The boxes put to the operator show up on stderr, so stderr is captured around the one
        // InitDorvex call and nowhere else.
        testing::internal::CaptureStderr();
        const int result = manager().InitDorvex(session, &log, mode);
        const std::string shown = testing::internal::GetCapturedStderr();
        *boxes = 0;
        // Every occurrence of "[Bediener" counts as one box, and each search resumes one past the
        // last hit. For example, two boxes on stderr give *boxes == 2. The count is reset before
        // the loop, so a second Start in the same test counts afresh.
        for (std::size_t at = shown.find("[Bediener"); at != std::string::npos; at = shown.find("[Bediener", at + 1)) {
            ++*boxes;
        }
        return result;
    }
};

TEST_F(RuntimeStartTest, InterfaceListModeRetriesTheCommunicationLayer) {
    Prepare();
    // Two failures come before a third attempt that succeeds, which is why the test expects three
    // construction calls and a result of 1.
    Inject("DorvexComConstruct", FaultKind::GlobalError, 1003, "kein Treiber", 1);
    Inject("DorvexComConstruct", FaultKind::GlobalError, 1003, "kein Treiber", 2);
    int boxes = 0;
    // In mode 1 the failed attempts are retried quietly, with no box, and the session is marked as
    // started.
    EXPECT_EQ(Start(1, &boxes), 1) << Error();
    EXPECT_EQ(Calls("DorvexComConstruct"), 3u);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(session->m_bDorvexStarted, 1);

    const std::wstring t = Time();
    // Only the first attempt's ERRSTATE line carries "- " before its number. The later attempts
    // show the number alone, and the test pins both forms.
    const std::vector<std::wstring> expected{
        t + L":kein Treiber",
        t + L":ERRSTATE DorvexComConstruct - 001:: kein Treiber",
        t + L":kein Treiber",
        t + L":ERRSTATE DorvexComConstruct 002:: kein Treiber",
        t + L":DorvexComConstruct -> Ok",
        // The slave firmware that the interface list asked for is the one loaded.
        t + L":Geladene Firmware: +1:TLSlave V 2.7",
    };
    EXPECT_EQ(LogLines(), expected);

    // The interface list was prepared for the slave firmware.
    const auto node = dorvex::sim::CardNodeSettings(4711);
    // The simulator's settings for card node 4711 must exist before their fields are read.
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->firmwareName, "TLSlave");
    EXPECT_EQ(node->loadMode, 0);
    EXPECT_EQ(node->resetMode, 0);
    EXPECT_EQ(node->enabled, 1);
}

TEST_F(RuntimeStartTest, InterfaceListModeGivesUpAfterFiveAttemptsWithOneMessageBox) {
    Prepare();
    // Five construction calls are expected, so the fault holds on every attempt. Mode 1 gives up
    // after the fifth attempt and puts up a single box.
    Inject("DorvexComConstruct", FaultKind::GlobalError, 1003, "kein Treiber", 1, true);
    int boxes = 0;
    EXPECT_EQ(Start(1, &boxes), 0);
    EXPECT_EQ(Calls("DorvexComConstruct"), 5u);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(session->m_bDorvexStarted, 0);
    EXPECT_FALSE(dorvex::sim::RuntimeConstructed());
    EXPECT_EQ(Error(), L"RUNTIME NOT STARTED");
    const auto lines = LogLines();
    // Each attempt must leave its own numbered line. For example, the step "002:" is looked up as
    // "...DorvexComConstruct 002:: kein Treiber".
    for (const wchar_t* step : {L"- 001:", L"002:", L"003:", L"004:", L"005:"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            Time() + L":ERRSTATE DorvexComConstruct " + step + L": kein Treiber"),
                  lines.end())
            << step;
    }
    EXPECT_EQ(lines.back(), Time() + L":RUNTIME NOT STARTED");
}

// In mode 0 a single failure ends the start: one call, one box, an unnumbered ERRSTATE line, and
// no runtime left constructed.
TEST_F(RuntimeStartTest, ModeZeroTriesOnceAndDestroysTheRuntimeAgain) {
    Prepare();
    Inject("DorvexComConstruct", FaultKind::GlobalError, 1003, "kein Treiber");
    int boxes = 0;
    EXPECT_EQ(Start(0, &boxes), 0);
    EXPECT_EQ(Calls("DorvexComConstruct"), 1u);
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(dorvex::sim::RuntimeConstructed());
    const std::vector<std::wstring> expected{
        Time() + L":kein Treiber",
        Time() + L":ERRSTATE DorvexComConstruct: kein Treiber",
        Time() + L":RUNTIME NOT STARTED",
    };
    EXPECT_EQ(LogLines(), expected);
}

TEST_F(RuntimeStartTest, AFailedConstructionNamesTheRuntimeError) {
    Prepare();
    // The failure here is in constructing the runtime itself, so the communication layer is never
    // tried.
    Inject("DorvexConstruct", FaultKind::GlobalError, 1006, "CBF defekt");
    int boxes = 0;
    EXPECT_EQ(Start(0, &boxes), 0);
    EXPECT_EQ(Calls("DorvexComConstruct"), 0u);
    const std::vector<std::wstring> expected{
        Time() + L":CBF defekt",
        Time() + L":DorvexConstruct -> Fehler: CBF defekt",
        Time() + L":RUNTIME NOT STARTED",
    };
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(Error(), L"RUNTIME NOT STARTED");
}

TEST_F(RuntimeStartTest, AFatalErrorInsideTheStartIsReportedNotThrown) {
    Prepare();
    Inject("DorvexComConstruct", FaultKind::Fatal, 0, "Absturz");
    int boxes = 0;
    // The fatal fault comes back as a result of 0 rather than as an exception leaving Start. At
    // least six log lines follow, and the first names the function that crashed.
    EXPECT_EQ(Start(0, &boxes), 0);
    EXPECT_FALSE(dorvex::sim::RuntimeConstructed());
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], Time() + L":DORVEX-FATAL-ERROR bei Ausführung der Funktion 'DorvexComConstruct'.");
}

TEST_F(RuntimeStartTest, ASecondStartDoesNothingAndTheStopClearsTheSession) {
    Prepare(2);
    int boxes = 0;
    // With debug level 2, a second start on a running session returns 1 without building the
    // runtime again, as the single DorvexConstruct call shows.
    ASSERT_EQ(Start(0, &boxes), 1) << Error();
    EXPECT_EQ(Start(0, &boxes), 1);
    EXPECT_EQ(Calls("DorvexConstruct"), 1u);
    EXPECT_NE(session->m_hCard, 0u);

    // Stale error text and an error number are planted first, so that the stop below is seen to
    // reset them along with the card handle and ids.
    session->SetErrorText(L"alt");
    session->m_nLastDorvexErrorNumber = 7;
    ClearLog();
    EXPECT_EQ(manager().DestroyDorvex(session, &log), 1);
    EXPECT_EQ(session->m_bDorvexStarted, 0);
    EXPECT_EQ(session->m_hCard, 0u);
    EXPECT_EQ(session->m_nCardId, 0);
    EXPECT_EQ(session->m_nCableId, 0);
    EXPECT_EQ(session->m_nLastDorvexErrorNumber, 0);
    EXPECT_EQ(Error(), L"");
    EXPECT_EQ(LogLines(), std::vector<std::wstring>{Time() + L":DestroyDorvex -> Ok"});
    EXPECT_FALSE(dorvex::sim::RuntimeConstructed());

    // A stop of a runtime that never started still asks the runtime to tear down.
    EXPECT_EQ(manager().DestroyDorvex(session, &log), 1);
    // Both stops reached the runtime's teardown, the second even though nothing was running.
    EXPECT_EQ(Calls("DorvexDestruct"), 2u);
}

TEST_F(RuntimeStartTest, AFirmwareNameThatCannotBeReadIsLoggedAndTheStartStillSucceeds) {
    Prepare();
    Inject("RMGetCardBootName", FaultKind::GlobalError, 1005, "kein Name");
    int boxes = 0;
    EXPECT_EQ(Start(0, &boxes), 1) << Error();
    EXPECT_EQ(session->m_bDorvexStarted, 1);
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    // The unreadable firmware name is logged twice, as the last two lines, yet the session still
    // counts as started.
    EXPECT_EQ(lines[lines.size() - 2], Time() + L":Der DORVEX-Firmware-Name konnte nicht ermittelt werden.");
    EXPECT_EQ(lines.back(), Time() + L":Der DORVEX-Firmware-Name konnte nicht ermittelt werden.");
}
