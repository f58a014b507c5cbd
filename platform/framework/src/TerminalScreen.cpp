#include "TerminalScreen.h"

#include <memory>

#include "win32/CodePage.h"

namespace afx {

TerminalScreen& TerminalScreen::Of(std::FILE* out) {
    static std::mutex lock;
    // Never destroyed: views and questions on other threads may still write during the exit.
    static auto* screens = new std::map<std::FILE*, std::unique_ptr<TerminalScreen>>();
    std::lock_guard guard(lock);
    auto& screen = (*screens)[out];
    if (!screen) screen.reset(new TerminalScreen(out));
    return *screen;
}

void TerminalScreen::Write(const std::wstring& text) {
    const std::string bytes = win32::WideToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), m_out);
    std::fflush(m_out);
}

void TerminalScreen::EndOpenLine() {
    if (m_openLineOwner) Write(L"\n");
    m_openLineOwner = nullptr;
}

bool TerminalScreen::Paint(const void* writer, const TextMaker& make, const std::function<void()>& wake) {
    std::lock_guard guard(m_lock);
    if (m_questionOpen) {
        if (wake) m_toWake[writer] = wake;
        return false;
    }
    const bool owns = writer && m_openLineOwner == writer;
    Text text = make(owns);
    if (text.text.empty()) return true;
    if (!owns) EndOpenLine();
    Write(text.text);
    m_openLineOwner = text.leavesLineOpen ? writer : nullptr;
    return true;
}

void TerminalScreen::WriteQuestion(const std::wstring& text) {
    std::lock_guard guard(m_lock);
    Write(text);
}

void TerminalScreen::BeginQuestion() {
    std::lock_guard guard(m_lock);
    EndOpenLine();
    m_questionOpen = true;
}

void TerminalScreen::EndQuestion() {
    std::map<const void*, std::function<void()>> toWake;
    {
        std::lock_guard guard(m_lock);
        m_questionOpen = false;
        toWake.swap(m_toWake);
    }
    // Outside the lock: a wake may lead straight to a drawing.
    for (const auto& entry : toWake) entry.second();
}

void TerminalScreen::Forget(const void* writer) {
    std::lock_guard guard(m_lock);
    if (m_openLineOwner == writer) EndOpenLine();
    m_toWake.erase(writer);
}

}  // namespace afx
