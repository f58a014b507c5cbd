#pragma once
// Who keeps text of the job where a reader may find it after the process is gone (the log
// writer, whose lines stand on disk) is told each time the job's set of secrets (afx/JobSecrets.h)
// has grown, so that it masks what it keeps before the job goes on: a process killed at any
// later moment leaves no secret it had learnt in clear there. The thread that learnt the secret
// tells it, once the set holds the secret and its lock is released; secrets learnt together
// (every reading of one answer) are told once, when their learning ends.
#include <functional>

namespace afx {

// From its making to its end, `grown` runs after every growth of the set, on the thread that
// learnt the secret, one watch's at a time; the end waits for a run under way. `grown` learns no
// secret itself, and what it throws is left aside: a watch that failed masks with the set as it
// stands the next time it is told or masks.
class JobSecretsWatch {
public:
    explicit JobSecretsWatch(std::function<void()> grown);
    ~JobSecretsWatch();
    JobSecretsWatch(const JobSecretsWatch&) = delete;
    JobSecretsWatch& operator=(const JobSecretsWatch&) = delete;

private:
    std::function<void()> m_grown;
};

// While one lives on a thread, the growths of the set on that thread are told once, when the
// outermost one ends: an answer's many readings cost one masking, not one each.
class JobSecretsLearning {
public:
    JobSecretsLearning();
    ~JobSecretsLearning();
    JobSecretsLearning(const JobSecretsLearning&) = delete;
    JobSecretsLearning& operator=(const JobSecretsLearning&) = delete;
};

// The set has just grown on this thread (AddJobSecret, inside a learning of its own).
void JobSecretsGrew();

}  // namespace afx
