// Opening an ECU channel by diagnostic pin and driver type with its communication
// parameters and the second initialisation type, closing it, its parameters and variant.
#include <string>
#include <vector>

#include "BroskFixture.h"

using dorvex::sim::FaultKind;

namespace {

// Pin 14 is served twice, by low-speed and high-speed CAN; the ECU takes only the second
// way of initialisation.
const char* const kChannelEcuJson = R"({
  "ecu": {
    "name": "MCM21T",
    "initType": 2,
    "resources": [ {"pin": 14, "driverType": 2}, {"pin": 14, "driverType": 4}, {"pin": 6, "driverType": 4} ],
    "comParams": {"CP_BAUDRATE": 500000, "CP_REQREPCOUNT": 1},
    "variants": [ {"name": "MCM21T_A", "partNumber": "123", "zgs": 7}, {"name": "MCM21T_B"} ],
    "variant": "MCM21T_A"
  }
})";

}  // namespace

// Each test writes a workshop with the ECU description above and drives InitSg on channel 1, the
// same channel its parameter reads and close calls use.
class ChannelTest : public BroskTest {
protected:
    // Only writes the workshop and creates the session. The runtime is started by InitSg itself or
    // by the test calling InitDorvex.
    void Prepare(int debugLevel = 1) {
        WriteWorkshop(debugLevel, "", DriverJson(), kChannelEcuJson);
        ASSERT_NE(CreateSession(), nullptr);
    }

    // Passes pin, initialisation type and driver type through to InitSg. The 1 after initType is
    // channel 1, whose handle m_hChannel[1] the tests check.
    int Open(int initType, WORD pin = 14, int driverType = 4, ComParameterArray* parameters = nullptr,
             const wchar_t* ecu = L"MCM21T") {
        CString name(ecu);
        return manager().InitSg(session, &name, parameters, pin, initType, 1, &log, 0, 0, driverType, nullptr);
    }

    // Returns the parameter's value on channel 1. For a parameter that cannot be read it gives 0
    // and sets the error text.
    int Parameter(const wchar_t* name) { return manager().GetComParameter(session, name, 1, &log); }
};

// InitSg starts the runtime itself. The ECU takes only type 2, so the type-1 attempt is refused
// and CMInitChannel runs a second time, leaving CP_INITTYPE at 2. The caller's baud rate of 250000
// replaces the CBF's 500000. The log shows the part number "123" as " A123" and ZGS 7 as "007".
TEST_F(ChannelTest, OpensByPinAndDriverTypeWithTheOtherInitialisationAfterARefusal) {
    Prepare(2);
    CComParameter baudrate;
    baudrate.m_sName = L"CP_BAUDRATE";
    baudrate.m_nValue = 250000;
    baudrate.m_nKind = 3;
    ComParameterArray parameters;
    parameters.Add(&baudrate);

    ASSERT_EQ(Open(1, 14, 4, &parameters), 1) << Error();
    EXPECT_EQ(session->m_bDorvexStarted, 1);
    EXPECT_EQ(Calls("CMInitChannel"), 2u);
    EXPECT_EQ(Parameter(L"CP_INITTYPE"), 2);
    EXPECT_EQ(Parameter(L"CP_BAUDRATE"), 250000);
    EXPECT_EQ(session->m_sChannelVariant[1], L"MCM21T_A");
    // The channel runs on the high-speed resource of the pin.
    wchar_t connector[255], gateway[255], member[255];
    ASSERT_EQ(manager().GetBUSInfo(session, connector, gateway, member, 1, &log), 1);
    EXPECT_EQ(std::wstring(connector), L"DRIVER_TYPE_CANHS");

    const auto lines = LogLines();
    const auto has = [&](const std::wstring& text) {
        return std::find(lines.begin(), lines.end(), Time() + L":" + text) != lines.end();
    };
    for (const wchar_t* text : {L"CCGetComParameter vorher 'CP_INITTYPE' -> 1", L"CCGetComParameter nacher 'CP_INITTYPE' -> 1",
                                L"CCGetComParameter vorher 'CP_BAUDRATE' -> 500000",
                                L"CCGetComParameter nacher 'CP_BAUDRATE' -> 250000",
                                L"CCGetComParameter nacher 'CP_INITTYPE' -> 2", L"SetComParameter -> Ok",
                                L"verwendete Variante: MCM21T_A",
                                L"Die CBF-Variante hat die QZ-Sachnummer  A123 mit ZGS 007", L"OpenCannel -> Ok",
                                L"InitSg -> Ok"}) {
        EXPECT_TRUE(has(text)) << text;
    }
    // The first refusal is not reported as a failure, because the second initialisation succeeded.
    EXPECT_FALSE(has(L"Der Channel des Steuergerätes 'MCM21T' konnte nicht initialisiert werden."));
}

// With type 0 no communication parameter is set and no other type is tried, so a single refused
// initialisation fails the open. No channel stays open and the handle stays 0.
TEST_F(ChannelTest, InitialisationTypeZeroSetsNothingAndTriesOnce) {
    Prepare();
    EXPECT_EQ(Open(0), 0);
    EXPECT_EQ(Calls("CMInitChannel"), 1u);
    EXPECT_EQ(Calls("CCSetComParameter"), 0u);
    EXPECT_EQ(dorvex::sim::OpenChannelCount(), 0u);
    EXPECT_EQ(session->m_hChannel[1], 0u);
    EXPECT_EQ(LogLines().back(), Time() + L":Der Channel des Steuergerätes 'MCM21T' konnte nicht initialisiert werden.");
}

// Pin 14 is served with driver types 2 and 4, and pin 6 only with 4, so 6/2 and 9/4 find nothing
// and fail with an empty error text. An ECU that is not described fails with "NO RESOURCE". The
// count of open channels equals the result in each row.
TEST_F(ChannelTest, AChannelIsOpenedOnlyWhereThePinAndTheDriverTypeMatch) {
    struct Row {
        WORD pin;
        int driverType;
        int result;
        const wchar_t* ecu;
        const wchar_t* errorText;
    };
    for (const Row& row : {Row{14, 2, 1, L"MCM21T", L""}, Row{6, 4, 1, L"MCM21T", L""}, Row{6, 2, 0, L"MCM21T", L""},
                           Row{9, 4, 0, L"MCM21T", L""}, Row{14, 4, 0, L"CPC301T", L"NO RESOURCE"}}) {
        SCOPED_TRACE(std::to_wstring(row.pin) + L"/" + std::to_wstring(row.driverType) + L" " + row.ecu);
        Prepare();
        EXPECT_EQ(Open(2, row.pin, row.driverType, nullptr, row.ecu), row.result) << Error();
        EXPECT_EQ(dorvex::sim::OpenChannelCount(), static_cast<std::size_t>(row.result));
        EXPECT_EQ(Error(), row.errorText);
        // Each row tears everything down and resets the simulator, so the next Prepare starts with
        // no runtime and no open channel.
        manager().DestroyDorvex(session, &log);
        manager().DestroySgCom(session);
        session = nullptr;
        dorvex::sim::Reset();
    }
}

// Once CMLockResources has succeeded, every way out of InitSg calls CMUnlockResources exactly
// once. A refused lock leaves nothing to unlock, so that row expects 0.
TEST_F(ChannelTest, EveryWayOutAfterTheResourcesAreLockedUnlocksThemAgain) {
    struct Row {
        const char* name;
        std::vector<const char*> failing;   // each fails on every call with a global error
        const char* nothing;                // returns its empty value without an error
        WORD pin;
        int initType;
        const wchar_t* lastLine;            // nullptr: no line of its own
        unsigned unlocks;
    };
    const Row rows[] = {
        {"lock refused", {"CMLockResources"}, nullptr, 14, 2,
         L"Die DORVEX-Ressourcen konnten nicht reserviert werden.", 0},
        {"no count", {"CMGetNumberOfAvailableEcuResources"}, nullptr, 14, 2,
         L"Die Anzahl der Steuergeräte-Ressourcen konnte nicht ermittelt werden.", 1},
        {"no resource", {"CMGetAvailableEcuResource"}, nullptr, 14, 2,
         L"Die Ressource zu dem Steuergerät 'MCM21T' konnte nicht geöffnet werden.", 1},
        {"no pin", {"RMGetResourceNumber"}, nullptr, 14, 2,
         L"Der Diagnose-Pin zur Ressource des Steuergerätes 'MCM21T' konnte nicht ermittelt werden.", 1},
        {"no driver type", {"RMGetResourceCode"}, nullptr, 14, 2, L"Der Treiber-Type konnte nicht ermittelt werden.", 1},
        {"channel refused", {"CMOpenChannel"}, nullptr, 14, 2,
         L"Der Channel zum Steuergerät 'MCM21T' konnte nicht geöffnet werden.", 1},
        // The search finds no resource of the pin: nothing to say, but nothing left locked.
        {"no matching resource", {}, nullptr, 9, 2, nullptr, 1},
        {"initialisation and close refused", {"CMInitChannel", "CMCloseChannel"}, nullptr, 14, 0,
         L"Der Channel zu dem Steuergerät 'MCM21T' konnte nicht geschlossen werden.", 1},
        // A channel that opened without a handle cannot be closed again either.
        {"channel without handle", {}, "CMOpenChannel", 14, 2,
         L"Der Channel zu dem Steuergerät 'MCM21T' konnte nicht geschlossen werden.", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (session) manager().DestroySgCom(session);
        session = nullptr;
        dorvex::sim::Reset();
        Prepare();
        // The faults are injected only after InitDorvex, so starting the runtime is not affected
        // and only the open fails.
        ASSERT_EQ(manager().InitDorvex(session, &log, 0), 1) << Error();
        ClearLog();
        for (const char* function : row.failing) Inject(function, FaultKind::GlobalError, 1000, "nein", 1, true);
        // CMOpenChannel then succeeds but returns no handle, and closing the handle-less channel
        // fails.
        if (row.nothing) Inject(row.nothing, FaultKind::Nothing);
        EXPECT_EQ(Open(row.initType, row.pin), 0);
        EXPECT_EQ(Calls("CMUnlockResources"), row.unlocks);
        if (row.lastLine) {
            const auto lines = LogLines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), Time() + L":" + row.lastLine);
        }
    }
}

// The driver reports cable 5, but only 3 is allowed. InitSg opens the channel, the cable check
// refuses it, and the channel is closed again, so none stays open.
TEST_F(ChannelTest, ACableThatIsNotAllowedClosesTheChannelAgain) {
    WriteWorkshop(1, "CheckCable=1\r\nCableId=3\r\n", DriverJson(5), kChannelEcuJson);
    ASSERT_NE(CreateSession(), nullptr);
    EXPECT_EQ(Open(2), 0);
    EXPECT_EQ(Error(), L"CABLE NOT ALLOWED 3");
    EXPECT_EQ(Calls("CMCloseChannel"), 1u);
    EXPECT_EQ(dorvex::sim::OpenChannelCount(), 0u);
}

TEST_F(ChannelTest, ClosingEndsTheCommunicationAndClearsTheSessionsError) {
    Prepare();
    // On a channel that was never opened CloseChannel returns 1 without calling CMExitChannel or
    // CMCloseChannel.
    EXPECT_EQ(manager().CloseChannel(session, 1, &log), 1);   // nothing open: nothing to do
    EXPECT_EQ(Calls("CMExitChannel") + Calls("CMCloseChannel"), 0u);

    ASSERT_EQ(Open(2), 1) << Error();
    // A failed read sets the error text and number, so the close below is seen to clear both.
    EXPECT_EQ(Parameter(L"CP_UNKNOWN"), 0);
    EXPECT_EQ(Error(), L"Der Kommunikationsparameter 'CP_UNKNOWN' konnte nicht gelesen werden.");
    EXPECT_NE(session->m_nLastDorvexErrorNumber, 0);

    EXPECT_EQ(manager().CloseChannel(session, 1, &log), 1);
    EXPECT_EQ(session->m_hChannel[1], 0u);
    EXPECT_EQ(Error(), L"");
    EXPECT_EQ(session->m_nLastDorvexErrorNumber, 0);
    // The close sets the stop flag that a bus monitor polls.
    EXPECT_EQ(session->m_bStopMonitoring, 1);
    EXPECT_EQ(dorvex::sim::OpenChannelCount(), 0u);
    EXPECT_EQ(session->m_sChannelVariant[1], L"MCM21T_A");   // kept until overwritten
}

// The exit fails with a channel error and the close with a global error. CloseConnection returns
// 0, logs both steps and keeps both the handle and the runtime. The second call, with the faults
// gone, closes the channel and also ends the runtime.
TEST_F(ChannelTest, AChannelThatWillNotCloseKeepsItsHandleAndTheRuntime) {
    Prepare();
    ASSERT_EQ(Open(2), 1) << Error();
    Inject("CMExitChannel", FaultKind::ChannelError, 2010, "weg");
    Inject("CMCloseChannel", FaultKind::GlobalError, 1014, "belegt");
    EXPECT_EQ(manager().CloseConnection(session, 1, &log), 0);
    EXPECT_NE(session->m_hChannel[1], 0u);
    EXPECT_EQ(session->m_bDorvexStarted, 1);
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), Time() + L":Die Kommunikation über den Channel konnte nicht beendet werden."),
              lines.end());
    EXPECT_EQ(lines.back(), Time() + L":Der Channel konnte nicht geschlossen werden.");

    EXPECT_EQ(manager().CloseConnection(session, 1, &log), 1);
    EXPECT_EQ(session->m_bDorvexStarted, 0);
    EXPECT_FALSE(dorvex::sim::RuntimeConstructed());
    // Without a runtime there is nothing to close.
    dorvex::sim::ClearTrace();
    EXPECT_EQ(manager().CloseConnection(session, 1, &log), 1);
    EXPECT_TRUE(dorvex::sim::Trace().empty());
}

// Selecting a variant the CBF describes calls CMSelectVariant and logs it. A name the CBF lacks
// fails with its own error without a second CMSelectVariant call. Channel 2 was never opened, so
// there is no ECU handle for it.
TEST_F(ChannelTest, SelectsOnlyAVariantOfTheEcuDescription) {
    Prepare();
    ASSERT_EQ(Open(2), 1) << Error();
    ClearLog();
    EXPECT_EQ(manager().SelectVariant(session, &log, 1, L"MCM21T_B"), 1) << Error();
    EXPECT_EQ(LogLines().back(), Time() + L":Variante 'MCM21T_B' wurde gesetzt.");
    CString variant;
    ASSERT_EQ(manager().DVXAPICMGetVariantName(session, &log, 1, &variant), 1);
    EXPECT_EQ(variant, L"MCM21T_B");

    EXPECT_EQ(manager().SelectVariant(session, &log, 1, L"MCM21T_C"), 0);
    EXPECT_EQ(Error(), L"Die Variante 'MCM21T_C' konnte im CBF nicht gefunden werden.");
    EXPECT_EQ(Calls("CMSelectVariant"), 1u);
    // The list the runtime made for the search was given back.
    EXPECT_EQ(Calls("DorvexANewList"), 4u);
    EXPECT_EQ(manager().SelectVariant(session, &log, 2, L"MCM21T_A"), 0);
    EXPECT_EQ(Error(), L"Das Steuergeräte-Handle konnte nicht ermittelt werden.");
}
