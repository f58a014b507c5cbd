/*
 * Drives the simulated runtime's fault injection. A fault names a runtime function, the call it
 * fires on, whether it keeps firing, and a kind that decides where it shows: the global store, the
 * call's channel, nothing at all, a fatal error handed to the callback set by
 * DorvexSetFatalErrorCallback, or a structured access violation. The callbacks below either throw
 * FatalError with their five arguments, so a test can catch it through the runtime call, or
 * return, so the runtime must end the call itself. Other tests read the simulator's call trace and
 * check that faults from a description file return with each new runtime.
 */
#include <stdexcept>

#include "DorvexFixture.h"
#include "win32/StructuredException.h"

namespace sim = dorvex::sim;

namespace {

struct FatalError {
    int32_t first;
    int32_t second;
    std::string text;
    std::string file;
    int32_t line;
};

void ThrowFatal(int32_t first, int32_t second, const char* text, const char* file, int32_t line) {
    throw FatalError{first, second, text, file, line};
}

// A callback that asks the runtime for its error before it throws, as a caller may.
int g_errorSeenInCallback = -1;
// Stores what DorvexIsErrorSet reports for the global store while the callback runs; the test
// expects 0, so no global error is set yet at that point.
void AskThenThrow(int32_t first, int32_t second, const char* text, const char* file, int32_t line) {
    g_errorSeenInCallback = DorvexIsErrorSet(nullptr);
    ThrowFatal(first, second, text, file, line);
}

void ReturnQuietly(int32_t, int32_t, const char*, const char*, int32_t) {}

}  // namespace

TEST_F(DorvexTest, FailsTheNthCallAndEveryCallFromThere) {
    StartWorkshop();
    struct Case {
        unsigned call;
        bool every;
        std::vector<int> failing;  // of six calls, counted from 1
    };
    // Calls count from the injection: the third case asks for call 1 and fails the first of its
    // six calls although the earlier cases made twelve.
    for (const Case& c : {Case{3, false, {3}}, Case{2, true, {2, 3, 4, 5, 6}}, Case{1, false, {1}}}) {
        // Clearing first keeps the second case's every-call fault from failing the third case's
        // calls.
        sim::ClearFaults();
        sim::InjectFault({.function = "CMLockResources", .call = c.call, .everyCall = c.every, .number = 1234,
                          .text = "bus busy"});
        std::vector<int> failing;
        for (int i = 1; i <= 6; ++i) {
            if (CMLockResources(&global) == 0) {
                failing.push_back(i);
                const RuntimeError error = TakeError();
                EXPECT_EQ(error.number, 1234);
                EXPECT_EQ(error.text, "bus busy");
            }
        }
        EXPECT_EQ(failing, c.failing) << "call " << c.call << " every " << c.every;
    }
}

TEST_F(DorvexTest, NothingFaultReturnsEmptyWithoutAnError) {
    StartWorkshop();
    // A Nothing fault makes the call return empty with no error, and fires only once.
    sim::InjectFault({.function = "RMLockCardList", .kind = sim::FaultKind::Nothing});
    EXPECT_EQ(RMLockCardList(), nullptr);
    EXPECT_FALSE(TakeError().set);
    EXPECT_NE(FirstCard(), 0u);  // the next call is served again

    sim::InjectFault({.function = "CMOpenChannel", .kind = sim::FaultKind::Nothing});
    EXPECT_EQ(OpenChannel("MCM21T", 6, 4), 0u);
    EXPECT_FALSE(TakeError().set);
    EXPECT_EQ(sim::OpenChannelCount(), 0u);
}

TEST_F(DorvexTest, ChannelFaultLandsOnTheCallsChannel) {
    StartWorkshop();
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    sim::InjectFault({.function = "CMInitChannel", .kind = sim::FaultKind::ChannelError, .number = 2010,
                      .text = "no answer"});
    // The fault goes to the channel passed in, so the global store stays clear, and the same call
    // succeeds once the one-shot fault is spent.
    EXPECT_EQ(CMInitChannel(channel), 0);
    EXPECT_FALSE(TakeError().set);
    const RuntimeError error = TakeError(CHErrorHandle(channel));
    EXPECT_EQ(error.number, 2010);
    EXPECT_EQ(error.text, "no answer");
    EXPECT_EQ(CMInitChannel(channel), 1);

    // A channel fault on a call without a channel lands in the global store.
    sim::InjectFault({.function = "CMLockResources", .kind = sim::FaultKind::ChannelError, .number = 7});
    EXPECT_EQ(CMLockResources(&global), 0);
    EXPECT_EQ(TakeError().number, 7);
}

TEST_F(DorvexTest, FatalErrorIsThrownThroughTheRunningCallAndTheRuntimeStaysUsable) {
    WithinSeconds(20, [&] {
        StartWorkshop();
        const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
        DorvexSetFatalErrorCallback(ThrowFatal);
        sim::InjectFault({.function = "CMInitChannel", .kind = sim::FaultKind::Fatal, .text = "stack lost",
                          .first = 3, .second = -9, .file = "cm.c", .line = 812});
        // The throw has to pass through the runtime call to reach this catch; the five fields show
        // the callback received the injected values.
        try {
            CMInitChannel(channel);
            ADD_FAILURE() << "the fatal error did not reach the caller";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.first, 3);
            EXPECT_EQ(e.second, -9);
            EXPECT_EQ(e.text, "stack lost");
            EXPECT_EQ(e.file, "cm.c");
            EXPECT_EQ(e.line, 812);
        }
        // The same thread calls on: no lock was left held by the thrown call.
        EXPECT_EQ(CMInitChannel(channel), 1);
        EXPECT_STREQ(CMGetVariantName(channel), "MCM21T_A");
        const auto trace = sim::Trace();
        ASSERT_GE(trace.size(), 3u);
        // Two calls follow the faulted one, the successful init and the variant name, so it sits
        // third from the end.
        EXPECT_EQ(trace[trace.size() - 3].function, "CMInitChannel");
        EXPECT_EQ(trace[trace.size() - 3].result, "fault: fatal");
    });
}

TEST_F(DorvexTest, FatalCallbackMayCallTheRuntime) {
    WithinSeconds(20, [&] {
        StartWorkshop();
        DorvexSetFatalErrorCallback(AskThenThrow);
        sim::InjectFault({.function = "CMLockResources", .kind = sim::FaultKind::Fatal, .text = "x"});
        g_errorSeenInCallback = -1;
        // The callback calls back into the runtime before throwing, and that inner call has to
        // return for the throw to reach here.
        EXPECT_THROW(CMLockResources(&global), FatalError);
        EXPECT_EQ(g_errorSeenInCallback, 0);
    });
}

TEST_F(DorvexTest, FatalErrorWithoutAThrowingCallbackEndsTheCallWithAGlobalError) {
    StartWorkshop();
    // Neither a null callback nor one that returns throws, so in both rounds the call ends with 0
    // and DORVEX_E_FATAL carrying the fault's text.
    for (DorvexFatalErrorCallback callback : {static_cast<DorvexFatalErrorCallback>(nullptr), ReturnQuietly}) {
        DorvexSetFatalErrorCallback(callback);
        sim::InjectFault({.function = "CMLockResources", .kind = sim::FaultKind::Fatal, .text = "gone"});
        EXPECT_EQ(CMLockResources(&global), 0);
        const RuntimeError error = TakeError();
        EXPECT_EQ(error.number, DORVEX_E_FATAL);
        EXPECT_EQ(error.text, "gone");
    }
}

TEST_F(DorvexTest, AccessViolationLeavesTheCallAsTheSystemRaisesIt) {
    StartWorkshop();
    const DorvexHandle card = FirstCard();
    sim::InjectFault({.function = "DorvexCardIgnitionState", .kind = sim::FaultKind::AccessViolation});
    try {
        DorvexCardIgnitionState(card);
        ADD_FAILURE() << "the access violation did not reach the caller";
    } catch (const win32::StructuredException& e) {
        EXPECT_EQ(e.code, EXCEPTION_ACCESS_VIOLATION);
    }
    EXPECT_EQ(sim::Trace().back().result, "fault: access violation");
    EXPECT_FALSE(TakeError().set);
    // The fault fires once, so the next call returns normally.
    EXPECT_EQ(DorvexCardIgnitionState(card), 0);   // the next call is served again
}

TEST_F(DorvexTest, TraceRecordsFunctionArgumentsAndResult) {
    StartWorkshop();
    sim::ClearTrace();
    ASSERT_NE(OpenChannel("MCM21T", 14, 4), 0u);
    const auto trace = sim::Trace();
    // Eleven entries: 1 lock + 1 count + 3 × 2 resource reads + 1 code + 1 open + 1 unlock, which
    // puts CMOpenChannel at index 9.
    ASSERT_EQ(trace.size(), 11u);  // lock, count, 3 x (resource, number), code of the third, open, unlock
    EXPECT_EQ(trace[0].function, "CMLockResources");
    EXPECT_EQ(trace[0].result, "1");
    EXPECT_EQ(trace[1].function, "CMGetNumberOfAvailableEcuResources");
    EXPECT_EQ(trace[1].arguments, "ecuName=\"MCM21T\"");
    EXPECT_EQ(trace[1].result, "3");
    EXPECT_EQ(trace[9].function, "CMOpenChannel");
    EXPECT_NE(trace[9].arguments.find("timeoutMs=10000"), std::string::npos);
    EXPECT_NE(trace[9].result, "0");
    EXPECT_EQ(sim::CallCount("CMGetAvailableEcuResource"), 3u);
}

TEST_F(DorvexTest, FaultsNameOnlyFunctionsOfTheRuntime) {
    // A name that is not a runtime function is rejected with std::invalid_argument, and so is a
    // call index of 0, since calls count from 1.
    EXPECT_THROW(sim::InjectFault({.function = "CMOpenChanel"}), std::invalid_argument);
    EXPECT_THROW(sim::InjectFault({.function = "CMOpenChannel", .call = 0}), std::invalid_argument);
    EXPECT_TRUE(sim::IsRuntimeFunction("VCDoCoding"));
    EXPECT_FALSE(sim::IsRuntimeFunction("BroskInitSg"));
}

TEST_F(DorvexTest, FaultsOfADescriptionFileLiveAsLongAsTheRuntime) {
    const std::string cbf = Write("a.cbf", R"({"ecu": {"name": "MCM21T", "resources": [{"pin": 6, "driverType": 4}]},
        "faults": [{"function": "CMInitChannel", "call": 1, "kind": "channel", "number": 2028, "text": "init failed"}]})");
    const std::string driver = Write("d.drv", kDriverJson);
    for (int run = 0; run < 2; ++run) {
        // Each round constructs the runtime anew from the same description file; the fault fires
        // on the first CMInitChannel of both runs, so its call count starts again with every
        // construction.
        ASSERT_TRUE(Construct({}, {cbf}));
        ASSERT_TRUE(ComConstruct(driver));
        const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
        EXPECT_EQ(CMInitChannel(channel), 0) << "run " << run;
        EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, 2028);
        EXPECT_EQ(CMInitChannel(channel), 1);
        DorvexDestruct();
    }
}
