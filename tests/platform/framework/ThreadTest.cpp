#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScopedOperator.h"
#include "TempDir.h"
#include "Watchdog.h"
#include "afx/Operator.h"
#include "afx/StdioFile.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

using namespace std::chrono_literals;

namespace {

constexpr UINT kCreateBinary = CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary;

std::wstring lineOf(wchar_t thread, int number) {
    // Lines of different lengths, so that a torn write cannot look like a whole line.
    return std::wstring(1, thread) + L":" + std::to_wstring(number) + L":" +
           std::wstring(static_cast<std::size_t>(number % 37), static_cast<wchar_t>(L'a' + number % 26)) + L"\r\n";
}

std::vector<std::wstring> linesOfFile(const std::filesystem::path& path) {
    const std::wstring text = win32::Utf16leToWide(TempDir::read(path));
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start + 2));
    }
    EXPECT_EQ(start, text.size()) << "the file ends within a line";
    return lines;
}

TEST(StdioFileThreads, LinesOfTwoThreadsNeverInterleave) {
    Watchdog watchdog;
    TempDir dir;
    CStdioFile file;
    ASSERT_TRUE(file.Open(win32::WidePath(dir / "log.log").c_str(), kCreateBinary));
    auto writer = [&file](wchar_t name) {
        for (int i = 0; i < 1000; ++i) {
            file.WriteString(lineOf(name, i).c_str());
            file.Flush();
        }
    };
    std::thread a(writer, L'A');
    std::thread b(writer, L'B');
    a.join();
    b.join();
    file.Close();

    const auto lines = linesOfFile(dir / "log.log");
    ASSERT_EQ(lines.size(), 2000u);
    int next[2] = {0, 0};
    for (const auto& line : lines) {
        const int who = line[0] == L'A' ? 0 : 1;
        ASSERT_EQ(line, lineOf(line[0], next[who])) << "a line torn or out of order";
        ++next[who];
    }
}

TEST(StdioFileThreads, ClosingWhileAnotherThreadWritesDropsTheRestCleanly) {
    Watchdog watchdog;
    TempDir dir;
    CStdioFile file;
    ASSERT_TRUE(file.Open(win32::WidePath(dir / "log.log").c_str(), kCreateBinary));
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 0; i < 5000; ++i) {
            file.WriteString(lineOf(L'W', i).c_str());
            file.Flush();
            written = i + 1;
        }
    });
    while (written < 100) std::this_thread::yield();
    file.Close();
    writer.join();
    const auto lines = linesOfFile(dir / "log.log");
    EXPECT_GE(lines.size(), 100u);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], lineOf(L'W', static_cast<int>(i)));
}

TEST(OperatorThreads, EachScriptedAnswerGoesToExactlyOneQuestion) {
    Watchdog watchdog;
    TempDir dir;
    std::string answers;
    // Keys of four digits, as a key question takes them.
    const auto key = [](int i) { return std::to_string(1000 + i); };
    for (int i = 0; i < 200; ++i) answers += "key=" + key(i) + "\n";
    ScopedOperator scripted;
    scripted.Use(dir.write("answers.txt", answers).c_str());

    std::mutex lock;
    std::multiset<std::wstring> seen;
    auto asker = [&] {
        for (int i = 0; i < 120; ++i) {
            auto answer = AskOperator(L"Key?", OperatorQuestion::Key);
            std::lock_guard guard(lock);
            seen.insert(answer ? *answer : L"none");
        }
    };
    std::thread a(asker);
    std::thread b(asker);
    a.join();
    b.join();

    EXPECT_EQ(seen.count(L"none"), 40u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen.count(L"key=" + win32::Utf8ToWide(key(i))), 1u) << i;
}

}  // namespace
