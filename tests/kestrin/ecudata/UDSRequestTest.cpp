// The engine's raw request against a simulated UDS ECU: what reaches the log and the caller
// for refusals, wrong and right lengths, empty answers and the runtime's fatal error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/DorvexFatalError.h"
#include "kestrin/ecudata/EngineMethod.h"

namespace {

// Runs one data-identifier read through the engine's method frame, so each test can check both the
// engine's return value and, through m_taken, what the answer callback copied.
class UDSRequestTest : public EngineFixture {
protected:
    // A read as the engine's services make one: 22 and the identifier; the bytes from 3 to
    // the answer's length are taken.
    int Read(WORD identifier, int length, LengthRule rule = LengthRule::Exact) {
        CDCFlashData& engine = Engine();
        const EngineMethod method(engine, engine.m_strClassName, L"UDSReadSample()", Log());
        // PassOn lets a DorvexFatalError leave Read once the frame has logged it; the fatal-error
        // test expects both the throw and the log line naming UDSReadSample(), which carries the
        // class CCommonData.
        return method.Frame(OnException::PassOn, [&] {
            // The identifier goes high byte first: 0xF150 gives the request 22 F1 50.
            const UDSService service{{0x22, static_cast<BYTE>(identifier >> 8), static_cast<BYTE>(identifier)},
                                     length, rule};
            // The callback runs only for an answer the engine accepts; for a refusal, a wrong
            // length or an empty answer, m_taken keeps its sentinel.
            return engine.UDSRequest(method, Session(), 1, service, [&](std::span<const BYTE> answer, int received) {
                // Skips the echo of service and identifier: the answer 62 F1 50 17 2A 05 with 6
                // bytes received gives 17 2A 05.
                m_taken.assign(answer.begin() + 3, answer.begin() + received);
            });
        });
    }

    // The sentinel is non-empty so that a take of zero bytes would still be told apart from no
    // take.
    std::vector<BYTE> m_taken{0xEE};   // what the service took; unchanged when it took nothing
};

struct RequestCase {
    const char* name;
    const char* answer;   // the ECU's answer to the request in place of its model's, or none
    WORD identifier;
    // The answer length the service expects, read together with rule: exact, or a minimum for
    // lists.
    int length;
    LengthRule rule;
    // What Read returns: 1 when the answer was taken, 0 when it failed.
    int result;
    // Expected m_taken; {0xEE} means the callback never ran.
    std::vector<BYTE> taken;
    std::vector<std::wstring> lines;   // the whole log
};

class UDSRequestCases : public UDSRequestTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(UDSRequestCases, AnswersReachTheCallerAndTheLogAsTheServiceExpectsThem) {
    const RequestCase& c = GetParam();
    EcuDescription ecu("MCM21T");
    char request[16];
    // Builds the same text the simulator traces, for example 22 F1 50; 16 chars hold the 8
    // characters and the terminator.
    std::snprintf(request, sizeof request, "22 %02X %02X", c.identifier >> 8, c.identifier & 0xFF);
    // An empty string is passed through as an override and gives an empty positive answer; nullptr
    // leaves the model's answer.
    if (c.answer) ecu.Answer(request, c.answer);
    StartEcu(ecu);

    EXPECT_EQ(Read(c.identifier, c.length, c.rule), c.result);
    EXPECT_EQ(m_taken, c.taken);

    EXPECT_EQ(Messages(), c.lines);

    // Exactly one request goes out: a refused or wrongly sized answer is not retried.
    EXPECT_EQ(Requests(), std::vector<std::string>{request});
}

// Lengths traced: 7 bytes against an exact 6 fails with both numbers logged; the F15B list gives
// 23 bytes against a minimum of 13, so 20 are taken; an empty answer logs only the length line,
// with no answer line.
INSTANTIATE_TEST_SUITE_P(
    Answers, UDSRequestCases,
    ::testing::Values(
        RequestCase{"RefusalIsLoggedWithItsKindAndBytes", nullptr, 0xF1FF, 6, LengthRule::Exact, 0, {0xEE},
                    {L"Antwort des Steuergerätes: REFUSE_MSG: 7F 22 31 "}},
        RequestCase{"LongerThanExpectedIsLoggedWithBothLengths", "62 F1 50 17 2A 05 01", 0xF150, 6,
                    LengthRule::Exact, 0, {0xEE},
                    {L"Antwort des Steuergerätes: COMPLETE_MSG: 62 F1 50 17 2A 05 01 ",
                     L"Länge der Antwort enthält 7 Byte, muß aber 6 Byte haben."}},
        RequestCase{"RightLengthIsTakenAndNotLogged", nullptr, 0xF150, 6, LengthRule::Exact, 1, {0x17, 0x2A, 0x05}, {}},
        RequestCase{"AListLongerThanItsMinimumIsTaken", nullptr, 0xF15B, 13, LengthRule::AtLeast, 1,
                    {0x00, 0x00, 0x04, 0x17, 0x03, 0x05, 0x12, 0x34, 0x56, 0x78,
                     0x01, 0x00, 0x11, 0x16, 0x0C, 0x1F, 0x9A, 0xBC, 0xDE, 0xF0}, {}},
        RequestCase{"ShorterThanAListsMinimumFails", nullptr, 0xF150, 13, LengthRule::AtLeast, 0, {0xEE},
                    {L"Antwort des Steuergerätes: COMPLETE_MSG: 62 F1 50 17 2A 05 ",
                     L"Länge der Antwort enthält 6 Byte, muß aber 13 Byte haben."}},
        RequestCase{"AnEmptyPositiveAnswerFailsOnItsLengthAlone", "", 0xF150, 6, LengthRule::Exact, 0, {0xEE},
                    {L"Länge der Antwort enthält 0 Byte, muß aber 6 Byte haben."}}),
    [](const ::testing::TestParamInfo<RequestCase>& param) { return std::string(param.param.name); });

// The default Exact rule with length 5 fits 62 04 00 AA BB; the pending answers are waited out,
// not logged as refusals.
TEST_F(UDSRequestTest, AnAnswerAfterTwoPendingMessagesIsTakenAtOnceWithNoRefusalLogged) {
    // Identifier 04 00 of the example ECU answers after two 7F 22 78, 500 ms apart.
    StartEcu(EcuDescription("UdsExample"));
    EXPECT_EQ(Read(0x0400, 5), 1);
    EXPECT_EQ(m_taken, (std::vector<BYTE>{0xAA, 0xBB}));
    EXPECT_EQ(Messages(), std::vector<std::wstring>{});
    EXPECT_EQ(Requests(), std::vector<std::string>{"22 04 00"});
    EXPECT_EQ(m_waits.Waits(), (std::vector<DWORD>{500, 500}));
}

TEST_F(UDSRequestTest, TheFinPartFormLogsWithTheEnginesOwnRowsAndClass) {
    // Level 4 makes the log write full rows with their class and method, which the filter below
    // relies on.
    theApp.m_nDebugLevel = 4;
    StartEcu(EcuDescription("MCM21T").Answer("22 03 06", "62 03 06 57 44 42 39"));
    CDCFlashData& engine = Engine();
    // No log is passed here, and the rows show the engine's own class CDCFlashData rather than
    // CCommonData.
    const EngineMethod method(engine, engine.m_strDCFlashClassName, L"ReadFIN_Teil()");
    const UDSService service{{0x22, 0x03, 0x06}, 8, LengthRule::Exact, 1243};
    // The 7-byte answer misses the exact length of 8, so the request fails.
    EXPECT_EQ(engine.FINPartRequest(method, Session(), service), 0);
    std::vector<std::wstring> engineLines;
    for (const auto& line : LogLines()) {
        // Keeps only the rows of the engine class; rows from other classes are dropped.
        if (line.find(L":CDCFlashData::") != std::wstring::npos) engineLines.push_back(line);
    }
    EXPECT_EQ(engineLines,
              (std::vector<std::wstring>{
                  L"140709:CDCFlashData::LogResponse():Antwort des Steuergerätes: COMPLETE_MSG: 62 03 06 57 44 42 39 ",
                  L"140709:CDCFlashData::ReadFIN_Teil():Länge der Antwort enthält 7 Byte, muß aber 8 Byte haben."}));
    EXPECT_EQ(Requests(), std::vector<std::string>{"22 03 06"});
}

TEST_F(UDSRequestTest, TheRuntimesFatalErrorInTheRequestIsLoggedPassedOnAndLeaksNothing) {
    StartEcu();
    InjectFault("CCCachedSendCollectionMessage", dorvex::sim::FaultKind::Fatal, "Karte weg");
    // The fault fires inside the send, so the callback never runs and m_taken keeps 0xEE.
    EXPECT_THROW(Read(0xF150, 6), DorvexFatalError);
    const auto messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), L"Fatal-Error in 'CCommonData::UDSReadSample()'."),
              messages.end());
    EXPECT_EQ(m_taken, std::vector<BYTE>{0xEE});
    // The request record and the three blocks went with the exception: asan's leak check
    // fails this test otherwise.
}

// The three blocks as the library fills them, made by the test.
struct Blocks {
    // Zero-filled buffers of the library's sizes, so an empty bytes vector leaves a zeroed payload
    // with length 0.
    std::vector<BYTE> payload = std::vector<BYTE>(RESPONSE_PAYLOAD_BYTES, 0);
    int length = 0;
    std::vector<wchar_t> kind = std::vector<wchar_t>(RESPONSE_KIND_CHARS, 0);
    ResponseArray array;

    Blocks(std::vector<BYTE> bytes, const std::wstring& messageKind, int blocks = RESPONSE_BLOCKS) {
        std::copy(bytes.begin(), bytes.end(), payload.begin());
        length = static_cast<int>(bytes.size());
        std::copy(messageKind.begin(), messageKind.end(), kind.begin());
        // Blocks go in the order payload, length, kind; blocks below RESPONSE_BLOCKS drops the
        // last ones, so 2 leaves the kind out.
        void* all[] = {payload.data(), &length, kind.data()};
        for (int i = 0; i < blocks; ++i) array.Add(all[i]);
    }
};

// With only two blocks, each of the four helpers logs its message and returns 1, and none of them
// removes a block.
TEST_F(UDSRequestTest, AnArrayOfTheWrongShapeIsReportedAndLeftAsItIs) {
    StartEcu();
    Blocks blocks({0x62}, L"COMPLETE_MSG", 2);
    CCommonData& common = Engine();
    EXPECT_EQ(common.UDSLogResponse(&blocks.array, 1, Log()), 1);
    EXPECT_EQ(common.UDSDestroyResponseArray(&blocks.array, Log()), 1);
    EXPECT_EQ(Engine().LogResponse(&blocks.array), 1);
    EXPECT_EQ(Engine().DestroyResponseArray(&blocks.array), 1);
    EXPECT_EQ(blocks.array.GetSize(), 2);
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"Die Antwort konnte nicht ausgewertet werden.",
                                                     L"Die Daten der Antwort konnten nicht freigegeben werden.",
                                                     L"Die Antwort konnte nicht ausgewertet werden.",
                                                     L"Die Daten der Antwort konnten nicht freigegeben werden."}));
}

TEST_F(UDSRequestTest, OnlyTheEnginesOwnAnswerLineIsWrittenForAnEmptyAnswer) {
    StartEcu();
    // Set after StartEcu; the expected rows carry class and method prefixes.
    theApp.m_nDebugLevel = 4;
    Blocks empty({}, L"COMPLETE_MSG");
    Blocks answer({0x6E, 0x03, 0x06}, L"COMPLETE_MSG");
    CCommonData& common = Engine();
    // For the empty answer, UDSLogResponse writes nothing, while LogResponse writes the answer
    // line with no bytes after the kind.
    common.UDSLogResponse(&empty.array, 1, Log());
    Engine().LogResponse(&empty.array);
    common.UDSLogResponse(&answer.array, 1, Log());
    Engine().LogResponse(&answer.array);
    EXPECT_EQ(LogLines(),
              (std::vector<std::wstring>{
                  L"140709:CDCFlashData::LogResponse():Antwort des Steuergerätes: COMPLETE_MSG: ",
                  L"140709:CCommonData::UDSLogResponse():Antwort des Steuergerätes: COMPLETE_MSG: 6E 03 06 ",
                  L"140709:CDCFlashData::LogResponse():Antwort des Steuergerätes: COMPLETE_MSG: 6E 03 06 "}));
}

}  // namespace
