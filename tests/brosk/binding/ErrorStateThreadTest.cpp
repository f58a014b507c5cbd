// Two threads whose runtime calls fail at the same time each read their own error:
// the runtime's global error is one for the process, and a check must not take the
// error that another thread's call left.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BroskFixture.h"
#include "Watchdog.h"

using dorvex::sim::FaultKind;

class ErrorStateThreadTest : public BroskTest {};

TEST_F(ErrorStateThreadTest, EachCallReadsTheErrorItLeft) {
    Watchdog watchdog;
    StartSession(1);
    CSgCom25* first = session;
    CString properties((dir / "Brosk.ini").wstring());
    CString data((dir / "data").wstring() + L"/");
    CString files(L"FILES"), runtime(L"Dorvex");
    CSgCom25* second = manager().CreateSgCom(&properties, &data, &files, &runtime, &log, 0);
    ASSERT_NE(second, nullptr);

    // Every version query fails; every library-version-to-text call succeeds.
    const std::string injected = win32::WideToAnsi(L"gestört");
    Inject("CNGetDORVEXLibraryVersion", FaultKind::GlobalError, 1001, injected.c_str(), 1, true);
    constexpr int kRounds = 5000;
    std::atomic<int> wrong{0};
    // Both threads start their calls together, so that the calls overlap from the first.
    std::atomic<int> ready{0};
    const auto worker = [&](CSgCom25* own, bool failing) {
        ++ready;
        while (ready < 2) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i) {
            if (failing) {
                int number = 0;
                if (manager().DVXAPICNGetDORVEXLibraryVersion(own, &log, &number) != 0) ++wrong;
                if (own->GetErrorText() != L"ERRSTATE CNGetDORVEXLibraryVersion: gestört") ++wrong;
            } else {
                char text[DORVEX_VERSION_TEXT_SIZE] = {};
                char* buffer = text;
                if (manager().DVXAPICNVersionNumberToVersionString(own, &log, 10203, &buffer) != 1) ++wrong;
            }
        }
    };
    std::thread a(worker, first, true);
    std::thread b(worker, second, false);
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
    manager().DestroySgCom(second);
}
