// Raw diagnostic requests against a simulated ECU: the answer messages in the caller's
// three blocks, refusals, unknown kinds, and answers that do not fit the blocks.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BroskFixture.h"
#include "JobBreaks.h"
#include "brosk/jobs/Brosk.h"

namespace {

std::string Hex(std::size_t count, int first = 0) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned>((first + i) & 0xFF));
        text += byte;
    }
    return text;
}

std::string RawEcuJson() {
    return R"({ "ecu": {
      "name": "MCM21T",
      "resources": [ {"pin": 14, "driverType": 4} ],
      "raw": { "rules": [
        {"request": "22 F1 50", "answer": [ {"kind": "refuse", "data": "7F 22 21"},
                                             {"kind": "complete", "data": "62 F1 50 01 02"} ]},
        {"request": "22 F1 51", "answer": [ {"data": "10 11 12 13 14 15 16 17", "payloadStart": 2} ]},
        {"request": "22 F1 52", "answer": [ {"data": "10 11 12 13 14 15 16 17"} ]},
        {"request": "22 F1 53", "answer": [ {"kind": "X", "data": "62 F1 53"} ]},
        {"request": "22 F1 54", "answer": [ {"data": ")" + Hex(5000) + R"("} ]},
        {"request": "22 F1 55", "answer": [ {"data": "62 F1 55", "payloadStart": 9} ]},
        {"request": "22 F1 56", "answer": [ {"kind": "refuse", "data": ")" + Hex(3000) + R"("},
                                             {"data": ")" + Hex(2000) + R"("} ]},
        {"request": "22 F1 57", "answer": [ {"kind": "refuse", "data": "7F 22 22"} ]},
        {"request": "31 01", "answer": [ {"data": "00 01 02 03 04 05 06 07 08 09", "payloadStart": 2} ]},
        {"request": "22 F1 58", "answer": [ {"kind": "data", "data": "62"}, {"kind": "last", "data": "F1"} ]},
        {"request": "31 10", "answer": [ {"data": "00 01 02 03 04 05", "payloadStart": 0} ]},
        {"request": "31 11", "answer": [ {"data": "00 01 02 03 04 05", "payloadStart": 1} ]},
        {"request": "31 12", "answer": [ {"data": "00 01 02 03 04 05", "payloadStart": 2} ]}
      ] }
    } })";
}

// The three blocks as the program allocates them, with nothing to spare.
struct Response {
    std::vector<unsigned char> payload = std::vector<unsigned char>(RESPONSE_PAYLOAD_BYTES, 0xEE);
    int length = -1;
    std::vector<wchar_t> kind = std::vector<wchar_t>(RESPONSE_KIND_CHARS, L'?');
    ResponseArray blocks;

    Response() {
        blocks.Add(payload.data());
        blocks.Add(&length);
        blocks.Add(kind.data());
    }
    std::vector<unsigned char> Payload() const {
        return std::vector<unsigned char>(payload.begin(), payload.begin() + std::max(length, 0));
    }
    std::wstring Kind() const { return kind.data(); }
};

}  // namespace

class RawRequestTest : public BroskTest {
protected:
    void SetUp() override {
        BroskTest::SetUp();
        StartSession(1, "", RawEcuJson());
        OpenChannel(1);
        ClearLog();
    }

    int Send(const std::vector<unsigned char>& request, Response& response, int dumpLevel = 1) {
        Records records;
        DiagData* record = records.Add(0, request);
        return manager().ExecDiagService_Response_New(session, record, &response.blocks, dumpLevel, 1, &log);
    }
};

TEST_F(RawRequestTest, TheAnswerMessagesFillTheThreeBlocks) {
    struct Case {
        std::vector<unsigned char> request;
        int result;
        std::vector<unsigned char> payload;
        const wchar_t* kind;
    };
    const Case cases[] = {
        // A refusal and the answer after it: both payloads, the last kind, and result 0.
        {{0x22, 0xF1, 0x50}, 0, {0x7F, 0x22, 0x21, 0x62, 0xF1, 0x50, 0x01, 0x02}, L"COMPLETE_MSG"},
        // A payload position of 2 takes the bytes from index 1 and leaves out the last one.
        {{0x22, 0xF1, 0x51}, 1, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16}, L"COMPLETE_MSG"},
        {{0x22, 0xF1, 0x52}, 1, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}, L"COMPLETE_MSG"},
        {{0x22, 0xF1, 0x53}, 0, {0x62, 0xF1, 0x53}, L"UNKNOWN"},
        // Only a refusal: the collection ends when the runtime has no further message.
        {{0x22, 0xF1, 0x57}, 0, {0x7F, 0x22, 0x22}, L"REFUSE_MSG"},
        // A data message ends the collection; the last message is not asked for.
        {{0x22, 0xF1, 0x58}, 1, {0x62}, L"DATA_MSG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Response response;
        EXPECT_EQ(Send(c.request, response), c.result) << Error();
        EXPECT_EQ(response.Payload(), c.payload);
        EXPECT_EQ(response.Kind(), c.kind);
        EXPECT_EQ(response.payload[c.payload.size()], 0xEE);
    }
    EXPECT_EQ(Calls("CCCollectMessageEnd"), std::size(cases));
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(RawRequestTest, AnAnswerThatDoesNotFitTheBlockIsRefused) {
    for (unsigned char id : {0x54, 0x56}) {
        SCOPED_TRACE(id);
        Response response;
        session->SetErrorText(L"");
        EXPECT_EQ(Send({0x22, 0xF1, id}, response), 0);
        EXPECT_EQ(Error(), L"Die Daten können nicht gespeichert werden, da nur '4098' Byte zur Verfügung stehen.");
        EXPECT_EQ(LogLines().back(), Time() + L":Die Message konnte nicht gesendet werden.");
        EXPECT_LE(response.length, RESPONSE_PAYLOAD_BYTES);
    }
    // What came before the message that did not fit stays.
    Response response;
    EXPECT_EQ(Send({0x22, 0xF1, 0x56}, response), 0);
    EXPECT_EQ(response.length, 3000);
    EXPECT_EQ(Calls("CCCollectMessageEnd"), 3u);
}

TEST_F(RawRequestTest, APayloadPositionBeyondTheMessageFailsTheRequest) {
    Response response;
    EXPECT_EQ(Send({0x22, 0xF1, 0x55}, response), 0);
    EXPECT_EQ(Error(), L"Die Message konnte nicht gesendet werden.");
    EXPECT_EQ(response.length, 0);
    EXPECT_EQ(Calls("CCCollectMessageEnd"), 1u);

    BYTE buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    const BYTE request[] = {0x22, 0xF1, 0x55};
    EXPECT_EQ(manager().ExecDiagService(session, request, 3, buffer, 4, 1, 1, &log), 0);
    EXPECT_EQ(buffer[0], 0xAA);
}

TEST_F(RawRequestTest, AFailingStepOfTheCollectionNamesItselfAndEndsACollectionThatWasStarted) {
    struct Case {
        const char* function;   // fails with a runtime error
        const wchar_t* lastLine;
        unsigned ends;          // calls that end the collection
    };
    const Case cases[] = {
        {"CCCachedSendCollectionMessage", L"Die Message konnte nicht aufbereitet werden.", 0},
        {"CCCollectMessageStart", L"Die Message konnte nicht gestartet werden.", 0},
        {"CCCollectMessage", L"Die Message konnte nicht gesendet werden.", 1},
        {"CCCollectMessageEnd", L"Die Message konnte nicht beendet werden.", 1},
    };
    const BYTE bytes[] = {0x22, 0xF1, 0x52};
    // Every form of the request, each on the same failing step.
    const std::function<int()> forms[] = {
        [&] {
            Response response;
            return Send({0x22, 0xF1, 0x52}, response);
        },
        [&] {
            BYTE mode = 0x21, b0 = bytes[0], b1 = bytes[1], b2 = bytes[2];
            CPtrArray list;
            for (BYTE* b : {&mode, &b0, &b1, &b2}) list.Add(b);
            Response response;
            return manager().ExecDiagService_Response(session, &list, &response.blocks, 1, 1, &log);
        },
        [&] { return manager().ExecDiagService(session, bytes, 3, 1, 1, &log); },
        [&] {
            BYTE buffer[8] = {};
            return manager().ExecDiagService(session, bytes, 3, buffer, 8, 1, 1, &log);
        },
    };
    for (const Case& c : cases) {
        for (std::size_t form = 0; form < std::size(forms); ++form) {
            SCOPED_TRACE(std::string(c.function) + " form " + std::to_string(form));
            dorvex::sim::ClearFaults();
            ClearLog();
            const unsigned ends = Calls("CCCollectMessageEnd");
            Inject(c.function, dorvex::sim::FaultKind::GlobalError, 1060, "gestört", 1, true);
            EXPECT_EQ(forms[form](), 0);
            const auto lines = LogLines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), Time() + L":" + c.lastLine);
            EXPECT_EQ(Calls("CCCollectMessageEnd") - ends, c.ends);
            // The channel is not left collecting: the next request goes through.
            dorvex::sim::ClearFaults();
            Response response;
            EXPECT_EQ(Send({0x22, 0xF1, 0x52}, response), 1) << Error();
        }
    }
}

TEST_F(RawRequestTest, ADumpLevelAboveFourTracesEveryMessage) {
    Response response;
    EXPECT_EQ(Send({0x22, 0xF1, 0x50}, response, 5), 0);
    EXPECT_EQ(LogLines(), std::vector<std::wstring>());   // level-2 lines, the session logs level 1
    manager().DestroySgCom(session);
    session = nullptr;
    dorvex::sim::Reset();
    StartSession(2, "", RawEcuJson());
    OpenChannel(1);
    ClearLog();
    EXPECT_EQ(Send({0x22, 0xF1, 0x50}, response, 5), 0);
    EXPECT_EQ(LogLines(), (std::vector<std::wstring>{Time() + L":7F 22 21 ", Time() + L":62 F1 50 01 02 "}));
    ClearLog();
    EXPECT_EQ(Send({0x22, 0xF1, 0x50}, response, 4), 0);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(RawRequestTest, TheOtherFormsSendTheirModeAndTakeOneMessage) {
    // The parameter-byte form keeps each payload byte at its index in the message.
    BYTE buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    const BYTE request[] = {0x31, 0x01};
    dorvex::sim::ClearTrace();
    EXPECT_EQ(manager().ExecDiagService(session, request, 2, buffer, 4, 1, 1, &log), 1) << Error();
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 4), (std::vector<BYTE>{0xAA, 0xAA, 0x02, 0x03}));
    EXPECT_EQ(manager().ExecDiagService(session, request, 2, 1, 1, &log), 1);
    std::vector<std::string> modes;
    for (const auto& entry : dorvex::sim::Trace()) {
        if (entry.function == "CCCachedSendCollectionMessage") {
            modes.push_back(entry.arguments.substr(entry.arguments.find("mode=")));
        }
    }
    EXPECT_EQ(modes, (std::vector<std::string>{"mode=131 option=0", "mode=33 option=0"}));

    // The list form: the first element is the mode, one message only, written from the start.
    BYTE bytes[] = {0x21, 0x22, 0xF1, 0x50};
    CPtrArray list;
    for (BYTE& b : bytes) list.Add(&b);
    Response response;
    EXPECT_EQ(manager().ExecDiagService_Response(session, &list, &response.blocks, 1, 1, &log), 0);
    EXPECT_EQ(response.Payload(), (std::vector<unsigned char>{0x7F, 0x22, 0x21}));
    EXPECT_EQ(response.Kind(), L"REFUSE_MSG");
}

// One message, read by each form's rule for its payload index: the byte form keeps each
// payload byte at its index from the index to the end, the block form starts one byte before
// the index and leaves out the last byte.
TEST_F(RawRequestTest, ThePayloadIndexIsReadByEachFormsRule) {
    using Bytes = std::vector<BYTE>;
    const struct {
        BYTE request;
        Bytes byteForm;
        Bytes blockForm;
    } cases[] = {
        {0x10, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0xAA, 0xAA}, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05}},
        {0x11, {0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0xAA, 0xAA}, {0x00, 0x01, 0x02, 0x03, 0x04}},
        {0x12, {0xAA, 0xAA, 0x02, 0x03, 0x04, 0x05, 0xAA, 0xAA}, {0x01, 0x02, 0x03, 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const BYTE request[] = {0x31, c.request};
        Bytes buffer(8, 0xAA);
        EXPECT_EQ(manager().ExecDiagService(session, request, 2, buffer.data(), 8, 1, 1, &log), 1) << Error();
        EXPECT_EQ(buffer, c.byteForm);
        Response response;
        EXPECT_EQ(Send({0x31, c.request}, response), 1) << Error();
        EXPECT_EQ(response.Payload(), c.blockForm);
    }
}

TEST_F(RawRequestTest, RequestsThatCannotBeSentAreRefusedBeforeTheRuntimeIsAsked) {
    Response response;
    Records records;
    DiagData* record = records.Add(0, {0x22, 0xF1, 0x50});
    record->length = DIAG_DATA_BUFFER_BYTES + 1;
    EXPECT_EQ(manager().ExecDiagService_Response_New(session, record, &response.blocks, 1, 1, &log), 0);
    record->length = 3;
    ResponseArray two;
    two.Add(response.payload.data());
    two.Add(&response.length);
    EXPECT_EQ(manager().ExecDiagService_Response_New(session, record, &two, 1, 1, &log), 0);
    CPtrArray empty;
    EXPECT_EQ(manager().ExecDiagService_Response(session, &empty, &response.blocks, 1, 1, &log), 0);
    EXPECT_EQ(Error(), L"Der Request konnte nicht aufbereitet werden.");
    EXPECT_EQ(Calls("CCCachedSendCollectionMessage"), 0u);
}

TEST_F(RawRequestTest, ARequestOnAChannelThatIsNotOpenFailsAtTheSend) {
    Response response;
    Records records;
    DiagData* record = records.Add(0, {0x22, 0xF1, 0x50});
    EXPECT_EQ(manager().ExecDiagService_Response_New(session, record, &response.blocks, 1, 2, &log), 0);
    EXPECT_EQ(LogLines().back(), Time() + L":Die Message konnte nicht aufbereitet werden.");
    EXPECT_EQ(response.length, -1);
}

// The gate to the ECU: once the program's job state says the job may change the ECU no more
// (its log lost a line, or it was asked to stop), or the library's own line was refused, no
// request leaves; the caller fails with the reason in the session's error text.
TEST_F(RawRequestTest, NoRequestLeavesOnceTheJobMayChangeTheEcuNoMore) {
    LentJobState lent;
    for (const JobBreak& broken : kJobBreaks) {
        SCOPED_TRACE(broken.way);
        lent.Mend();
        Response whole;
        ASSERT_EQ(Send({0x31, 0x01}, whole), 1) << Error();
        const auto sent = Calls("CCCachedSendCollectionMessage");
        broken.apply(lent.job);
        Response refused;
        EXPECT_EQ(Send({0x31, 0x01}, refused), 0);
        EXPECT_EQ(Calls("CCCachedSendCollectionMessage"), sent);
        EXPECT_NE(Error().find(broken.reason), std::wstring::npos) << Error();
    }
}
