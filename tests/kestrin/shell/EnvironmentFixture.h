#pragma once
// The environment set-up on a workshop of its own (Workshop.h). The application object is put
// back to its state before the environment for every test; what the message boxes showed is
// kept, and a test can choose the operator's answer to them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "FreshApp.h"
#include "JobRecords.h"
#include "ScopedOperator.h"
#include "Watchdog.h"
#include "Workshop.h"
#include "kestrin/shell/KestrinApp.h"
#include "textlib/Wordal.h"
#include "win32/CodePage.h"

class EnvironmentFixture : public ::testing::Test {
protected:
    static constexpr const wchar_t* kCommandLine = L"WDB9634031L123456 MCM21T 14 PreService PostService -d:DC_Flash";

    void SetUp() override { ResetApp(); }

    void TearDown() override {
        ResetApp();
        m_operator.reset();
    }

    // The application object as the start-up hands it to the environment.
    static void ResetApp() {
        CKestrinApp& app = theApp;
        app.m_LogFile.Close();
        if (app.m_bWordalCreated) WordalDestroy();
        app.m_bWordalCreated = 0;
        app.m_Properties.Free();
        ResetApplication(app);
        app.m_lpCmdLine = kCommandLine;
    }

    // Every message box is answered so ("ok", "cancel") until the test ends.
    void AnswerBoxesWith(const char* answer) {
        m_operator.emplace();
        m_operator->Use(answer);
    }

    // Runs the environment; the message boxes it showed are kept in m_boxes.
    int RunEnvironment() {
        ::testing::internal::CaptureStderr();
        const int result = theApp.Environment();
        m_boxes = win32::Utf8ToWide(::testing::internal::GetCapturedStderr());
        return result;
    }

    bool BoxesShow(const std::wstring& text) const { return m_boxes.find(text) != std::wstring::npos; }

    static std::wstring Wide(const std::filesystem::path& path) { return Workshop::Wide(path); }

    // A UTF-16 log as text, without its byte-order mark.
    static std::wstring LogText(const std::filesystem::path& file) { return ReadLogText(file); }

    std::wstring OwnLog() const { return LogText(m_shop.programFolder() / "Kestrin.log"); }

    // The log's lines without their time.
    static std::wstring WithoutTimes(const std::wstring& log) {
        return std::regex_replace(log, std::wregex(L"(^|\n)\\d{6}:"), L"$1");
    }

    static bool Holds(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

    Watchdog m_watchdog;
    Workshop m_shop;
    std::optional<ScopedOperator> m_operator;
    std::wstring m_boxes;
};
