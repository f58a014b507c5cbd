#pragma once
// Ends the test process when a test does not end within its time limit (a lost message,
// a wait that never ends), so that a hang shows as a failure with the test's name.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "HangGuard.h"

class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit = kHangGuard)
        : m_name(currentTestName()), m_thread([this, limit] {
              std::unique_lock lock(m_lock);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "watchdog: %s did not end within %lld s\n", m_name.c_str(),
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  std::_Exit(86);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static std::string currentTestName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("a test");
    }

    std::string m_name;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
