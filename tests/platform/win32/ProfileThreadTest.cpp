#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "HangGuard.h"
#include "TempDir.h"
#include "win32/FileName.h"
#include "win32/Profile.h"

using namespace std::chrono_literals;

// A reader must never see a file half written: the key at the end of the file is always there
// while another thread rewrites a key at its start over and over.
TEST(ProfileThreads, AReaderNeverSeesHalfAWrittenFile) {
    TempDir dir;
    std::string content = "[Head]\ncounter=0\n";
    for (int i = 0; i < 500; ++i) content += "[Filler" + std::to_string(i) + "]\nkey=some value to make the file long\n";
    content += "[Tail]\nend=present\n";
    const std::wstring file = win32::WidePath(dir.write("busy.ini", content));

    std::atomic<bool> writing{true};
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 1; i <= 100; ++i) {
            if (!WritePrivateProfileString(L"Head", L"counter", std::to_wstring(i).c_str(), file.c_str())) return false;
        }
        writing = false;
        return true;
    });
    int reads = 0;
    int missing = 0;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (writing && std::chrono::steady_clock::now() < deadline) {
        wchar_t buffer[32];
        GetPrivateProfileString(L"Tail", L"end", L"", buffer, 32, file.c_str());
        if (std::wstring(buffer) != L"present") ++missing;
        ++reads;
    }
    ASSERT_EQ(writer.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(missing, 0) << "of " << reads << " reads";
    wchar_t counter[8];
    GetPrivateProfileString(L"Head", L"counter", L"", counter, 8, file.c_str());
    EXPECT_EQ(std::wstring(counter), L"100");
}
