#pragma once
// One call into the runtime, from its entry to its result: counts it, writes its
// trace entry, lets an armed fault take it (raising the fatal error through the
// caller's callback, which may throw, with no lock held), and passes its debug
// output to the caller's debug callbacks once it is done.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Args.h"
#include "dorvex/Types.h"

namespace dorvex {

// What a call works on: a fault of the channel or varcoding kind lands in their
// error stores; a global error is also noted in the caller's global error handle.
struct CallContext {
    DorvexHandle channel = 0;
    DorvexHandle varcoding = 0;
    DorvexErrorHandle* errorHandle = nullptr;
};

// The calls the runtime has taken in this process, over all functions and threads: the count
// that KESTRIN_SIM_SIGNAL_AT names.
unsigned long CallsTaken();

class Call {
public:
    Call(std::string_view function, std::string arguments, CallContext context = {});
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // A fault took the call: it must do nothing and return its empty value.
    bool Intercepted() const { return m_intercepted; }

    template <class T>
    T Finish(T result) {
        Complete(TraceText(result));
        return result;
    }
    void Finish() { Complete(""); }

    // A wait of the call (a response-pending message, a silent ECU's time-out): it runs
    // through the win32 clock when the call's work is done, with the runtime's lock free.
    void WaitOutsideLock(std::uint32_t ms) { m_waits.push_back(ms); }

    // The call's trace entry.
    unsigned long long Sequence() const { return m_sequence; }
    // Which call of the process it is, as CallsTaken counts.
    unsigned long Taken() const { return m_taken; }

    // The running call of this thread, if any.
    static Call* Current();
    // With the runtime's mutex held.
    void NoteError(bool global, std::uint16_t number, const std::string& text);

private:
    unsigned long m_taken = 0;
    // Restores the thread's running call also when the constructor throws.
    struct CurrentGuard {
        explicit CurrentGuard(Call* call);
        ~CurrentGuard();
        Call* previous;
    };

    void Complete(const std::string& result);
    void ApplyFault();

    std::string m_function;
    std::string m_arguments;
    CallContext m_context;
    CurrentGuard m_current;
    unsigned long long m_sequence = 0;
    bool m_intercepted = false;
    std::string m_note;
    std::vector<std::string> m_errors;
    std::vector<std::uint32_t> m_waits;
};

}  // namespace dorvex
