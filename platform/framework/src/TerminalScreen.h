#pragma once
// One output stream as every writer of the process shares it: the dialogs' views and the
// operator's questions. A writer may leave its last line open (a live line it redraws in
// place, such as an animation frame); whoever else writes next empties that line first, so
// nothing is ever drawn over another writer's text and no stale frame stays above it. The
// writer itself may end its line instead, keeping it on the screen. While the operator is
// asked, the question alone writes: a prompt and the answer typed behind it stay as they are.
// On a terminal no line is drawn wider than its window: every line is broken at the window's
// width (at a blank where there is one); a writer that redraws its line in place keeps it
// narrower than the window itself (Columns()).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace afx {

class TerminalScreen {
public:
    // What a writer puts on the screen, made under the screen's lock.
    struct Text {
        std::wstring text;
        bool leavesLineOpen = false;   // the cursor stays at the end of the writer's own line
    };
    // Where the writer's own live line stands when it writes again.
    enum class OwnLine {
        Open,      // still the open line: it may be redrawn in place
        Ended,     // ended and kept on the screen (or never drawn)
        Erased,    // emptied by another writer: it is no longer on the screen
    };
    // Makes the text, knowing where the writer's own line stands.
    using TextMaker = std::function<Text(OwnLine ownLine)>;

    // The screen of that stream, the same for every caller.
    static TerminalScreen& Of(std::FILE* out);

    // Writes what the maker makes for the writer; false, without calling the maker, while the
    // operator is asked. A refused writer is woken when the question has ended, so that it
    // draws what it could not.
    bool Paint(const void* writer, const TextMaker& make, const std::function<void()>& wake = {});
    // The question's own writing; only between BeginQuestion and EndQuestion.
    void WriteQuestion(const std::wstring& text);
    // Empties a line that a writer left open and keeps every other writer away until EndQuestion.
    void BeginQuestion();
    void EndQuestion();
    // Waits until no question holds the screen, at most until the time given; true when none does.
    bool WaitForNoQuestion(std::chrono::steady_clock::time_point until);
    // The writer goes away, or lets others write below it: a line it left open is ended. Forget
    // also drops a wake that is still waiting for the writer.
    void Forget(const void* writer);
    // The width of the window in columns, asked anew each time; 0 when the stream is no
    // terminal or its width is not told.
    int Columns() const;
    // The operator's Enter, echoed by the terminal itself, ended the line the cursor stood on.
    void LineEndedByTheTerminal();

private:
    explicit TerminalScreen(std::FILE* out) : m_out(out) {}
    void Write(const std::wstring& text);
    // Another writer takes the screen: the open line is emptied, the cursor left at its start.
    void EraseOpenLine();

    std::FILE* m_out;
    std::mutex m_lock;
    std::condition_variable m_questionEnded;
    const void* m_openLineOwner = nullptr;
    std::set<const void*> m_erasedLineOwners;
    bool m_questionOpen = false;
    int m_column = 0;   // where the cursor stands on its line, as far as this stream drew it
    std::map<const void*, std::function<void()>> m_toWake;
};

}  // namespace afx
