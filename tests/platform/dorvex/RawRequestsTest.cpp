/*
 * Exercises raw requests on DiagTest's ECU channel. Raw sends request bytes and returns the answer
 * messages, each with a kind letter, its bytes and where its payload starts. Answers come from the
 * ECU's rules first, then its UDS services, then a default. The collection calls must come in the
 * order send, start, collect, end. Further tests check silence while the ignition is off, an
 * answer of 5000 bytes, and the trace and received-request log the simulation keeps.
 */
#include "DiagFixture.h"

TEST_F(DiagTest, RawRequestsAreAnsweredByRulesTheUdsServicesAndTheDefault) {
    StartEcu();
    struct Case {
        const char* request;
        std::vector<Message> answer;
    };
    const Case cases[] = {
        // A prefix rule matches by the beginning of the request: refused first, then complete.
        {"31 01 02 03 04", {{'R', Hex("7F 31 21"), 0}, {'C', Hex("71 01 02 03"), 0}}},
        // An answer of several messages, with where the payload starts.
        {"21 01", {{'D', Hex("61 01 AA"), 0}, {'D', Hex("BB"), 0}, {'L', Hex("00 CC 5A"), 2}}},
        {"22 F1 50", Positive("62 F1 50 17 2A 05")},
        {"22 F1 51", Refused("7F 22 31")},
        {"22 F1", Refused("7F 22 13")},
        // What neither a rule nor a UDS service answers gets the default answer.
        {"85 01", Refused("7F 00 22")},
    };
    // Each case's request text is added to its failure message, so a mismatch shows which case
    // failed.
    for (const Case& c : cases) EXPECT_EQ(Raw(Hex(c.request)), c.answer) << c.request;
    EXPECT_FALSE(TakeError().set);
}

TEST_F(DiagTest, EcuWithoutRulesRefusesWhatItDoesNotKnow) {
    StartEcu(R"({"ecu": {"name": "CPC302T", "resources": [{"pin": 6, "driverType": 4}]}})");
    // Without rules, unknown requests get 7F with the service byte and 11. An empty request has no
    // service byte, so the answer carries 00 and 13.
    EXPECT_EQ(Raw(Hex("22 F1 90")), Refused("7F 22 11"));
    EXPECT_EQ(Raw(Hex("1A 86")), Refused("7F 1A 11"));
    EXPECT_EQ(Raw({}), Refused("7F 00 13"));
}

TEST_F(DiagTest, CollectionCallsOutOfOrderAreRefused) {
    StartEcu();
    RuntimeMessage message{};
    // Collecting before a start and starting before a send are both out of order. Ending with
    // nothing open succeeds.
    EXPECT_EQ(CCCollectMessage(channel, &message), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_SEQUENCE);
    EXPECT_EQ(CCCollectMessageStart(channel), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_SEQUENCE);
    EXPECT_EQ(CCCollectMessageEnd(channel), 1);  // nothing to end is no error
    EXPECT_FALSE(TakeError().set);

    const Bytes request = Hex("22 F1 50");
    RuntimeRequest record{};
    // length (3) and length2 (2) differ, and such a record is refused with ARGUMENT; once both are
    // 3 the send is taken.
    record.length = 3;
    record.length2 = 2;
    record.data = request.data();
    EXPECT_EQ(CCCachedSendCollectionMessage(channel, &record, 0), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
    EXPECT_EQ(CCCachedSendCollectionMessage(channel, nullptr, 0), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);

    // Every message once; then none is left, without an error.
    record.length2 = 3;
    ASSERT_EQ(CCCachedSendCollectionMessage(channel, &record, 0), 1);
    ASSERT_EQ(CCCollectMessageStart(channel), 1);
    // The request 22 F1 50 yields one message, of kind C; a further collect returns 0.
    EXPECT_EQ(CCCollectMessage(channel, &message), 1);
    EXPECT_EQ(message.kind, 'C');
    EXPECT_EQ(CCCollectMessage(channel, &message), 0);
    EXPECT_EQ(CCCollectMessageStart(channel), 0);  // the request was answered already
    EXPECT_EQ(TakeError().number, DORVEX_E_SEQUENCE);
    EXPECT_EQ(CCCollectMessageEnd(channel), 1);

    // A channel that is not initialised sends nothing.
    ASSERT_EQ(CMExitChannel(channel), 1);
    EXPECT_EQ(CCCachedSendCollectionMessage(channel, &record, 0), 0);
    EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_NOT_INITIALISED);
}

TEST_F(DiagTest, RawRequestGetsNoAnswerWhileTheIgnitionIsOff) {
    StartEcuWhoseIgnitionGoesOff();
    DorvexCardIgnitionState(FirstCard());
    const Bytes request = Hex("22 F1 50");
    RuntimeRequest record{};
    record.length = record.length2 = 3;
    record.data = request.data();
    // The send is still accepted while the ignition is off; the silence shows at the start, on the
    // channel's store, with a text naming the ECU.
    ASSERT_EQ(CCCachedSendCollectionMessage(channel, &record, 0), 1);
    EXPECT_EQ(CCCollectMessageStart(channel), 0);
    const RuntimeError error = TakeError(CHErrorHandle(channel));
    EXPECT_EQ(error.number, DORVEX_E_NO_ANSWER);
    EXPECT_EQ(error.text, "the ECU CPC302T does not answer");
}

TEST_F(DiagTest, OversizeMessageTellsItsTrueLength) {
    std::string hex;
    // 5000 repeats of "7E" make a 5000-byte answer, and the collected message carries every byte.
    for (int i = 0; i < 5000; ++i) hex += "7E";
    StartEcu(R"({"ecu": {"name": "CPC302T", "resources": [{"pin": 6, "driverType": 4}],
        "raw": {"rules": [{"request": "22 F1 8C", "answer": [{"data": ")" + hex + R"("}]}]}}})");
    const std::vector<Message> answer = Raw(Hex("22 F1 8C"));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].kind, 'C');
    EXPECT_EQ(answer[0].data.size(), 5000u);
}

TEST_F(DiagTest, TraceShowsTheBytesExchangedAndTheEcuKeepsWhatItReceived) {
    StartEcu();
    // The trace is cleared first, so only the two exchanges below are counted.
    dorvex::sim::ClearTrace();
    Raw(Hex("22 F1 50"));
    Bytes longRequest = Hex("2E F1 A0");
    // 3 header bytes plus 67 bytes of AB make 70. The trace shows the first 64, which are the
    // header and 61 AB, then "..." and the full length.
    longRequest.resize(70, 0xAB);
    Raw(longRequest);

    std::vector<std::string> messages;
    for (const auto& entry : dorvex::sim::Trace()) {
        if (entry.function == "CCCollectMessageStart") messages.insert(messages.end(), entry.messages.begin(), entry.messages.end());
    }
    std::string longText = "sent 2E F1 A0";
    for (int i = 0; i < 61; ++i) longText += " AB";
    // Each request gives one sent and one received line from CCCollectMessageStart, four in all.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "sent 22 F1 50 (3 bytes)");
    EXPECT_EQ(messages[1], "received 62 F1 50 17 2A 05 (6 bytes)");
    EXPECT_EQ(messages[2], longText + " ... (70 bytes)");   // the first 64 bytes and the length

    // The received log is looked up by the lower-case name and holds both requests in order;
    // clearing it empties it.
    EXPECT_EQ(dorvex::sim::Received("cpc302t"), (std::vector<Bytes>{Hex("22 F1 50"), longRequest}));
    dorvex::sim::ClearReceived("CPC302T");
    EXPECT_TRUE(dorvex::sim::Received("CPC302T").empty());
}
