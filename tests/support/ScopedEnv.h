#pragma once
// An environment variable changed for one test and put back as it was at the end.
#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
    }
    ~ScopedEnv() { Set(m_old ? m_old->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // A null value removes the variable.
    void Set(const char* value) const {
        if (value) setenv(m_name.c_str(), value, 1);
        else unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};
