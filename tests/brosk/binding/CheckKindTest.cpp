// Every check kind of the runtime wrappers against no error and an injected global,
// channel, varcoding and fatal error, at every debug level of the session: the result,
// the session's error text and the log lines.
#include <string>
#include <vector>

#include "BroskFixture.h"
#include "brosk/binding/DorvexWrapper.h"

namespace {

using dorvex::sim::FaultKind;

// The fault the simulator is told to raise on VCExit before the wrapper runs. None leaves the call
// to succeed.
enum class Injected { None, Global, Channel, Varcoding, Fatal };

// One expected log line. The method name shows in the log only from debug level 3 on, so level-1
// and level-2 lines carry the text alone.
struct Line {
    const wchar_t* method;
    std::wstring text;
};

// One row of the table: the check kind, the injected fault, the wrapper's return (1 when the check
// passes, 0 when it fails), the session's error text afterwards and the lines the log must hold.
struct Case {
    CheckKind kind;
    Injected injected;
    int result;
    std::wstring errorText;
    std::vector<Line> lines;   // level-1 lines, in order
};

// Every injection passes this text. The status, error-state and fatal messages all embed it, so
// each case can see that the runtime's own text reached the message.
const std::wstring kRuntimeText = L"Verbindung gestört";
const std::wstring kStatus = L"STATUS VCExit (DVXAPIVCExit()): " + kRuntimeText;
const std::wstring kErrorState = L"ERRSTATE VCExit: " + kRuntimeText;

const std::wstring kFatal[] = {
    L"DORVEX-FATAL-ERROR bei Ausführung der Funktion 'VCExit'.",
    L"Parameter 1: 11",
    L"Parameter 2: 22",
    L"Fehlertext: " + kRuntimeText,
    L"Dateiname: card.c",
    L"Zeilennummer: 33",
};

// Logs the first piece as it stands and each of the five others with a " -> " prefix, all under
// the wrapper's name. That gives six lines, the count the CatchAndPass test checks.
std::vector<Line> FatalLines() {
    std::vector<Line> lines{{L"DVXAPIVCExit()", kFatal[0]}};
    for (int i = 1; i < 6; ++i) lines.push_back({L"DVXAPIVCExit()", L" -> " + kFatal[i]});
    return lines;
}

// The session's error text joins the same six pieces into one sentence. The first is followed by
// "! ", the next four by "; ", and the last ends with ".".
std::wstring FatalText() {
    return kFatal[0] + L"! " + kFatal[1] + L"; " + kFatal[2] + L"; " + kFatal[3] + L"; " + kFatal[4] + L"; " +
           kFatal[5] + L".";
}

// Builds 25 rows. The loop adds 5 kinds × (no error, fatal) = 10 rows, and the global, channel and
// varcoding blocks add 5 each, so every kind meets every fault once.
std::vector<Case> Cases() {
    // The status kind logs the runtime text under the getter that found it, GetError() or
    // GetCHError(), and then the composed STATUS line under CheckForDorvexError().
    const std::vector<Line> statusAfterGlobal{{L"GetError()", kRuntimeText}, {L"CheckForDorvexError()", kStatus}};
    const std::vector<Line> statusAfterChannel{{L"GetCHError()", kRuntimeText}, {L"CheckForDorvexError()", kStatus}};
    // The error-state kind logs its ERRSTATE line under the wrapper's own name rather than under a
    // checker.
    const std::vector<Line> errorState{{L"GetError()", kRuntimeText}, {L"DVXAPIVCExit()", kErrorState}};
    std::vector<Case> cases;
    for (CheckKind kind : {CheckKind::Plain, CheckKind::Status, CheckKind::ErrorState, CheckKind::Handle,
                           CheckKind::Varcoding}) {
        // With no fault every kind returns 1 and logs nothing. With a fatal fault every kind
        // returns 0 with the same text and six lines, so the fatal path does not depend on the
        // kind.
        cases.push_back({kind, Injected::None, 1, L"", {}});
        cases.push_back({kind, Injected::Fatal, 0, FatalText(), FatalLines()});
    }
    // A global error: every kind but plain finds it.
    cases.push_back({CheckKind::Plain, Injected::Global, 1, L"", {}});
    cases.push_back({CheckKind::Status, Injected::Global, 0, kStatus, statusAfterGlobal});
    cases.push_back({CheckKind::ErrorState, Injected::Global, 0, kErrorState, errorState});
    // The failing call returns 0, so the handle kind takes the error-state road.
    cases.push_back({CheckKind::Handle, Injected::Global, 0, kErrorState, errorState});
    cases.push_back({CheckKind::Varcoding, Injected::Global, 0, kStatus, statusAfterGlobal});
    // A channel error: only the kinds that ask the channel find it.
    cases.push_back({CheckKind::Plain, Injected::Channel, 1, L"", {}});
    cases.push_back({CheckKind::Status, Injected::Channel, 0, kStatus, statusAfterChannel});
    cases.push_back({CheckKind::ErrorState, Injected::Channel, 1, L"", {}});
    cases.push_back({CheckKind::Handle, Injected::Channel, 1, L"", {}});
    cases.push_back({CheckKind::Varcoding, Injected::Channel, 0, kStatus, statusAfterChannel});
    // A varcoding error: only the varcoding kind reads it, and it composes no message.
    cases.push_back({CheckKind::Plain, Injected::Varcoding, 1, L"", {}});
    cases.push_back({CheckKind::Status, Injected::Varcoding, 1, L"", {}});
    cases.push_back({CheckKind::ErrorState, Injected::Varcoding, 1, L"", {}});
    cases.push_back({CheckKind::Handle, Injected::Varcoding, 1, L"", {}});
    // The varcoding kind fails here but leaves the error text empty. Its only line is the runtime
    // text read by GetVCError().
    cases.push_back({CheckKind::Varcoding, Injected::Varcoding, 0, L"", {{L"GetVCError()", kRuntimeText}}});
    return cases;
}

// Gives a label for SCOPED_TRACE. The return after the switch covers a value outside the
// enumerators, for which the switch itself returns nothing.
const char* Name(CheckKind kind) {
    switch (kind) {
        case CheckKind::Plain: return "plain";
        case CheckKind::Status: return "status";
        case CheckKind::ErrorState: return "error-state";
        case CheckKind::Handle: return "handle";
        case CheckKind::Varcoding: return "varcoding";
    }
    return "?";
}

const char* Name(Injected injected) {
    switch (injected) {
        case Injected::None: return "no error";
        case Injected::Global: return "global";
        case Injected::Channel: return "channel";
        case Injected::Varcoding: return "varcoding";
        case Injected::Fatal: return "fatal";
    }
    return "?";
}

}  // namespace

class CheckKindTest : public BroskTest {
protected:
    // A session with an open channel on slot 1 and variant coding started on it.
    void Prepare(int debugLevel) {
        // Destroys the previous session and resets the simulator. Each case and level then starts
        // without the last run's faults, handles or log.
        if (session) manager().DestroySgCom(session);
        session = nullptr;
        dorvex::sim::Reset();
        StartSession(debugLevel);
        OpenChannel(1);
        // Variant coding must be live on slot 1 before the call, because the wrapped call ends it.
        // The ASSERT stops the case when no handle came back.
        session->m_hVarcoding[1] = VCInit(session->m_hChannel[1]);
        ASSERT_NE(session->m_hVarcoding[1], 0u);
        // Clears the log so that the later comparison sees only the lines of the wrapper call.
        ClearLog();
    }

    void Inject(Injected injected) {
        // The simulator's Inject takes a narrow string, so the wide runtime text is converted
        // first.
        const std::string text = win32::WideToAnsi(kRuntimeText);
        switch (injected) {
            case Injected::None: break;
            // Every fault targets VCExit alone, so the VCInit calls in Prepare and in Run's
            // restart are never hit.
            case Injected::Global: BroskTest::Inject("VCExit", FaultKind::GlobalError, 1001, text.c_str()); break;
            case Injected::Channel: BroskTest::Inject("VCExit", FaultKind::ChannelError, 2001, text.c_str()); break;
            case Injected::Varcoding: BroskTest::Inject("VCExit", FaultKind::VarcodingError, 3001, text.c_str()); break;
            case Injected::Fatal: BroskTest::Inject("VCExit", FaultKind::Fatal, 0, text.c_str()); break;
        }
    }

    int Run(CheckKind kind, Guard guard) {
        // The shape gives the name the log uses, the runtime function named in the STATUS and
        // ERRSTATE texts, the check kind, the guard, and slot 1, whose channel and varcoding the
        // checks consult.
        const WrapperShape shape{L"DVXAPIVCExit()", L"VCExit", kind, guard, 1};
        // Ends the variant coding and, when that worked, starts it afresh, so that the
        // varcoding check still finds a live varcoding on the slot.
        return CallDorvex(session, &log, shape, [this] {
            const std::int16_t result = VCExit(session->m_hVarcoding[1]);
            if (result) session->m_hVarcoding[1] = VCInit(session->m_hChannel[1]);
            return result;
        });
    }

    // Renders the level-1 lines as LogLines returns them at a given level. Levels 1–2 give time
    // and text, 3 adds the method, and 4 adds "CSgCom25::" before it. Levels 0 and above 4 give
    // nothing, so at level 0 every case expects an empty log. Example: level 3, first line of
    // statusAfterGlobal becomes Time() + ":GetError():" + kRuntimeText.
    static std::vector<std::wstring> Expected(const std::vector<Line>& lines, int debugLevel) {
        std::vector<std::wstring> expected;
        for (const Line& line : lines) {
            switch (debugLevel) {
                case 1:
                case 2: expected.push_back(Time() + L":" + line.text); break;
                case 3: expected.push_back(Time() + L":" + line.method + L":" + line.text); break;
                case 4: expected.push_back(Time() + L":CSgCom25::" + line.method + L":" + line.text); break;
                default: break;
            }
        }
        return expected;
    }
};

// 25 cases at levels 0 to 4 make 125 runs, each on a freshly prepared session.
TEST_F(CheckKindTest, ResultErrorTextAndLogLinesOfEveryKindAndError) {
    for (const Case& c : Cases()) {
        for (int level = 0; level <= 4; ++level) {
            // Names the kind, fault and level, so a failing expectation points at one combination.
            SCOPED_TRACE(std::string(Name(c.kind)) + " / " + Name(c.injected) + " / debug level " + std::to_string(level));
            Prepare(level);
            Inject(c.injected);
            // Guard::Catch turns the fatal error into a return of 0 with the report, so no
            // exception leaves Run here.
            EXPECT_EQ(Run(c.kind, Guard::Catch), c.result);
            EXPECT_EQ(Error(), c.errorText);
            EXPECT_EQ(LogLines(), Expected(c.lines, level));
        }
    }
}

// Guard::None lets the fatal exception leave CallDorvex. Nothing reports it, so the error text and
// the log stay empty even at level 4.
TEST_F(CheckKindTest, AnUnguardedWrapperLetsTheFatalErrorPassUnreported) {
    for (CheckKind kind : {CheckKind::Plain, CheckKind::Status, CheckKind::ErrorState, CheckKind::Handle,
                           CheckKind::Varcoding}) {
        SCOPED_TRACE(Name(kind));
        Prepare(4);
        Inject(Injected::Fatal);
        try {
            Run(kind, Guard::None);
            // Reached only if Run returned normally instead of throwing.
            ADD_FAILURE() << "the fatal error did not reach the caller";
        } catch (const DorvexFatalError& error) {
            EXPECT_EQ(error.m_nParam1, 11);
            EXPECT_EQ(error.m_nParam2, 22);
            EXPECT_EQ(error.m_sErrorText.str(), kRuntimeText);
            EXPECT_EQ(error.m_sFileName.str(), L"card.c");
            EXPECT_EQ(error.m_nLine, 33);
        }
        EXPECT_EQ(Error(), L"");
        EXPECT_TRUE(LogLines().empty());
    }
}

// CatchAndPass first writes the fatal text and the six log lines and then rethrows the same
// exception type.
TEST_F(CheckKindTest, AWrapperThatPassesTheFatalErrorOnReportsItFirst) {
    Prepare(1);
    Inject(Injected::Fatal);
    EXPECT_THROW(Run(CheckKind::Status, Guard::CatchAndPass), DorvexFatalError);
    EXPECT_EQ(Error(), FatalText());
    EXPECT_EQ(LogLines().size(), 6u);
}

// Any exception that is not a DorvexFatalError, an int here, is caught under Guard::Catch. The
// call returns 0 with a generic text naming the runtime function, logged at level 3 with the
// wrapper name.
TEST_F(CheckKindTest, AnyOtherExceptionBecomesTheUnknownErrorText) {
    Prepare(3);
    const WrapperShape shape{L"DVXAPIVCExit()", L"VCExit", CheckKind::Status, Guard::Catch, 1};
    EXPECT_EQ(CallDorvex(session, &log, shape, []() -> int { throw 7; }), 0);
    const std::wstring text = L"Bei der Ausführung der Funktion 'VCExit' ist ein unbekannter Fehler aufgetreten.";
    EXPECT_EQ(Error(), text);
    EXPECT_EQ(LogLines(), std::vector<std::wstring>{Time() + L":DVXAPIVCExit():" + text});
}

// Only slot 1 has a channel, so slot 7 has none. The status check cannot ask for a channel error,
// logs that, and composes its STATUS line with nothing after the colon. The callable returns void,
// so the result comes from the check alone.
TEST_F(CheckKindTest, AStatusCheckOnASlotWithoutChannelFailsWithTheChannelRow) {
    Prepare(1);
    const WrapperShape shape{L"DVXAPICMExitChannel()", L"CMExitChannel", CheckKind::Status, Guard::None, 7};
    EXPECT_EQ(CallDorvex(session, &log, shape, [] {}), 0);
    EXPECT_EQ(Error(), L"STATUS CMExitChannel (DVXAPICMExitChannel()): ");
    const std::vector<std::wstring> expected{
        Time() + L":Es konnte nicht ermittelt werden, ob ein Channel-Fehler gesetzt wurde.",
        Time() + L":STATUS CMExitChannel (DVXAPICMExitChannel()): "};
    EXPECT_EQ(LogLines(), expected);
}
