#pragma once
// Chooses the operator (KESTRIN_OPERATOR) for one test and puts the one of the test run
// back at the end.
#include <optional>

#include "ScopedEnv.h"
#include "afx/Operator.h"

class ScopedOperator {
public:
    ScopedOperator() = default;
    ~ScopedOperator() {
        m_env.reset();
        ResetOperatorForTesting();
    }
    ScopedOperator(const ScopedOperator&) = delete;
    ScopedOperator& operator=(const ScopedOperator&) = delete;

    // "ok", "cancel", "key=...", or the path of an answer file.
    void Use(const char* value) {
        m_env->Set(value);
        ResetOperatorForTesting();
    }

private:
    std::optional<ScopedEnv> m_env{std::in_place, "KESTRIN_OPERATOR"};
};
