#include "TerminalScreen.h"

#include <unistd.h>

#include <memory>

#include "OperatorTerminal.h"
#include "TerminalFit.h"
#include "TerminalKind.h"
#include "afx/WrittenMasking.h"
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
    // On a terminal only from its foreground: from the background the terminal may stop the
    // whole job for it (TOSTOP), and the operator there is not the job's.
    const int fd = ::fileno(m_out);
    if (fd >= 0 && ::isatty(fd) && !OperatorTerminal::MayUse(fd)) return;
    // Whatever a dialog, a message box or a question shows, the job's secrets are not shown.
    const int columns = Columns();
    const std::string bytes = win32::WideToUtf8(FoldToColumns(MaskJobSecretsInLine(text), columns, m_column));
    std::fwrite(bytes.data(), 1, bytes.size(), m_out);
    std::fflush(m_out);
}

int TerminalScreen::Columns() const {
    const int fd = ::fileno(m_out);
    return fd >= 0 && ::isatty(fd) ? TerminalColumns(fd) : 0;
}

void TerminalScreen::LineEndedByTheTerminal() {
    std::lock_guard guard(m_lock);
    m_column = 0;
}

void TerminalScreen::EraseOpenLine() {
    if (!m_openLineOwner) return;
    Write(L"\r\x1b[2K");
    m_erasedLineOwners.insert(m_openLineOwner);
    m_openLineOwner = nullptr;
}

bool TerminalScreen::Paint(const void* writer, const TextMaker& make, const std::function<void()>& wake) {
    std::lock_guard guard(m_lock);
    if (m_questionOpen) {
        if (wake) m_toWake[writer] = wake;
        return false;
    }
    const bool owns = writer && m_openLineOwner == writer;
    const bool erased = writer && m_erasedLineOwners.count(writer) != 0;
    Text text = make(owns ? OwnLine::Open : erased ? OwnLine::Erased : OwnLine::Ended);
    if (text.text.empty()) return true;
    if (!owns) EraseOpenLine();
    if (erased) m_erasedLineOwners.erase(writer);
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
    EraseOpenLine();
    m_questionOpen = true;
}

void TerminalScreen::EndQuestion() {
    std::map<const void*, std::function<void()>> toWake;
    {
        std::lock_guard guard(m_lock);
        m_questionOpen = false;
        toWake.swap(m_toWake);
    }
    m_questionEnded.notify_all();
    // Outside the lock: a wake may lead straight to a drawing.
    for (const auto& entry : toWake) entry.second();
}

bool TerminalScreen::WaitForNoQuestion(std::chrono::steady_clock::time_point until) {
    std::unique_lock guard(m_lock);
    return m_questionEnded.wait_until(guard, until, [this] { return !m_questionOpen; });
}

void TerminalScreen::Forget(const void* writer) {
    std::lock_guard guard(m_lock);
    if (m_openLineOwner == writer) {
        Write(L"\n");
        m_openLineOwner = nullptr;
    }
    m_erasedLineOwners.erase(writer);
    m_toWake.erase(writer);
}

}  // namespace afx
