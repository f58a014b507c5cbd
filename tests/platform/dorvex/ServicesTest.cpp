/*
 * Tests the life of a diagnostic service IO. Each test starts the simulated ECU, creates an IO on
 * the channel by service name and fills its preparations with typed setters. It then reads the
 * request bytes, runs the service with DMDoDiagService and reads the presentations with typed
 * getters. Failures either return 0 or null and leave an error: TakeError() reads the calling
 * thread's global error and TakeError(CHErrorHandle(channel)) reads the channel's error. Both
 * calls clear the error they return. The two helpers copy a dump presentation or the request into
 * Bytes, and return empty Bytes when the library call does not return 1.
 */
#include <climits>
#include <functional>

#include "DiagFixture.h"

namespace {

// Passes the dump's full length as the expected length, because the getter refuses a length larger
// than the dump holds. On success it writes the true length back, so the copy covers the whole
// dump.
Bytes DumpOf(DorvexHandle io, int32_t index) {
    const uint8_t* data = nullptr;
    int32_t length = DMDiagServiceIOGetPresParamDumpLength(io, index);
    if (DMDiagServiceIOGetDumpPresParam(io, index, &data, &length) != 1) return {};
    return Bytes(data, data + length);
}

// The length is 16-bit, so a request can hold at most 65535 bytes.
Bytes RequestOf(DorvexHandle io) {
    const uint8_t* bytes = nullptr;
    uint16_t length = 0;
    if (DMDiagServiceIOGetRequestBytes(io, &bytes, &length) != 1) return {};
    return Bytes(bytes, bytes + length);
}

}  // namespace

TEST_F(DiagTest, TypedParametersGoInAndComeBackByTheirTypes) {
    StartEcu();
    const DorvexHandle io = DMCreateDiagServiceIO(channel, "DT_Values");
    ASSERT_NE(io, 0u);
    ASSERT_EQ(DMDiagServiceIOGetNumberOfPrepParams(io), 10);
    // The codes are checked in the same index order as the setters below: 7 takes a string, 8
    // takes a dump of exactly three bytes, and 9 takes a choice out of three.
    const int32_t types[] = {0, 1, 2, 3, 4, 5, 6, 17, 15, 18};
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(DMDiagServiceIOGetPrepParamType(io, i), types[i]) << i;
    EXPECT_EQ(DMDiagServiceIOGetPrepParamNumberOfChoices(io, 9), 3);
    EXPECT_STREQ(DMDiagServiceIOGetPrepParamChoiceName(io, 9, 2), "auto");
    EXPECT_EQ(DMDiagServiceIOGetPrepParamDumpLength(io, 8), 3);

    const Bytes dump = Hex("0A FF 00");
    EXPECT_EQ(DMDiagServiceIOSetUBytePrepParam(io, 0, 0xAB), 1);
    EXPECT_EQ(DMDiagServiceIOSetUWordPrepParam(io, 1, 0x0201), 1);
    EXPECT_EQ(DMDiagServiceIOSetULongPrepParam(io, 2, 0xDEADBEEF), 1);
    // -128 goes out as the single byte 80, and -2 as a word goes out as FFFE, in two's complement.
    EXPECT_EQ(DMDiagServiceIOSetSBytePrepParam(io, 3, -128), 1);
    EXPECT_EQ(DMDiagServiceIOSetSWordPrepParam(io, 4, -2), 1);
    EXPECT_EQ(DMDiagServiceIOSetSLongPrepParam(io, 5, INT32_MIN), 1);
    // 1.5 is sent as an IEEE single: sign 0, exponent 127 (7F) and fraction .5, which gives
    // 3FC00000.
    EXPECT_EQ(DMDiagServiceIOSetFloatPrepParam(io, 6, 1.5), 1);
    // The string is sent byte for byte without conversion, so 'x' and 0xC4 become 78 C4.
    EXPECT_EQ(DMDiagServiceIOSetStringPrepParam(io, 7, "x\xC4"), 1);
    EXPECT_EQ(DMDiagServiceIOSetDumpPrepParam(io, 8, dump.data(), 3), 1);
    EXPECT_EQ(DMDiagServiceIOSetChoicePrepParam(io, 9, 2), 1);
    EXPECT_FALSE(TakeError().set);

    // The request carries each value, most significant byte first.
    EXPECT_EQ(RequestOf(io), Hex("AB 0201 DEADBEEF 80 FFFE 80000000 3FC00000 78C4 0AFF00 02"));

    ASSERT_EQ(DMDoDiagService(io, 0), 1);
    EXPECT_EQ(DMDiagServiceIOIsNegativeResponse(io), 0);
    // The answer yields one presentation more than there are preparations. Index 9 is read through
    // the bool getter and index 10 has type 8, for which no getter exists.
    ASSERT_EQ(DMDiagServiceIOGetNumberOfPresParams(io), 11);
    EXPECT_EQ(DMDiagServiceIOGetPresParamType(io, 9), 14);
    EXPECT_EQ(DMDiagServiceIOGetPresParamType(io, 10), 8);
    EXPECT_EQ(DMDiagServiceIOGetUBytePresParam(io, 0), 0xAB);
    EXPECT_EQ(DMDiagServiceIOGetUWordPresParam(io, 1), 0x0201);
    EXPECT_EQ(DMDiagServiceIOGetULongPresParam(io, 2), 0xDEADBEEFu);
    EXPECT_EQ(DMDiagServiceIOGetSBytePresParam(io, 3), -128);
    EXPECT_EQ(DMDiagServiceIOGetSWordPresParam(io, 4), -2);
    EXPECT_EQ(DMDiagServiceIOGetSLongPresParam(io, 5), INT32_MIN);
    EXPECT_EQ(DMDiagServiceIOGetFloatPresParam(io, 6), 1.5);
    EXPECT_STREQ(DMDiagServiceIOGetStringPresParam(io, 7), "x\xC4");
    EXPECT_EQ(DumpOf(io, 8), dump);
    EXPECT_EQ(DMDiagServiceIOGetBoolPresParam(io, 9), -1);
    EXPECT_STREQ(DMDiagServiceIOGetPresParamUnit(io, 6), "bar");
    // A presentation without a unit gives null, not an empty string.
    EXPECT_EQ(DMDiagServiceIOGetPresParamUnit(io, 0), nullptr);
    EXPECT_FALSE(TakeError().set);
    EXPECT_EQ(DMDeleteDiagServiceIO(io), 1);
    // Once the IO is deleted, its handle is refused with an invalid-handle global error.
    EXPECT_EQ(DMDoDiagService(io, 0), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
}

TEST_F(DiagTest, ParameterCallsThatDoNotFitAreRefused) {
    StartEcu();
    const DorvexHandle io = DMCreateDiagServiceIO(channel, "DT_Values");
    const Bytes shortDump = Hex("01 02");
    // Each call checks its own return value inside the lambda; error is the global error expected
    // to follow it.
    struct Case {
        const char* what;
        std::function<void()> call;
        uint16_t error;
    };
    const Case cases[] = {
        {"setter of another type", [&] { EXPECT_EQ(DMDiagServiceIOSetUWordPrepParam(io, 0, 1), 0); }, DORVEX_E_PARAM_TYPE},
        {"preparation past the last", [&] { EXPECT_EQ(DMDiagServiceIOSetUBytePrepParam(io, 10, 1), 0); }, DORVEX_E_INDEX},
        {"negative index", [&] { EXPECT_EQ(DMDiagServiceIOGetPrepParamType(io, -1), 0); }, DORVEX_E_INDEX},
        {"choice past the last", [&] { EXPECT_EQ(DMDiagServiceIOSetChoicePrepParam(io, 9, 3), 0); }, DORVEX_E_INDEX},
        {"choice name past the last", [&] { EXPECT_EQ(DMDiagServiceIOGetPrepParamChoiceName(io, 9, 3), nullptr); },
         DORVEX_E_INDEX},
        {"dump of another length", [&] { EXPECT_EQ(DMDiagServiceIOSetDumpPrepParam(io, 8, shortDump.data(), 2), 0); },
         DORVEX_E_ARGUMENT},
        {"no text", [&] { EXPECT_EQ(DMDiagServiceIOSetStringPrepParam(io, 7, nullptr), 0); }, DORVEX_E_ARGUMENT},
        {"result before the run", [&] { EXPECT_EQ(DMDiagServiceIOGetUBytePresParam(io, 0), 0); }, DORVEX_E_NOT_RUN},
        {"answer before the run", [&] { EXPECT_EQ(DMDiagServiceIOIsNegativeResponse(io), 0); }, DORVEX_E_NOT_RUN},
        {"unknown IO", [&] { EXPECT_EQ(DMDiagServiceIOGetNumberOfPrepParams(io + 1000), 0); }, DORVEX_E_INVALID_HANDLE},
    };
    // These cases run before the service does, because the two not-run cases need an IO that has
    // not been run. Taking the error after each case leaves the next case starting clear.
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(TakeError().number, c.error) << c.what;
    }
    ASSERT_EQ(DMDoDiagService(io, 0), 1);
    EXPECT_EQ(DMDiagServiceIOGetUWordPresParam(io, 10), 0);  // type 8 has no getter
    EXPECT_EQ(TakeError().number, DORVEX_E_PARAM_TYPE);
    // Index 11 is one past the eleven presentations.
    EXPECT_EQ(DMDiagServiceIOGetSLongPresParam(io, 11), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INDEX);

    // An unknown service is the ECU's answer: an error of the channel.
    EXPECT_EQ(DMCreateDiagServiceIO(channel, "dt_values"), 0u);
    // The name differs from DT_Values only in case and is still unknown. That error goes to the
    // channel, not to the global error.
    const RuntimeError error = TakeError(CHErrorHandle(channel));
    EXPECT_EQ(error.number, DORVEX_E_UNKNOWN_SERVICE);
    EXPECT_EQ(error.text, "the ECU CPC302T has no diagnostic service dt_values");
}

TEST_F(DiagTest, NegativeAnswerComesWithItsPresentations) {
    StartEcu();
    const DorvexHandle io = Run("DJ_Refused");
    // A negative answer still counts as a run, and its presentations can be read. No error is left
    // either globally or on the channel.
    EXPECT_EQ(DMDiagServiceIOIsNegativeResponse(io), 1);
    EXPECT_EQ(DMDiagServiceIOGetUWordPresParam(io, 0), 513);
    EXPECT_FALSE(TakeError().set);
    EXPECT_FALSE(TakeError(CHErrorHandle(channel)).set);
}

TEST_F(DiagTest, ServiceFailsOnTheChosenAttempts) {
    StartEcu();
    // One entry per run of DJ_Flaky, in order. The second run has no answer, the third is answered
    // negatively, and the fifth and sixth fail with global error 1500 and the text "bus off".
    struct Attempt {
        int16_t result;
        int16_t negative;        // -1: not asked (the run failed)
        uint16_t channelError;
        uint16_t globalError;
    };
    const Attempt attempts[] = {
        {1, 0, 0, 0},
        {0, -1, DORVEX_E_NO_ANSWER, 0},
        {1, 1, 0, 0},
        {1, 0, 0, 0},
        {0, -1, 0, 1500},
        {0, -1, 0, 1500},
    };
    int number = 1;
    for (const Attempt& attempt : attempts) {
        // Each attempt has its own IO, as a job's retries have.
        const DorvexHandle io = DMCreateDiagServiceIO(channel, "DJ_Flaky");
        EXPECT_EQ(DMDoDiagService(io, 0), attempt.result) << "attempt " << number;
        EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, attempt.channelError) << "attempt " << number;
        const RuntimeError error = TakeError();
        EXPECT_EQ(error.number, attempt.globalError) << "attempt " << number;
        if (attempt.globalError) {
            EXPECT_EQ(error.text, "bus off");
        }
        // After a failed run there are no presentations: the getter returns 0 and sets the not-run
        // error.
        if (attempt.negative >= 0) {
            EXPECT_EQ(DMDiagServiceIOIsNegativeResponse(io), attempt.negative) << "attempt " << number;
            EXPECT_EQ(DMDiagServiceIOGetUBytePresParam(io, 0), 7);
        } else {
            EXPECT_EQ(DMDiagServiceIOGetUBytePresParam(io, 0), 0);
            EXPECT_EQ(TakeError().number, DORVEX_E_NOT_RUN);
        }
        DMDeleteDiagServiceIO(io);
        ++number;
    }
}

TEST_F(DiagTest, ServiceWithARequestTakesItsResultsFromTheEcusAnswer) {
    StartEcu();
    const DorvexHandle io = Run("DT_Hardware");
    // The request comes from the service's description. The presentations read the same answer, so
    // 0x17 appears in the byte, the dump and the text.
    EXPECT_EQ(RequestOf(io), Hex("22 F1 50"));
    EXPECT_EQ(DMDiagServiceIOIsNegativeResponse(io), 0);
    EXPECT_EQ(DMDiagServiceIOGetUBytePresParam(io, 0), 0x17);
    EXPECT_EQ(DMDiagServiceIOGetUWordPresParam(io, 1), 0x2A05);
    EXPECT_EQ(DumpOf(io, 2), Hex("17 2A"));
    EXPECT_STREQ(DMDiagServiceIOGetStringPresParam(io, 3), "17 2A 05");
    DMDeleteDiagServiceIO(io);

    // The VIN is written only in the extended session with the access unlocked.
    const DorvexHandle write = DMCreateDiagServiceIO(channel, "WVC_WriteVIN");
    ASSERT_EQ(DMDiagServiceIOSetStringPrepParam(write, 0, "WDB9634031L654321"), 1);
    Bytes expected = Hex("2E F1 A0");
    // The request is the three service bytes followed by the 17 ASCII bytes of the VIN, 20 bytes
    // in all.
    for (char c : std::string("WDB9634031L654321")) expected.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(RequestOf(write), expected);
    ASSERT_EQ(DMDoDiagService(write, 0), 1);
    // The run itself succeeds; the refusal arrives as a negative answer.
    EXPECT_EQ(DMDiagServiceIOIsNegativeResponse(write), 1);
    DMDeleteDiagServiceIO(write);
}

TEST_F(DiagTest, ServiceFailsWhileTheEcuDoesNotAnswer) {
    StartEcuWhoseIgnitionGoesOff();
    const DorvexHandle io = DMCreateDiagServiceIO(channel, "DJ_Refused");
    EXPECT_EQ(DorvexCardIgnitionState(FirstCard()), 0);
    EXPECT_EQ(DorvexCardIgnitionState(FirstCard()), 1);
    // The ignition has been queried twice, giving 0 and then 1. Each of the three calls that
    // follow fails with a no-answer error on the channel: the service returns 0, the ID block read
    // returns null and ClearErrors returns 0.
    EXPECT_EQ(DMDoDiagService(io, 0), 0);
    EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_NO_ANSWER);
    EXPECT_EQ(DMReadECUIDBlock(channel), nullptr);
    EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_NO_ANSWER);
    EXPECT_EQ(DMClearErrors(channel), 0);
    EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_NO_ANSWER);
}

TEST_F(DiagTest, OversizeResultsTellTheirTrueLength) {
    // 20000 hex pairs alternating A5 and 5A give 20000 bytes. Byte 0 is A5, and byte 19999, having
    // an odd index, is 5A.
    const std::string bigDump = [] {
        std::string hex;
        for (int i = 0; i < 20000; ++i) hex += i % 2 ? "5A" : "A5";
        return hex;
    }();
    const std::string longText(5000, 'x');
    StartEcu(R"({"ecu": {"name": "CPC302T", "resources": [{"pin": 6, "driverType": 4}],
        "services": [{"name": "DT_Big", "presentations": [{"type": "dump", "value": ")" + bigDump +
             R"("}, {"type": "string", "value": ")" + longText + R"("}]}]}})");
    const DorvexHandle io = Run("DT_Big");
    ASSERT_EQ(DMDiagServiceIOGetPresParamDumpLength(io, 0), 20000);
    const uint8_t* data = nullptr;
    // An expected length below the dump's size is accepted. The call returns 1 and writes back
    // 20000, the true length.
    int32_t length = 16392;  // what a caller's block holds
    ASSERT_EQ(DMDiagServiceIOGetDumpPresParam(io, 0, &data, &length), 1);
    EXPECT_EQ(length, 20000);
    EXPECT_EQ(data[0], 0xA5);
    EXPECT_EQ(data[19999], 0x5A);

    // A caller that expects more than the dump holds gets nothing to read past its end.
    const uint8_t* untouched = nullptr;
    // One byte more than the dump holds is refused: the pointer stays null and a global argument
    // error names both lengths.
    length = 20001;
    EXPECT_EQ(DMDiagServiceIOGetDumpPresParam(io, 0, &untouched, &length), 0);
    EXPECT_EQ(untouched, nullptr);
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_ARGUMENT);
    EXPECT_EQ(error.text, "the dump holds 20000 bytes, not 20001");

    // A 5000-character string presentation comes back whole.
    EXPECT_EQ(std::strlen(DMDiagServiceIOGetStringPresParam(io, 1)), 5000u);
}
