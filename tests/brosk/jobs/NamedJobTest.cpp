// Named diagnostic jobs against a simulated ECU: inputs by type, typed results, runtime
// errors that end the job or are tolerated within the time-out, negative answers and the
// checks of the caller's records.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BroskFixture.h"

using dorvex::sim::FaultKind;

namespace {

// The request of ReadValues carries the chosen side (its index) and the number (two bytes,
// high byte first); only the choice "Rechts" and the number 42 get the ECU's answer.
std::string JobEcuJson() {
    // The dump value is far longer than a result record can hold; the Huge test expects it to be
    // refused with only 16392 bytes available.
    const std::string huge(2 * 20000, 'A');
    // 5000 characters is more than a string result keeps; the LongText test expects only the first
    // 4097 to arrive.
    const std::string longText(5000, 'x');
    // The raw rule answers only the exact request 31 01 01 00 2A. Choosing "Rechts" sends index
    // 01, and the number 42 is sent as 00 2A. Each presentation's "answer" is an offset into the
    // reply 71 01 02 01 0A FF 00 41 42 43. The uword at offset 2 is 02 01, the three-byte dump at
    // 4 is 0A FF 00, and the string at 7 is 41 42 43.
    return R"({ "ecu": {
      "name": "MCM21T",
      "resources": [ {"pin": 14, "driverType": 4} ],
      "services": [
        { "name": "ReadValues", "request": "31 01",
          "preparations": [ {"type": "choice", "choices": ["Links", "Rechts"]}, {"type": "uword"} ],
          "presentations": [
            {"type": "uword", "answer": 2},
            {"type": "dump", "answer": 4, "length": 3},
            {"type": "string", "answer": 7, "length": 3},
            {"type": "float", "value": 1.5},
            {"type": "bool", "value": -1},
            {"type": "ubyte", "value": 127},
            {"type": "ulong", "value": 70000},
            {"type": "sword", "value": -2}
          ] },
        { "name": "Flaky", "presentations": [ {"type": "uword", "value": 7} ],
          "failures": [ {"attempt": 1, "kind": "channel", "number": 2010, "text": "keine Antwort"},
                        {"attempt": 2, "kind": "channel", "number": 2010, "text": "keine Antwort"} ] },
        { "name": "Broken", "failures": [ {"attempt": 1, "every": true, "kind": "global", "number": 1030, "text": "kaputt"} ] },
        { "name": "Refused", "negative": true, "presentations": [ {"type": "uword", "value": 3} ] },
        { "name": "Float", "preparations": [ {"type": "float"} ] },
        { "name": "Plain" },
        { "name": "Dump", "preparations": [ {"type": "dump", "length": 4} ] },
        { "name": "Words", "preparations": [ {"type": "uword"}, {"type": "ulong"}, {"type": "string"} ] },
        { "name": "Results", "presentations": [ {"type": "bool", "value": 1}, {"type": "dump", "value": "0A0B"} ] },
        { "name": "Huge", "presentations": [ {"type": "dump", "value": ")" + huge + R"("} ] },
        { "name": "LongText", "presentations": [ {"type": "string", "value": ")" + longText + R"("} ] }
      ],
      "raw": { "rules": [ {"request": "31 01 01 00 2A", "answer": [ {"data": "71 01 02 01 0A FF 00 41 42 43"} ]} ] }
    } })";
}

}  // namespace

// Each test starts with a session running the job ECU, an open channel and an empty log, so log
// assertions see only that test's lines.
class NamedJobTest : public BroskTest {
protected:
    void SetUp() override {
        BroskTest::SetUp();
        // The session is started with the JSON above, so every service named in a test exists in
        // the simulation.
        StartSession(1, "", JobEcuJson());
        OpenChannel(1);
        // The log is cleared so that start-up lines do not count in LogLines() or Logged().
        ClearLog();
    }

    // Wraps DoJob for the fixture's session and log. Delay and timeout default to 0 and the
    // tolerated list to null, so a plain call runs the service once and ends on the first runtime
    // error. The return value is DoJob's own: 1 when the job is done, 0 when it fails.
    int Run(const wchar_t* service, PrepPresArray* preparations, PrepPresArray* presentations, int delay = 0,
            int timeout = 0, CPtrArray* tolerated = nullptr) {
        CString name(service);
        return manager().DoJob(session, &name, preparations, presentations, delay, timeout, tolerated, 1, &log);
    }

    // Every log line carries the Time() prefix and a colon before its text.
    std::wstring Line(const std::wstring& text) const { return Time() + L":" + text; }

    // Searches the whole log for an exact line, for checks where other lines may follow.
    bool Logged(const std::wstring& text) {
        const auto lines = LogLines();
        return std::find(lines.begin(), lines.end(), Line(text)) != lines.end();
    }
};

TEST_F(NamedJobTest, AChoiceAndANumberGoInAndTypedResultsComeBack) {
    Records inputs;
    inputs.Text(DSP_TYPE_CHOICE, "Rechts");
    inputs.Add(DSP_TYPE_UWORD, {42, 0});
    Records results;
    // There is one record per presentation of ReadValues, eight in all. Each is preset to
    // DSP_TYPE_MAX, so an unread record can be told from a read one.
    for (int i = 0; i < 8; ++i) results.Add(DSP_TYPE_MAX);
    // This marker shows later that record 7, the sword, is never written.
    results[7]->data[0] = 0x55;

    // The job counts as done (1) even though one result type cannot be read.
    ASSERT_EQ(Run(L"ReadValues", &inputs.list, &results.list), 1) << Error();

    struct Expected {
        int type;
        std::vector<unsigned char> bytes;
        const wchar_t* line;
    };
    // Worked values, stored least significant byte first. The uword bytes 02 01 give 0x0201 = 513.
    // The float 1.5 is 0x3FC00000 in IEEE 754. The bool -1 fills four bytes with FF. The ulong
    // 70000 is 0x00011170. The ubyte 127 is logged in hex as 7F.
    const Expected expected[] = {
        {DSP_TYPE_UWORD, {0x01, 0x02}, L"VALUE <DSP_TYPE_UWORD> 513"},
        {DSP_TYPE_DUMP, {0x0A, 0xFF, 0x00}, L"VALUE <DSP_TYPE_DUMP> 0AFF00"},
        {DSP_TYPE_STRING, {'A', 'B', 'C', 0}, L"VALUE <DSP_TYPE_STRING> ABC"},
        {DSP_TYPE_FLOAT, {0x00, 0x00, 0xC0, 0x3F}, L"VALUE <DSP_TYPE_FLOAT> 1.500000"},
        {DSP_TYPE_BOOL, {0xFF, 0xFF, 0xFF, 0xFF}, L"VALUE <DSP_TYPE_BOOL> -1"},
        {DSP_TYPE_UBYTE, {0x7F}, L"VALUE <DSP_TYPE_UBYTE> 7F"},
        {DSP_TYPE_ULONG, {0x70, 0x11, 0x01, 0x00}, L"VALUE <DSP_TYPE_ULONG> 70000"},
    };
    // Only seven presentations have readers; the eighth is checked separately below.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i]->type, expected[i].type);
        // Only the expected bytes are compared. The string entry includes its terminating zero.
        EXPECT_TRUE(std::equal(expected[i].bytes.begin(), expected[i].bytes.end(), results[i]->data));
        EXPECT_TRUE(Logged(expected[i].line)) << expected[i].line;
    }
    EXPECT_EQ(results[1]->length, 3);
    EXPECT_EQ(results[0]->length, 0);   // only a dump sets the length
    // A result type without a reader leaves its record alone and is reported.
    EXPECT_EQ(results[7]->type, DSP_TYPE_MAX);
    EXPECT_EQ(results[7]->data[0], 0x55);
    // The unread sword is reported through the session's error text, yet the job still returns 1.
    EXPECT_EQ(Error(), L"Der Rückgabewert vom Type 'DSP_TYPE_SWORD' des Dienstes 'ReadValues' ist in der Funktion "
                       L"'DoJob()' nicht bedatet.");
    // The IO object is deleted exactly once, even when a result was not read.
    EXPECT_EQ(Calls("DMDeleteDiagServiceIO"), 1u);
}

TEST_F(NamedJobTest, AnotherChoiceOrNumberGetsANegativeAnswer) {
    Records inputs;
    // "Links" sends index 00, which matches no raw rule, so the ECU answers negatively.
    inputs.Text(DSP_TYPE_CHOICE, "Links");
    inputs.Add(DSP_TYPE_UWORD, {42, 0});
    Records results;
    for (int i = 0; i < 8; ++i) results.Add(DSP_TYPE_MAX);
    EXPECT_EQ(Run(L"ReadValues", &inputs.list, &results.list), 0);
    // The negative answer's error text becomes both the job's error and the last log line.
    EXPECT_EQ(Error(), L"+1:@22399");
    EXPECT_EQ(LogLines().back(), Line(L"+1:@22399"));
    EXPECT_EQ(Calls("DMDeleteDiagServiceIO"), 1u);
}

TEST_F(NamedJobTest, RefusedInputsEndTheJobBeforeTheServiceRuns) {
    struct Case {
        const wchar_t* service;
        std::function<void(Records&)> build;
        bool withList;
        std::wstring errorText;   // empty: unchanged
        std::vector<std::wstring> lines;
    };
    const std::wstring notRun = L"Der Dienst 'ReadValues' kann nicht ausgeführt werden.";
    // Cases: no input list at all; three inputs for two preparations; a choice name that differs
    // only in case; a ulong where a uword is expected; and a 3-byte dump for a 4-byte dump
    // preparation. The last two leave the error text unchanged and only log their reason.
    const Case cases[] = {
        {L"ReadValues", nullptr, false,
         L"Der Dienst 'ReadValues' kann nicht ausgeführt werden, da keine Übergabeparameter übergeben wurden.", {}},
        {L"ReadValues",
         [](Records& r) {
             r.Text(DSP_TYPE_CHOICE, "Rechts");
             r.Add(DSP_TYPE_UWORD, {42, 0});
             r.Add(DSP_TYPE_UWORD, {1, 0});
         },
         true, L"Es wurden nicht die erforderliche Anzahl von 2 Übergabeparameter an den Dienst 'ReadValues' übergeben.",
         {notRun}},
        {L"ReadValues",
         [](Records& r) {
             r.Text(DSP_TYPE_CHOICE, "rechts");
             r.Add(DSP_TYPE_UWORD, {42, 0});
         },
         true, L"Der Übergabeparameter 'rechts' konnte in dem Pelgrin-Dienst 'ReadValues' nicht gefunden werden.",
         {notRun}},
        {L"ReadValues",
         [](Records& r) {
             r.Text(DSP_TYPE_CHOICE, "Rechts");
             r.Add(DSP_TYPE_ULONG, {42, 0});
         },
         true, L"", {L"Die Preperation muß vom Type 'DSP_TYPE_UWORD' sein."}},
        {L"Dump", [](Records& r) { r.Add(DSP_TYPE_DUMP, {'a', 'b', 'c'}); }, true, L"",
         {L"Die Länge der zu schreibenden Daten 'abc' muß für den Dienst 'Dump' 4 Byte betragen."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorText + (c.lines.empty() ? L"" : c.lines.back()));
        // A known error text is set first, so the cases that should leave it alone can be checked.
        session->SetErrorText(L"before");
        ClearLog();
        // The count taken before the job proves that DMDoDiagService was never called.
        const unsigned runs = Calls("DMDoDiagService");
        Records inputs;
        if (c.build) c.build(inputs);
        EXPECT_EQ(Run(c.service, c.withList ? &inputs.list : nullptr, nullptr), 0);
        EXPECT_EQ(Calls("DMDoDiagService"), runs);
        EXPECT_EQ(Error(), c.errorText.empty() ? L"before" : c.errorText);
        std::vector<std::wstring> lines;
        // The expected log holds the error text first (when one is set), then each case's extra
        // lines in order.
        if (!c.errorText.empty()) lines.push_back(Line(c.errorText));
        for (const auto& line : c.lines) lines.push_back(Line(line));
        EXPECT_EQ(LogLines(), lines);
    }
}

TEST_F(NamedJobTest, AFailingStepEndsTheJobWithItsRowAndDeletesTheIoObject) {
    const auto choiceAndNumber = [](Records& r) {
        r.Text(DSP_TYPE_CHOICE, "Rechts");
        r.Add(DSP_TYPE_UWORD, {42, 0});
    };
    const auto words = [](Records& r) {
        r.Add(DSP_TYPE_UWORD, {1, 0});
        r.Add(DSP_TYPE_ULONG, {1, 0, 0, 0});
        r.Text(DSP_TYPE_STRING, "Hallo");
    };
    const auto dump = [](Records& r) { r.Add(DSP_TYPE_DUMP, {1, 2, 3, 4}); };
    struct Case {
        const char* function;   // fails with a runtime error
        const wchar_t* service;
        std::function<void(Records&)> inputs;
        int results;
        std::wstring lastLine;
    };
    // Each case makes one runtime function fail, and the job must log that step's own message as
    // its last line. Each case's inputs and result count reach the step: 8 results for ReadValues
    // and 2 for Results, matching their presentation counts.
    const Case cases[] = {
        {"DMCreateDiagServiceIO", L"Plain", nullptr, 0,
         L"Die Diagservice-Struktur konnte zu dem Dienst 'Plain' nicht erzeugt werden."},
        {"DMDiagServiceIOGetNumberOfPrepParams", L"Plain", nullptr, 0,
         L"Die Anzahl der Preperation konnten zu dem Dienst 'Plain' nicht ermittelt werden."},
        {"DMDiagServiceIOGetPrepParamType", L"Words", words, 0,
         L"Der Type der Preperation zu dem Dienst 'Words' konnte nicht ermittelt werden."},
        {"DMDiagServiceIOGetPrepParamNumberOfChoices", L"ReadValues", choiceAndNumber, 8,
         L"Die Anzahl der Auswahlmöglichkeiten der Preperation vom Type Choice des Dienstes 'ReadValues' konnte "
         L"nicht ermittelt werden."},
        {"DMDiagServiceIOGetPrepParamChoiceName", L"ReadValues", choiceAndNumber, 8,
         L"Der Name der Auswahlmöglichkeit der Preperation vom Type Choice des Dienstes 'ReadValues' konnte nicht "
         L"ermittelt werden."},
        {"DMDiagServiceIOSetChoicePrepParam", L"ReadValues", choiceAndNumber, 8,
         L"Die Auswahlmöglichkeit 'Rechts' der Preperation vom Type Choice konnte im dem Dienst 'ReadValues' nicht "
         L"gesetzt werden."},
        {"DMDiagServiceIOSetUWordPrepParam", L"Words", words, 0,
         L"Die Preperation vom Type 'DSP_TYPE_UWORD' des Dienstes 'Words' konnte nicht gesetzt werden."},
        {"DMDiagServiceIOSetULongPrepParam", L"Words", words, 0,
         L"Die Preperation vom Type 'DSP_TYPE_ULONG' des Dienstes 'Words' konnte nicht gesetzt werden."},
        {"DMDiagServiceIOSetStringPrepParam", L"Words", words, 0,
         L"Die Preperation vom Type 'DSP_TYPE_STRING' des Dienstes 'Words' konnte nicht gesetzt werden."},
        {"DMDiagServiceIOGetPrepParamDumpLength", L"Dump", dump, 0,
         L"Die Preperation-Dump-Länge des Dienstes 'Dump' konnte nicht ermittelt werden."},
        {"DMDiagServiceIOSetDumpPrepParam", L"Dump", dump, 0,
         L"Die Preperation vom Type 'DSP_TYPE_DUMP' des Dienstes 'Dump' konnte nicht gesetzt werden."},
        {"DMDiagServiceIOIsNegativeResponse", L"Plain", nullptr, 0,
         L"Es konnte nicht ermittelt werden, ob der Dienst 'Plain' korrekt ausgeführt wurde."},
        {"DMDiagServiceIOGetNumberOfPresParams", L"Results", nullptr, 2,
         L"Die Anzahl der Presentations des Dienstes 'Results' konnten nicht ermittelt werden."},
        {"DMDiagServiceIOGetPresParamType", L"Results", nullptr, 2,
         L"Der Type der Presentation zu dem Dienst 'Results' konnte nicht ermittelt werden."},
        {"DMDiagServiceIOGetBoolPresParam", L"Results", nullptr, 2,
         L"Die Presentation vom Type 'DSP_TYPE_BOOL' des Dienstes 'Results' konnte nicht gelesen werden."},
        {"DMDiagServiceIOGetPresParamDumpLength", L"Results", nullptr, 2,
         L"Die Länge der Dump-Presentation des Dienstes 'Results' konnte nicht ermittelt werden."},
        {"DMDiagServiceIOGetDumpPresParam", L"Results", nullptr, 2,
         L"Die Presentation vom Type 'DSP_TYPE_DUMP' des Dienstes 'Results' konnte nicht gelesen werden."},
        {"DMDeleteDiagServiceIO", L"Plain", nullptr, 0,
         L"Die Diagservice-Struktur zu dem Dienst 'Plain' konnte nicht freigegeben werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // Faults from the previous case are cleared, so only this case's function fails.
        dorvex::sim::ClearFaults();
        ClearLog();
        // Counts are taken before the job, because earlier cases in the loop have already created
        // and deleted IO objects.
        const unsigned created = Calls("DMCreateDiagServiceIO");
        const unsigned deleted = Calls("DMDeleteDiagServiceIO");
        Records inputs;
        if (c.inputs) c.inputs(inputs);
        Records results;
        for (int i = 0; i < c.results; ++i) results.Add(DSP_TYPE_MAX);
        Inject(c.function, FaultKind::GlobalError, 1050, "gestört", 1, true);
        EXPECT_EQ(Run(c.service, c.inputs ? &inputs.list : nullptr, c.results ? &results.list : nullptr), 0);
        const auto lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), Line(c.lastLine));
        // The IO object made for the attempt is deleted again (the delete itself having been tried).
        const unsigned made = Calls("DMCreateDiagServiceIO") - created;
        EXPECT_EQ(made, 1u);
        // When creation itself fails, there is nothing to delete. When the delete fails, it has
        // still been called once.
        EXPECT_EQ(Calls("DMDeleteDiagServiceIO") - deleted,
                  std::string(c.function) == "DMCreateDiagServiceIO" ? 0u : 1u);
    }
}

TEST_F(NamedJobTest, AnInputTypeWithoutSetterIsReportedAndTheServiceStillRuns) {
    Records inputs;
    // These are the bytes of 1.0f, least significant first. No setter exists for float inputs.
    inputs.Add(DSP_TYPE_FLOAT, {0, 0, 0x80, 0x3F});
    // An input type without a setter is reported in the error text, but the service still runs and
    // the job returns 1.
    EXPECT_EQ(Run(L"Float", &inputs.list, nullptr), 1);
    EXPECT_EQ(Error(), L"Der Übergabewert vom Type 'DSP_TYPE_FLOAT' des Dienstes 'Float' ist in der Funktion "
                       L"'DoJob()' nicht bedatet.");
    EXPECT_EQ(Calls("DMDoDiagService"), 1u);
}

TEST_F(NamedJobTest, NumbersAndTextsReachTheRuntimeLeastSignificantByteFirst) {
    Records inputs;
    // The bytes {0x34, 0x12} are 0x1234 = 4660, and {0x78, 0x56, 0x34, 0x12} are 0x12345678 =
    // 305419896, which are the values the trace must show.
    inputs.Add(DSP_TYPE_UWORD, {0x34, 0x12});
    inputs.Add(DSP_TYPE_ULONG, {0x78, 0x56, 0x34, 0x12});
    inputs.Text(DSP_TYPE_STRING, "Hallo");
    dorvex::sim::ClearTrace();
    ASSERT_EQ(Run(L"Words", &inputs.list, nullptr), 1) << Error();
    std::vector<std::string> sets;
    for (const auto& entry : dorvex::sim::Trace()) {
        // Only calls whose names contain both "PrepParam" and "Set" are kept: one per input, in
        // input order.
        if (entry.function.find("PrepParam") != std::string::npos && entry.function.find("Set") != std::string::npos) {
            sets.push_back(entry.function + " " + entry.arguments);
        }
    }
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_NE(sets[0].find("value=4660"), std::string::npos) << sets[0];
    EXPECT_NE(sets[1].find("value=305419896"), std::string::npos) << sets[1];
    EXPECT_NE(sets[2].find("\"Hallo\""), std::string::npos) << sets[2];
}

TEST_F(NamedJobTest, RuntimeErrorsEndTheJobUnlessToleratedWithinTheTimeOut) {
    // Flaky fails on attempts 1 and 2 with number 2010 and answers on attempt 3. The tolerated
    // list holds pointers to WORDs, and 2010 is its second entry, so the whole list is searched.
    WORD noAnswer = 2010;
    WORD other = 1;
    CPtrArray tolerated;
    tolerated.Add(&other);
    tolerated.Add(&noAnswer);

    // Not on the list: the first error ends the job.
    Records results;
    results.Add(DSP_TYPE_MAX);
    // A delay and a time-out are given but no tolerated list, so the first failure ends the job
    // with a STATUS error.
    EXPECT_EQ(Run(L"Flaky", nullptr, &results.list, 1000, 5000, nullptr), 0);
    EXPECT_EQ(Error(), L"STATUS Flaky (DMDoDiagService): keine Antwort");
    EXPECT_EQ(results[0]->type, DSP_TYPE_MAX);

    // Tolerated without a time-out: done, the results not read.
    EXPECT_EQ(Run(L"Flaky", nullptr, &results.list, 1000, 0, &tolerated), 1);
    EXPECT_EQ(results[0]->type, DSP_TYPE_MAX);
    EXPECT_EQ(Calls("DMDoDiagService"), 2u);

    // Tolerated with time left: repeated until the ECU answers.
    dorvex::sim::Reset();
    manager().DestroySgCom(session);
    session = nullptr;
    StartSession(1, "", JobEcuJson());
    OpenChannel(1);
    ClearLog();
    EXPECT_EQ(Run(L"Flaky", nullptr, &results.list, 1000, 5000, &tolerated), 1) << Error();
    // There are three attempts: two tolerated failures, then the answer.
    EXPECT_EQ(Calls("DMDoDiagService"), 3u);
    // Every attempt's IO object is deleted again.
    EXPECT_EQ(Calls("DMCreateDiagServiceIO"), Calls("DMDeleteDiagServiceIO"));
    EXPECT_EQ(results[0]->type, DSP_TYPE_UWORD);
    EXPECT_EQ(results[0]->data[0], 7);
    const auto lines = LogLines();
    // A REPEATING line is logged for each failed attempt.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Line(L"REPEATING")), 2);
}

TEST_F(NamedJobTest, AToleratedErrorThatPersistsEndsTheJobOnceTheTimeOutHasPassed) {
    // Broken fails on every attempt with 1030, and that number is tolerated, so only the time-out
    // ends the job.
    WORD broken = 1030;
    CPtrArray tolerated;
    tolerated.Add(&broken);
    EXPECT_EQ(Run(L"Broken", nullptr, nullptr, 1000, 5000, &tolerated), 0);
    EXPECT_EQ(Error(), L"TIMED OUT Broken");
    // The skipped retry delays count as passed time: about one attempt a second.
    EXPECT_GE(Calls("DMDoDiagService"), 6u);
    EXPECT_LE(Calls("DMDoDiagService"), 7u);
    EXPECT_EQ(Calls("DMCreateDiagServiceIO"), Calls("DMDeleteDiagServiceIO"));
}

TEST_F(NamedJobTest, AnInjectedErrorOfTheRuntimeFailsTheJob) {
    // No tolerated list is passed, so this global error ends the job after one attempt.
    Inject("DMDoDiagService", FaultKind::GlobalError, 1040, "Speicher voll");
    EXPECT_EQ(Run(L"Plain", nullptr, nullptr), 0);
    // A runtime error is reported as STATUS, then the service name, the failing function and the
    // error text.
    EXPECT_EQ(Error(), L"STATUS Plain (DMDoDiagService): Speicher voll");
    EXPECT_EQ(Calls("DMDeleteDiagServiceIO"), 1u);
}

TEST_F(NamedJobTest, ANegativeAnswerIsReadAndThenFailsOrRepeats) {
    Records results;
    results.Add(DSP_TYPE_MAX);
    EXPECT_EQ(Run(L"Refused", nullptr, &results.list), 0);
    EXPECT_EQ(Error(), L"+1:@22399");
    // The presentation is filled before the job judges the answer negative, so the caller's record
    // changes even on failure.
    EXPECT_EQ(results[0]->type, DSP_TYPE_UWORD);   // read before the answer was judged
    EXPECT_EQ(LogLines().back(), Line(L"+1:@22399"));

    // Given a delay and time-out, a negative answer is repeated until time runs out, and the job
    // ends with TIMED OUT instead of the negative text.
    EXPECT_EQ(Run(L"Refused", nullptr, &results.list, 500, 2000), 0);
    EXPECT_EQ(Error(), L"TIMED OUT Refused");
    EXPECT_EQ(Calls("DMCreateDiagServiceIO"), Calls("DMDeleteDiagServiceIO"));
}

TEST_F(NamedJobTest, ResultListsMustMatchTheService) {
    Records two;
    // Records of type 0 are used, so a check can show they stay untouched.
    two.Add(0);
    two.Add(0);
    // A service with presentations refuses a null result list.
    EXPECT_EQ(Run(L"Refused", nullptr, nullptr), 0);
    EXPECT_EQ(Error(), L"Es wurde für den Dienst 'Refused' keine Datenstruktur für die Presentation übergeben.");
    // Two records for one presentation are refused before any is written.
    EXPECT_EQ(Run(L"Refused", nullptr, &two.list), 0);
    EXPECT_EQ(Error(), L"Es wurden nicht die erforderliche Anzahl von '1'  Presentationen in der Datenstruktur für "
                       L"den Dienst 'Refused' bereitgestellt.");
    EXPECT_EQ(two[0]->type, 0);
    EXPECT_EQ(Calls("DMCreateDiagServiceIO"), Calls("DMDeleteDiagServiceIO"));
}

TEST_F(NamedJobTest, ADumpLargerThanTheRecordIsRefusedAndALongTextIsCut) {
    Records results;
    // This single record is reused for both services below.
    results.Add(0);
    EXPECT_EQ(Run(L"Huge", nullptr, &results.list), 0);
    // The dump is refused, the record's length stays 0, and the read failure is logged.
    EXPECT_EQ(Error(), L"Die Daten können nicht gespeichert werden, da nur '16392' Byte zur Verfügung stehen.");
    EXPECT_EQ(results[0]->length, 0);
    EXPECT_EQ(LogLines().back(),
              Line(L"Die Presentation vom Type 'DSP_TYPE_DUMP' des Dienstes 'Huge' konnte nicht gelesen werden."));

    // The buffer is filled with 0xEE to show where writing stops.
    std::memset(results[0]->data, 0xEE, DIAG_DATA_BUFFER_BYTES);
    ASSERT_EQ(Run(L"LongText", nullptr, &results.list), 1) << Error();
    // The 5000-character text arrives cut to 4097 characters followed by a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(results[0]->data)), std::string(4097, 'x'));
    // The byte after the terminator is untouched, so nothing is written past it.
    EXPECT_EQ(results[0]->data[4098], 0xEE);
}

TEST_F(NamedJobTest, TheRuntimesFatalErrorLeavesTheJobForTheCaller) {
    // A Fatal fault is thrown out of DoJob as DorvexFatalError instead of being turned into a
    // return value.
    Inject("DMDoDiagService", FaultKind::Fatal, 0, "abgestürzt");
    EXPECT_THROW(Run(L"Plain", nullptr, nullptr), DorvexFatalError);
    // Nothing deleted the IO object on the way out.
    EXPECT_EQ(Calls("DMDeleteDiagServiceIO"), 0u);
}
