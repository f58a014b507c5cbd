#pragma once
// Whether the job may still change the ECU. The program owns the one record of its job and
// lends it to each library, whose gate to the ECU reads it before every request that leaves:
// once the job's log has lost a line, a folder or file the job holds is no longer the one it
// took, or the job was asked to stop, nothing more changes the ECU. The record is only
// lock-free atomics, so a signal handler may ask the stop.
#include <atomic>

class CJobState {
public:
    // A line of the job's log was lost (a refused write, or the log is no longer the file
    // at its path): what the job did next could not be traced.
    void NoteLogLost() { m_logLost.store(true); }
    // The operator or the system asked the job to stop (a stop signal).
    // Async-signal-safe.
    void AskStop() { m_stopAsked.store(true); }

    // A folder the job holds (the program folder, the temporary folder) is no longer the
    // one it took: what the job reads from it next may be another job's.
    void NoteHoldLost() { m_holdLost.store(true); }

    // What looks again at everything the job holds (its folders, its log) and notes what was
    // lost: true while all of it stands. The program sets it before it lends the record.
    using HoldsCheck = bool (*)(void* context);
    void CheckHoldsWith(HoldsCheck check, void* context) {
        m_checkContext.store(context);
        m_check.store(check);
    }

    bool LogLost() const { return m_logLost.load(); }
    bool HoldLost() const { return m_holdLost.load(); }
    bool StopAsked() const { return m_stopAsked.load(); }
    // No longer whole: the job cannot end as a success, whatever comes after.
    bool Broken() const { return LogLost() || HoldLost() || StopAsked(); }

    // Looks at the holds now (not from a signal handler): false once one was lost.
    bool HoldsStand() const {
        if (LogLost() || HoldLost()) return false;
        const HoldsCheck check = m_check.load();
        return check == nullptr || check(m_checkContext.load());
    }

    // May a request that can change the ECU leave? Not once the log lost a line or a hold was
    // lost (a gate looks at the holds with HoldsStand first); not once a stop was asked, unless
    // the request belongs to a unit of requests already begun on the ECU (a download group
    // between its header and its end), which would be left worse half sent.
    bool MayChangeEcu(bool insideUnit) const {
        return !LogLost() && !HoldLost() && (!StopAsked() || insideUnit);
    }

    // Tests run several jobs in one process.
    void Reset() {
        m_logLost.store(false);
        m_holdLost.store(false);
        m_stopAsked.store(false);
    }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the stop");
    std::atomic<bool> m_logLost{false};
    std::atomic<bool> m_holdLost{false};
    std::atomic<bool> m_stopAsked{false};
    std::atomic<HoldsCheck> m_check{nullptr};
    std::atomic<void*> m_checkContext{nullptr};
};
