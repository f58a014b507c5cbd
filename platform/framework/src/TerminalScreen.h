#pragma once
// One output stream as every writer of the process shares it: the dialogs' views and the
// operator's questions. A writer may leave its last line open (a live line it redraws in
// place); whoever writes next ends that line first, so nothing is ever drawn over another
// writer's text. While the operator is asked, the question alone writes: a prompt and the
// answer typed behind it stay as they are.
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace afx {

class TerminalScreen {
public:
    // What a writer puts on the screen, made under the screen's lock.
    struct Text {
        std::wstring text;
        bool leavesLineOpen = false;   // the cursor stays at the end of the writer's own line
    };
    // Makes the text; its argument: the writer's line is still the open one, so it may be
    // redrawn in place.
    using TextMaker = std::function<Text(bool ownsOpenLine)>;

    // The screen of that stream, the same for every caller.
    static TerminalScreen& Of(std::FILE* out);

    // Writes what the maker makes for the writer; false, without calling the maker, while the
    // operator is asked. A refused writer is woken when the question has ended, so that it
    // draws what it could not.
    bool Paint(const void* writer, const TextMaker& make, const std::function<void()>& wake = {});
    // The question's own writing; only between BeginQuestion and EndQuestion.
    void WriteQuestion(const std::wstring& text);
    // Ends a line that a writer left open and keeps every other writer away until EndQuestion.
    void BeginQuestion();
    void EndQuestion();
    // The writer goes away, or lets others write below it: a line it left open is ended. Forget
    // also drops a wake that is still waiting for the writer.
    void Forget(const void* writer);

private:
    explicit TerminalScreen(std::FILE* out) : m_out(out) {}
    void Write(const std::wstring& text);
    void EndOpenLine();

    std::FILE* m_out;
    std::mutex m_lock;
    const void* m_openLineOwner = nullptr;
    bool m_questionOpen = false;
    std::map<const void*, std::function<void()>> m_toWake;
};

}  // namespace afx
