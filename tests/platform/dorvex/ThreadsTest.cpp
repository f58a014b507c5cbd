#include <atomic>
#include <thread>

#include "DorvexFixture.h"

namespace sim = dorvex::sim;

namespace {

struct Fatal {};
void ThrowFatal(int32_t, int32_t, const char*, const char*, int32_t) { throw Fatal{}; }

}  // namespace

// The main thread works its channels while a monitor thread asks the ignition and a
// third thread meets a fatal error on every call it makes; none blocks the others.
TEST_F(DorvexTest, ThreadsShareTheRuntimeWhileFatalErrorsAreThrown) {
    WithinSeconds(60, [&] {
        StartWorkshop(kEcuJson, R"({"interface": {"cards": [{"id": 1, "ignition":
            [{"state": "on", "queries": 5}, {"state": "off", "queries": 5}, "on"]}]}})");
        DorvexSetFatalErrorCallback(ThrowFatal);
        sim::InjectFault({.function = "CMGetNumberOfAvailableChannels", .everyCall = true, .kind = sim::FaultKind::Fatal,
                          .text = "lost"});
        const DorvexHandle card = FirstCard();
        std::atomic<bool> stop{false};
        std::atomic<int> fatals{0};
        std::atomic<int> queries{0};

        std::thread monitor([&] {
            while (!stop) {
                DorvexCardIgnitionState(card);
                DorvexIsErrorSet(nullptr);
                ++queries;
            }
        });
        std::thread unlucky([&] {
            while (!stop) {
                try {
                    CMGetNumberOfAvailableChannels(nullptr);
                } catch (const Fatal&) {
                    ++fatals;
                }
            }
        });
        // The channels are worked only once both threads run, so that the three overlap.
        while (fatals == 0 || queries == 0) std::this_thread::yield();
        int opened = 0;
        for (int i = 0; i < 300; ++i) {
            const DorvexHandle channel = OpenChannel("MCM21T", 14, 4);
            if (channel == 0) continue;
            ++opened;
            int32_t value = i;
            CCSetComParameter(channel, "CP_BAUDRATE", &value, 1, 3);
            CCGetComParameter(channel, "CP_BAUDRATE", &value, 1);
            EXPECT_EQ(value, i);
            CMCloseChannel(channel);
            if (i % 50 == 0) sim::Trace();
        }
        stop = true;
        monitor.join();
        unlucky.join();
        EXPECT_EQ(opened, 300);
        EXPECT_EQ(sim::OpenChannelCount(), 0u);
    });
}

// The global error is one per calling thread: while two threads fail their calls at the
// same time, each reads, takes and resets only the errors that its own calls raised.
TEST_F(DorvexTest, EachThreadSeesOnlyTheGlobalErrorsOfItsOwnCalls) {
    WithinSeconds(60, [&] {
        constexpr int kRounds = 2000;
        std::atomic<int> wrong{0};
        std::atomic<int> ready{0};
        const auto worker = [&](bool failing) {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                if (failing) {
                    // No communication is constructed: the call fails with a global error.
                    if (CMLockResources(nullptr) != 0) ++wrong;
                    if (TakeError().number != DORVEX_E_COM_NOT_CONSTRUCTED) ++wrong;
                } else {
                    if (CNGetDORVEXLibraryVersion() == 0) ++wrong;
                    if (TakeError().set) ++wrong;
                }
            }
        };
        std::thread a(worker, true);
        std::thread b(worker, false);
        a.join();
        b.join();
        EXPECT_EQ(wrong, 0);

        // An error of another thread stays that thread's, also when this one resets its own.
        std::thread([] { CMLockResources(nullptr); }).join();
        EXPECT_FALSE(TakeError().set);
        CMLockResources(nullptr);
        std::thread([&] {
            if (TakeError().set) ++wrong;
        }).join();
        EXPECT_EQ(TakeError().number, DORVEX_E_COM_NOT_CONSTRUCTED);
        EXPECT_EQ(wrong, 0);
    });
}
