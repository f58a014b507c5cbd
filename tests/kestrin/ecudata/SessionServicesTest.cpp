// The session change and the reset that the UDS families send before a routine or after a write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/DorvexFatalError.h"

namespace {

// One service call: the request text follows from reset, and messages is the whole log expected
// after the call.
struct ServiceCase {
    const char* name;
    bool reset;                // UDSResetECU 01, else UDSSessionControl 03
    const char* answer;        // in place of the model's answer; null: refused with 22
    int result;
    std::vector<std::wstring> messages;
};

class SessionServicesTest : public EngineFixture, public ::testing::WithParamInterface<ServiceCase> {
protected:
    // The sub-functions are fixed, 01 for the reset and 03 for the session, matching the requests
    // 11 01 and 10 03 the test expects.
    int Send(bool reset) {
        return reset ? Engine().UDSResetECU(1, 0x01, Log()) : Engine().UDSSessionControl(1, 0x03, Log());
    }
};

TEST_P(SessionServicesTest, AnyPositiveAnswerIsEnoughAndARefusalIsLogged) {
    const ServiceCase& c = GetParam();
    const std::string request = c.reset ? "11 01" : "10 03";
    EcuDescription ecu("MCM21T");
    if (c.answer) {
        ecu.Answer(request, c.answer);
    } else {
        // The refusal code 22 reappears as the last byte of the logged 7F line.
        ecu.Refuse(request, 0x22);
    }
    StartEcu(ecu);
    EXPECT_EQ(Send(c.reset), c.result);
    // A positive answer leaves no line at all; SessionBare shows that the single byte 50 is
    // accepted as positive.
    EXPECT_EQ(Messages(), c.messages);
    // Exactly one request per call: a refusal is not retried.
    EXPECT_EQ(Requests(), std::vector<std::string>{request});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SessionServicesTest,
    ::testing::Values(
        ServiceCase{"SessionWithTimings", false, "50 03 00 32 01 F4", 1, {}},
        ServiceCase{"SessionBare", false, "50", 1, {}},
        ServiceCase{"SessionRefused", false, nullptr, 0, {L"Antwort des Steuergerätes: REFUSE_MSG: 7F 10 22 "}},
        ServiceCase{"Reset", true, "51 01", 1, {}},
        ServiceCase{"ResetRefused", true, nullptr, 0, {L"Antwort des Steuergerätes: REFUSE_MSG: 7F 11 22 "}}),
    [](const ::testing::TestParamInfo<ServiceCase>& param) { return std::string(param.param.name); });

TEST_F(SessionServicesTest, TheRuntimesFatalErrorIsLoggedWithTheQualifiedNameAndPassedOn) {
    StartEcu();
    InjectFault("CCCachedSendCollectionMessage", dorvex::sim::FaultKind::Fatal);
    // Unlike the failures that return 0, the runtime's fatal error leaves UDSResetECU as a
    // DorvexFatalError, and its log line is already written when it leaves.
    EXPECT_THROW(Engine().UDSResetECU(1, 0x01, Log()), DorvexFatalError);
    const auto messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), L"Fatal-Error in 'CCommonData::UDSResetECU()'.");
}

}  // namespace
