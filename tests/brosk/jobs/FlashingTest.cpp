// Flashing a simulated ECU from a flash-ware file by the flash key of a part number:
// the flash table in the log, the meanings chosen, and every step that can fail.
#include <algorithm>
#include <string>
#include <vector>

#include "BroskFixture.h"
#include "FlashWare.h"
#include "common/PartNumberEntry.h"
#include "brosk/jobs/Brosk.h"

namespace {

using dorvex::sim::FaultKind;

// The rulers that frame the flash table in the log: a row of 125 equals signs opens and closes
// each area, and a row of 125 dashes opens each meaning, as the expected lines of the first test
// show.
const std::wstring kEquals(125, L'=');
const std::wstring kDashes(125, L'-');

// The constructor reserves room for four entries, so the references that Entry returns and the
// pointers that Flash hands to the library stay valid for up to four entries in one test.
class FlashingTest : public BroskTest {
protected:
    void SetUp() override {
        BroskTest::SetUp();
        // The flash-ware file is written once per test under the part number's name, and its path
        // is the file name every entry gets unless it names another.
        file = dir.write("flash/A1234567890.cff", FlashWareJson()).wstring();
    }

    // The channel in slot 1 must be open before Flash, which always flashes through slot 1; the
    // test of the file refused before the runtime started skips this on purpose.
    void Start() {
        StartSession(1);
        OpenChannel(1);
    }

    // ZGS "002" selects the meanings CODE_002 and DATA_002 of the written file; "009" matches none
    // of them. An empty cff falls back to the file from SetUp.
    PartNumberEntry& Entry(const wchar_t* zgs = L"002", std::wstring cff = {}) {
        auto& entry = entries.emplace_back();
        entry.m_strPartNumber = L"A1234567890";
        entry.m_strZGS = zgs;
        entry.m_strFlashFileName = cff.empty() ? file : cff;
        return entry;
    }

    // The list is rebuilt from the entries on each call, so the failing-step test can flash the
    // same entry again after each failure; the result is 1 on success and 0 on failure.
    int Flash() {
        CPtrArray list;
        for (PartNumberEntry& entry : entries) list.Add(&entry);
        return BroskDoFlashing(session, 1, &log, &list, CString(L"nicht gelesen"));
    }

    // True when the lines appear in the log in this order, others between them allowed.
    bool LoggedInOrder(const std::vector<std::wstring>& wanted) {
        // Each search starts just after the previous match, so a line is matched at most once:
        // wanted {a, b} against the log [b, a, x, b] finds a at index 1 and b at index 3 and
        // answers true.
        const std::vector<std::wstring> messages = Messages();
        auto at = messages.begin();
        for (const std::wstring& line : wanted) {
            at = std::find(at, messages.end(), line);
            if (at == messages.end()) return false;
            ++at;
        }
        return true;
    }

    std::wstring file;
    std::vector<PartNumberEntry> entries = {};

    FlashingTest() { entries.reserve(4); }
};

}  // namespace

TEST_F(FlashingTest, AFlashByFlashKeyLogsTheTableAndTheEcuKeepsTheKey) {
    Start();
    Entry();
    ClearLog();
    // The trace is emptied after Start, so the calls counted below are those of this flashing
    // alone.
    dorvex::sim::ClearTrace();
    // The flashing must succeed, or the log and flash checks below would only repeat its failure.
    ASSERT_EQ(Flash(), 1) << Error();

    // Per area, the meaning whose key ends in the entry's ZGS 002 is flashed and CODE_001 is not;
    // DATA holds only one meaning.
    const std::vector<std::wstring> expected = {
        L"QZ-Sachnummer 'A1234567890', ZGS '002', Dateiname '" + file + L"'",
        L"CFF-File hinzufügen: " + file,
        kEquals,
        L"Area: CODE",
        kDashes,
        L"CODE_002                                          |1234567890_002 |2         |",
        L"Segment 1                                         |0X00010000     |4096      |",
        L"Segment 2                                         |0X00020000     |512       |",
        L"Meaning wird geflasht",
        kDashes,
        L"CODE_001                                          |1234567890_001 |1         |",
        L"Segment 1                                         |0X00010000     |4096      |",
        L"Meaning wird nicht geflasht",
        kEquals,
        L"",
        kEquals,
        L"Area: DATA",
        kDashes,
        L"DATA_002                                          |1234567890_002 |2         |",
        L"Segment 1                                         |0X00080000     |256       |",
        L"Meaning wird geflasht",
        kEquals,
        L"",
        L"Flashen wird durchgeführt.",
        L"Entferne CFF-File: " + file,
    };
    EXPECT_EQ(Messages(), expected);

    // Both meanings of the key were chosen before the one download.
    std::vector<std::string> calls;
    // Only the two calls of interest are kept, so their order shows that both meanings were chosen
    // before the single DMFlashDoCoding.
    for (const auto& entry : dorvex::sim::Trace()) {
        if (entry.function == "DMFlashSetMeaningByFlashKey" || entry.function == "DMFlashDoCoding") {
            calls.push_back(entry.function);
        }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"DMFlashSetMeaningByFlashKey", "DMFlashSetMeaningByFlashKey",
                                               "DMFlashDoCoding"}));
    // After the flashing the simulated ECU holds the key in both areas.
    const std::map<std::string, std::string> flashed{{"CODE", kFlashKey}, {"DATA", kFlashKey}};
    EXPECT_EQ(dorvex::sim::FlashedKeys("MCM21T"), flashed);
}

TEST_F(FlashingTest, EachFailingStepEndsTheFlashingWithItsRowsAndCleansUp) {
    struct Row {
        const char* function;
        // Counts calls within one flashing: DMFlashGetAreaName fails at call 1 with the row for
        // the name and at call 2 with the row for the extended name.
        unsigned call;                    // the call of the function that fails
        std::vector<std::wstring> tail;   // the lines the failure ends with, in order
    };
    const std::wstring removing = L"Entferne CFF-File: " + file;
    // A failure while the flash table is read or flashed: its row, then the entry's.
    const auto inTable = [&](const std::wstring& row) {
        // The entry's own line and the removal of the file follow the failing row, because the
        // file was added before the table was read.
        return std::vector<std::wstring>{row, L"Das Steuergerät konnte nicht geflasht werden.", removing};
    };
    // A failed DMFlashAddCFFs ends with no removal line, since no file was added; a failed
    // DMFlashRemoveCFFs ends with the runtime's status line and its own row.
    const std::vector<Row> rows = {
        {"DMFlashAddCFFs", 1, {L"Das CFF-File '" + file + L"' konnte nicht hinzugefügt werden."}},
        {"DMFlashInit", 1, {L"Der Modus 'Flashen' konnte nicht initialisiert werden.", removing}},
        {"DMFlashGetNumberOfAreas", 1, inTable(L"Die Anzahl der FlashAreas konnte nicht ermittelt werden.")},
        {"DMFlashGetAreaName", 1, inTable(L"Der Name der FlashArea konnte nicht ermittelt werden.")},
        {"DMFlashGetAreaName", 2, inTable(L"Der erwiterte Name der FlashArea konnte nicht ermittelt werden.")},
        {"DMFlashGetAreaHandleByIndex", 2, inTable(L"Das Handle der FlashArea konnte nicht ermittelt werden.")},
        {"DMFlashAreaNumberOfMeanings", 1,
         inTable(L"Die Anzahl der Meanings der FlashArea 'CODE' konnte nicht ermittelt werden.")},
        {"DMFlashAreaGetMeaning", 2, inTable(L"Der Name des Meanings der FlashArea 'CODE' konnte nicht ermittelt werden.")},
        {"DMFlashAreaMeaningGetFlashKeyByIndex", 1,
         inTable(L"Der FlashKey des Meanings 'CODE_002' konnte nicht ermittelt werden.")},
        {"DMFlashGetPriorityByFlashKey", 3,
         inTable(L"Die Priorität des FlashKeys '1234567890_002' konnte nicht ermittelt werden.")},
        {"DMFlashAreaMeaningGetNumberOfSegments", 1,
         inTable(L"Die Anzahl der Segmente konnten nicht aus dem Meaning 'CODE_002' ermittelt werden.")},
        {"DMFlashAreaMeaningGetSegmentInfo", 2,
         inTable(L"Es konnten keine Segment-Informationen vom Meaning 'CODE_002' ermittelt werden.")},
        // The row names the key twice, as the catalogue has it.
        {"DMFlashSetMeaningByFlashKey", 2,
         inTable(L"Der FlashKey '1234567890_002' konnte in dem Meaning '1234567890_002' nicht gesetzt werden.")},
        {"DMFlashDoCoding", 1, inTable(L"Flashen konnte nicht durchgeführt werden.")},
        {"DMFlashExit", 1, {L"Der Modus 'Flashen' konnte nicht beendet werden.", removing}},
        {"DMFlashRemoveCFFs", 1, {L"STATUS DMFlashRemoveCFFs (DVXAPIDMFlashRemoveCFFs()): Fehler", L"Das CFF-File '" + file + L"' konnte nicht aus dem DORVEX entfernt werden."}},
    };
    Start();
    Entry();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.function) + " call " + std::to_string(row.call));
        ClearLog();
        // Each row injects a global error of number 1500 and text "Fehler" at the given call of
        // its function.
        Inject(row.function, FaultKind::GlobalError, 1500, "Fehler", row.call);
        EXPECT_EQ(Flash(), 0);
        const std::vector<std::wstring> messages = Messages();
        ASSERT_GE(messages.size(), row.tail.size());
        // Only the last lines of the log are compared, as many as the row lists, so the lines
        // before the failure may vary from row to row.
        EXPECT_EQ(std::vector<std::wstring>(messages.end() - static_cast<std::ptrdiff_t>(row.tail.size()), messages.end()),
                  row.tail);
        EXPECT_EQ(BroskApp().m_Flashing.m_Areas.GetSize(), 0);
        // What the failure leaves lets the next flashing start afresh; a file that could not
        // be removed is removed first.
        dorvex::sim::ClearFaults();
        // After a failed removal the file is still in the runtime, so it is removed through the
        // manager before the next flashing adds it again.
        if (row.function == std::string("DMFlashRemoveCFFs")) {
            EXPECT_EQ(manager().DVXAPIDMFlashRemoveCFFs(session, 1, CString(file), &log), 1);
        }
        // A second flashing without faults must succeed, which shows the failure left neither
        // areas nor files behind.
        EXPECT_EQ(Flash(), 1) << Error();
    }
}

TEST_F(FlashingTest, AFailureAtHalfTheDownloadIsNoSuccess) {
    Start();
    // This entry names its own file, whose coding breaks at 50 percent with error 1600 and the
    // text "Abbruch".
    Entry(L"002", dir.write("flash/failing.cff", FlashWareJson(0, R"({"percent": 50, "number": 1600, "text": "Abbruch"})"))
                      .wstring());
    ClearLog();
    EXPECT_EQ(Flash(), 0);
    EXPECT_TRUE(LoggedInOrder({L"Flashen wird durchgeführt.", L"Abbruch", L"Flashen konnte nicht durchgeführt werden.",
                               L"Das Steuergerät konnte nicht geflasht werden."}))
        << testing::PrintToString(Messages());
    // The broken download leaves no key in any area of the ECU.
    EXPECT_TRUE(dorvex::sim::FlashedKeys("MCM21T").empty());
}

TEST_F(FlashingTest, AFileWithoutTheWantedKeyIsNotFlashed) {
    Start();
    Entry(L"009");
    ClearLog();
    EXPECT_EQ(Flash(), 0);
    EXPECT_TRUE(LoggedInOrder({L"Meaning wird nicht geflasht", L"Es wurde kein passendes Meaning gefunden.",
                               L"Flashen wird nicht durchgeführt.", L"Das Steuergerät konnte nicht geflasht werden."}));
    // With no matching meaning, no coding is started, yet the file is still removed exactly once.
    EXPECT_EQ(Calls("DMFlashDoCoding"), 0u);
    EXPECT_EQ(Calls("DMFlashRemoveCFFs"), 1u);
}

TEST_F(FlashingTest, AFileAddedBeforeTheRuntimeStartedIsRefusedWithoutARuntimeCall) {
    WriteWorkshop(1);
    // The session is created without starting the runtime, so adding the file is refused before
    // any runtime call.
    ASSERT_NE(CreateSession(), nullptr);
    Entry();
    ClearLog();
    EXPECT_EQ(Flash(), 0);
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{
                              L"QZ-Sachnummer 'A1234567890', ZGS '002', Dateiname '" + file + L"'",
                              L"Das CFF-File '" + file + L"' kann nicht hinzugefügt werden.",
                              L"DORVEX ist nicht initialisiert.",
                              L"Das CFF-File '" + file + L"' konnte nicht hinzugefügt werden.",
                          }));
    EXPECT_EQ(Calls("DMFlashAddCFFs"), 0u);
    // The refusal is logged but leaves the session's error text empty.
    EXPECT_STREQ(BroskGetErrorText(session), L"");
}

TEST_F(FlashingTest, WhatNeedsNoRuntimeCallMakesNone) {
    Start();
    dorvex::sim::ClearTrace();
    // An empty list is flashed at once.
    EXPECT_EQ(Flash(), 1);
    // The progress without a running coding, and with one but no channel in the slot.
    float progress = 7;
    EXPECT_EQ(BroskGetFlashDownloadProgress(session, 1, &log, &progress), 0);
    // The flag is set by hand so that the second call gets past the check for a running coding and
    // is refused because slot 5 has no channel.
    session->m_bFlashCodingRunning = 1;
    EXPECT_EQ(BroskGetFlashDownloadProgress(session, 5, &log, &progress), 0);
    session->m_bFlashCodingRunning = 0;
    // Both refused calls left the caller's progress at its starting value of 7.
    EXPECT_EQ(progress, 7.0f);
    EXPECT_TRUE(dorvex::sim::Trace().empty());
    EXPECT_STREQ(BroskGetErrorText(session), L"");
}
