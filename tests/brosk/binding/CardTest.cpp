// The interface card of a session, its cable check and the ignition.
#include <functional>
#include <string>

#include "BroskFixture.h"

using dorvex::sim::FaultKind;

class CardTest : public BroskTest {};

// Each row writes its runtime-section lines and a driver whose cable is row.cable, then checks
// CheckCable's result, the cable id the session stores and the error text. With the list "3, 5"
// cable 4 gives 0 and "CABLE NOT ALLOWED 3, 5", the list quoted as written. With "3,5" even cable
// 5 is refused. The check is off with CheckCable=0, with no key at all, and with CheckCable=01.
TEST_F(CardTest, CableCheckAgainstTheAllowedCableTypes) {
    struct Row {
        const char* settings;   // runtime-section lines
        int cable;
        int result;
        const wchar_t* errorText;
    };
    const Row rows[] = {
        {"CheckCable=1\r\nCableId=3, 5\r\n", 5, 1, L""},
        {"CheckCable=1\r\nCableId=3, 5\r\n", 3, 1, L""},
        {"CheckCable=1\r\nCableId=3, 5\r\n", 4, 0, L"CABLE NOT ALLOWED 3, 5"},
        {"CheckCable=1\r\nCableId=3,5\r\n", 5, 0, L"CABLE NOT ALLOWED 3,5"},
        {"CheckCable=1\r\nCableId=3, 5, 17\r\n", 17, 1, L""},
        {"CheckCable=1\r\nCableId=15\r\n", 5, 0, L"CABLE NOT ALLOWED 15"},
        {"CheckCable=0\r\nCableId=3, 5\r\n", 4, 1, L""},
        {"CableId=3, 5\r\n", 4, 1, L""},
        {"CheckCable=01\r\nCableId=3, 5\r\n", 4, 1, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.settings) + " cable " + std::to_string(row.cable));
        // The previous row's session is destroyed and the simulator reset, so each row starts from
        // its own settings with nothing left from the last one.
        if (session) manager().DestroySgCom(session);
        dorvex::sim::Reset();
        WriteWorkshop(1, row.settings, DriverJson(row.cable));
        ASSERT_NE(CreateSession(), nullptr);
        ASSERT_EQ(manager().InitDorvex(session, &log, 0), 1) << Error();
        // Cleared after InitDorvex, so the front line checked below is the first one CheckCable
        // writes.
        ClearLog();
        EXPECT_EQ(session->CheckCable(&log), row.result);
        EXPECT_EQ(session->m_nCableId, row.cable);
        EXPECT_EQ(Error(), row.errorText);
        const auto lines = LogLines();
        ASSERT_FALSE(lines.empty());
        // Not a thesaurus id: the text stands as it is, whatever the cable.
        EXPECT_EQ(lines.front(), Time() + L":+1:@22403");
    }
}

// Switching the check off does not help when the cable type cannot be read: the result is 0, and
// "+1:@22402" is both the error text and the last log line, after the German reason.
TEST_F(CardTest, ACableThatCannotBeReadFailsTheCheckEvenWhenItIsOff) {
    StartSession(1, "CheckCable=0\r\n");
    Inject("SIGetCableType", FaultKind::GlobalError, 1009, "kein Kabel");
    EXPECT_EQ(session->CheckCable(&log), 0);
    EXPECT_EQ(Error(), L"+1:@22402");
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], Time() + L":Die DORVEX-ID konnte nicht ermittelt werden.");
    EXPECT_EQ(lines.back(), Time() + L":+1:@22402");
}

// GetCardBootName returns the name prefixed by "+1:". GetCardId stores the id 4711 in the session
// and fills the caller's buffer with the hardware name, logging the id, the fixed "+1:@22403" line
// and the name, in that order.
TEST_F(CardTest, FirmwareIdentityAndHardwareName) {
    StartSession(2);
    wchar_t text[1024] = {};
    EXPECT_EQ(manager().GetCardBootName(session, &log, text), 1);
    EXPECT_EQ(std::wstring(text), L"+1:ABC V 2.7");

    ClearLog();
    wchar_t hardware[1024] = {};
    EXPECT_EQ(manager().GetCardId(session, hardware, &log), 1);
    EXPECT_EQ(session->m_nCardId, 4711);
    EXPECT_EQ(std::wstring(hardware), L"Dorvex PART-X");
    const std::vector<std::wstring> expected{
        Time() + L":CardId -> '4711'",
        Time() + L":+1:@22403",
        Time() + L":DORVEX-Hardware-Name: Dorvex PART-X",
    };
    EXPECT_EQ(LogLines(), expected);
}

// Each row makes one runtime function fail and expects the operation that reaches it to return 0
// with the row's line last in the log. Only the card-list lock and unlock rows make that line the
// error text. The version and revision rows go through GetCardBootName, and their lines already
// name the firmware 'ABC' read before the failing step.
TEST_F(CardTest, EachFailingStepOfTheCardOperationsLogsItsRow) {
    wchar_t text[1024] = {};
    struct Row {
        const char* function;   // fails with a runtime error
        std::function<int(CSgCom25&, CSgCom25*, CStdioFile*)> operation;
        const wchar_t* lastLine;
        bool errorText;         // the row is the session's error text as well
    };
    // The handle is cleared so that GetCardHandle goes through the card-list lock and unlock that
    // the first two rows make fail.
    const auto cardHandle = [](CSgCom25& m, CSgCom25* s, CStdioFile* l) {
        s->m_hCard = 0;
        return m.GetCardHandle(s, l);
    };
    const auto bootName = [&](CSgCom25& m, CSgCom25* s, CStdioFile* l) { return m.GetCardBootName(s, l, text); };
    const Row rows[] = {
        {"RMLockCardList", cardHandle, L"Die Card-Liste konnte nicht allociert werden.", true},
        {"RMUnlockCardList", cardHandle, L"Die Card-Liste konnte nicht freigegeben werden.", true},
        {"RMGetCardID", [&](CSgCom25& m, CSgCom25* s, CStdioFile* l) { return m.GetCardId(s, text, l); },
         L"Die Card-ID konnte nicht ausgelesen werden.", false},
        {"RMGetCardBootName", bootName, L"Der DORVEX-Firmware-Name konnte nicht ermittelt werden.", false},
        {"RMGetCardFirmwareVersion", bootName, L"Die Version der Firmware 'ABC' konnte nicht ermittelt werden.", false},
        {"RMGetCardFirmwareRevision", bootName, L"Die Revision der Firmware 'ABC' konnte nicht ermittelt werden.",
         false},
        {"RMGetHardwareName", [&](CSgCom25&, CSgCom25* s, CStdioFile* l) { return s->GetHardwareName(l, text); },
         L"Der Name der DORVEX-Hardware konnte nicht ermittelt werden.", false},
    };
    StartSession(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        // Faults from the previous row are dropped so that only this row's function fails, and the
        // log is cleared so that lines.back() belongs to this row.
        dorvex::sim::ClearFaults();
        ClearLog();
        Inject(row.function, FaultKind::GlobalError, 1020, "Karte weg", 1, true);
        EXPECT_EQ(row.operation(manager(), session, &log), 0);
        const auto lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), Time() + L":" + row.lastLine);
        // Else the failing wrapper's own message stays the error text.
        EXPECT_EQ(Error(), row.errorText ? std::wstring(row.lastLine)
                                         : L"ERRSTATE " + std::wstring(win32::AnsiToWide(row.function)) +
                                               L": Karte weg");
    }
}

// The driver reports a 1500-character name, but the caller's buffer holds 1024. GetHardwareName
// copies 1023 characters and the terminator, and the '#' at index 1024 shows that nothing is
// written past the buffer.
TEST_F(CardTest, ALongHardwareNameIsCutToTheCallersBuffer) {
    const std::string name(1500, 'H');
    WriteWorkshop(1, "", DriverJson(5, (R"([ {"id": 9, "hardwareName": ")" + name + R"("} ])").c_str()));
    ASSERT_NE(CreateSession(), nullptr);
    ASSERT_EQ(manager().InitDorvex(session, &log, 0), 1) << Error();
    wchar_t hardware[1025];
    hardware[1024] = L'#';
    EXPECT_EQ(session->GetHardwareName(&log, hardware), 1);
    EXPECT_EQ(std::wstring(hardware), std::wstring(1023, L'H'));
    EXPECT_EQ(hardware[1024], L'#');
}

TEST_F(CardTest, TheLastCardOfTheListBecomesTheSessionsCard) {
    // Three cards, with ids 1, 2 and 3; the card id read afterwards is 3, the last in the list.
    WriteWorkshop(1, "", DriverJson(5, R"([ {"id": 1}, {"id": 2}, {"id": 3} ])"));
    ASSERT_NE(CreateSession(), nullptr);
    ASSERT_EQ(manager().InitDorvex(session, &log, 0), 1) << Error();
    // Cleared so that GetCardHandle searches the list instead of keeping a handle.
    session->m_hCard = 0;
    ASSERT_EQ(manager().GetCardHandle(session, &log), 1) << Error();
    ASSERT_EQ(manager().DVXAPIRMGetCardID(session, &log), 1);
    EXPECT_EQ(session->m_nCardId, 3);
}

TEST_F(CardTest, ACardListWithoutCardsFailsAndIsUnlockedAgain) {
    WriteWorkshop(1, "", DriverJson(5, "[]"));
    ASSERT_NE(CreateSession(), nullptr);
    // The flag is set and the simulator started by hand with the CBF and driver files, without
    // InitDorvex, so the card search runs against a runtime whose card list is empty.
    session->m_bDorvexStarted = 1;   // as far as the card search is concerned
    ASSERT_TRUE(dorvex::sim::Start({}, {(dir / "data/CBF/MCM21T.cbf")}, dir / "data/Driver/dorvex.drv"));
    // The count is taken before the search, so only the unlocks the search makes are compared.
    const unsigned unlocks = Calls("RMUnlockCardList");
    EXPECT_EQ(manager().GetCardHandle(session, &log), 0);
    EXPECT_EQ(Error(), L"Das Cardhandle konnte nicht ermittelt werden.");
    EXPECT_EQ(Calls("RMUnlockCardList"), unlocks + 1);
    // The list can be locked again: nothing was left locked.
    EXPECT_EQ(manager().GetCardHandle(session, &log), 0);
    EXPECT_EQ(Calls("RMUnlockCardList"), unlocks + 2);
}

TEST_F(CardTest, CardOperationsNeedTheRuntime) {
    // No InitDorvex: GetCardHandle returns 0 with the "not initialised" error before it locks any
    // card list.
    WriteWorkshop(1);
    ASSERT_NE(CreateSession(), nullptr);
    EXPECT_EQ(manager().GetCardHandle(session, &log), 0);
    EXPECT_EQ(Error(), L"Der DORVEX ist nicht initialisiert.");
    EXPECT_EQ(Calls("RMLockCardList"), 0u);
    // The export on the library's own object has no runtime either.
    WORD cable = 0;
    EXPECT_EQ(manager().GetCableID(&cable, &log), 0);
}

// A failure of either further-resources call ends in the same TLSlave-Firmware line. After the
// loop the fault injected for CMGetMoreDorvexResources no longer holds, so the last call returns
// 1.
TEST_F(CardTest, FurtherResourcesReportTheSameRow) {
    StartSession(1);
    for (const char* function : {"CMGetMoreDorvexResources", "CMGetMoreDorvexTLResources"}) {
        SCOPED_TRACE(function);
        ClearLog();
        Inject(function, FaultKind::GlobalError, 1000, "nicht da");
        const int result = std::string(function) == "CMGetMoreDorvexResources"
                               ? manager().GetMoreDorvexResources(session, &log)
                               : manager().GetMoreDorvexTLResources(session, &log);
        EXPECT_EQ(result, 0);
        const auto lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), Time() + L":Die TLSlave-Firmware konnte nicht geladen werden.");
    }
    EXPECT_EQ(manager().GetMoreDorvexResources(session, &log), 1);
}

TEST_F(CardTest, IgnitionFollowsTheCardAndReportsRuntimeErrors) {
    // Card 7 reports ignition "on" for one query and then "off", so the first query gives 1 and
    // the next gives 0. A runtime error then makes IsIgnitionOn return 0 and keep the error number
    // and text in the session.
    WriteWorkshop(1, "", DriverJson(5, R"([ {"id": 7, "ignition": [ {"state": "on", "queries": 1}, {"state": "off"} ]} ])"));
    ASSERT_NE(CreateSession(), nullptr);
    ASSERT_EQ(manager().InitDorvex(session, &log, 0), 1) << Error();
    int on = -1;
    EXPECT_EQ(manager().IsIgnitionOn(session, &log, &on), 1);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(manager().IsIgnitionOn(session, &log, &on), 1);
    EXPECT_EQ(on, 0);
    Inject("DorvexCardIgnitionState", FaultKind::GlobalError, 1010, "Karte weg");
    EXPECT_EQ(manager().IsIgnitionOn(session, &log, &on), 0);
    EXPECT_EQ(session->m_nLastDorvexErrorNumber, 1010);
    EXPECT_EQ(session->m_sLastDorvexErrorText, L"Karte weg");
}

// StartSession opens no channel, so clearing the fault memory on channel 1 returns 0 and logs its
// line without ever calling DMClearErrors.
TEST_F(CardTest, ClearingTheFaultMemoryNeedsAnOpenChannel) {
    StartSession(1);
    EXPECT_EQ(manager().ClearECUErrors(session, &log, 1), 0);
    EXPECT_EQ(Calls("DMClearErrors"), 0u);
    EXPECT_EQ(LogLines().back(), Time() + L":Der Fehlerspeicher konnte nicht gelöscht werden.");
}
