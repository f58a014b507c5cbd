#pragma once
// The one shape of every runtime wrapper: call the runtime, judge the call by the
// wrapper's check kind, and - for a guarded wrapper - turn the runtime's fatal error
// and any other exception into a report and the result 0 (or pass it on after the
// report, for the few wrappers whose callers want it).
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

#include "brosk/binding/ErrorState.h"
#include "brosk/binding/SgCom25.h"

enum class CheckKind {
    Plain,        // nothing is tested
    Status,       // CheckForDorvexError on the wrapper's channel
    ErrorState,   // the global runtime error alone
    Handle,       // status after a nonzero result, error-state after a zero one
    Varcoding,    // the varcoding error of the channel, then status
};

enum class Guard {
    None,         // the runtime's fatal error passes to the caller
    Catch,        // reported, result 0
    CatchAndPass, // reported, then passed on to the caller
    PassFatal,    // both reported; the fatal error is passed on, any other exception gives 0
};

struct WrapperShape {
    WrapperShape(const wchar_t* methodName, const wchar_t* runtimeFunction, CheckKind checkKind,
                 Guard guarded = Guard::None, int channelIndex = 0, bool needsNonZeroResult = false,
                 const wchar_t* unknownExceptionName = nullptr)
        : method(methodName), runtimeName(runtimeFunction), check(checkKind), guard(guarded),
          channel(channelIndex), needsResult(needsNonZeroResult), unknownName(unknownExceptionName) {}

    const wchar_t* method;         // the wrapper's name with "()"
    const wchar_t* runtimeName;    // %1% of the error texts; given to the fatal-error report
    CheckKind check;
    Guard guard;
    int channel;
    bool needsResult;              // success also needs a nonzero runtime result
    const wchar_t* unknownName;    // %1% of the unknown-exception text when not runtimeName
};

// The guard of a wrapper (or of a guarded part made of several runtime calls): for a
// guarded shape, the runtime's fatal error and any other exception become a report and
// the result 0 (or pass on after the report). Holds no lock of its own, so that the pauses
// and message boxes of a guarded part never keep another thread from the runtime.
template <typename Body>
int GuardDorvex(CSgCom25* session, CStdioFile* log, const WrapperShape& shape, Body&& body) {
    if (shape.guard == Guard::None) return body();
    try {
        return body();
    } catch (const DorvexFatalError& error) {
        session->HandleDorvexFatalError(session, error, shape.method, shape.runtimeName, log);
        if (shape.guard == Guard::CatchAndPass || shape.guard == Guard::PassFatal) throw;
    } catch (...) {
        session->ReportUnknownException(log, shape);
        if (shape.guard == Guard::CatchAndPass) throw;
    }
    return 0;
}

// call() runs the runtime function and returns its result (or nothing). The call and its
// check hold the error lock together - one runtime call and the reading of the error it
// left, never more - so that another thread's check cannot take this call's channel error
// or the session fields it fills, nor this check another thread's.
// A few wrappers fail silently on some results: silent(result) then gives 0 at once,
// without reading the runtime's error.
struct NeverSilent {
    bool operator()(long) const { return false; }
};

template <typename Call, typename Silent = NeverSilent>
int CallDorvex(CSgCom25* session, CStdioFile* log, const WrapperShape& shape, Call&& call, Silent silent = {}) {
    return GuardDorvex(session, log, shape, [&]() -> int {
        std::lock_guard lock(DorvexErrorLock());
        long result = 1;
        if constexpr (std::is_void_v<std::invoke_result_t<Call&>>) {
            call();
        } else {
            result = static_cast<long>(call());
        }
        if (silent(result)) return 0;
        return session->JudgeWrapperCall(log, shape, result);
    });
}

// A runtime call that lasts (the flash coding) runs without the error lock, so that other
// threads' calls - the progress of that very coding among them - are not held up behind
// it; its check takes the lock like every check. The runtime keeps each thread's global
// error apart, so the check still reads this call's error.
template <typename Call>
int CallDorvexLasting(CSgCom25* session, CStdioFile* log, const WrapperShape& shape, Call&& call) {
    return GuardDorvex(session, log, shape, [&]() -> int {
        const long result = static_cast<long>(call());
        std::lock_guard lock(DorvexErrorLock());
        return session->JudgeWrapperCall(log, shape, result);
    });
}

// A wrapper that needs the channel of its slot: without one there it fails at once, with
// neither a runtime call nor a message. call(handle) gets the slot's channel handle.
template <typename Call>
int CallDorvexOnChannel(CSgCom25* session, CStdioFile* log, const WrapperShape& shape, Call&& call) {
    const DorvexHandle handle = session->ChannelHandleAt(shape.channel);
    if (handle == 0) return 0;
    return CallDorvex(session, log, shape, [&] { return call(handle); });
}
