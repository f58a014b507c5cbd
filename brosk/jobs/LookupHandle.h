#pragma once
// A runtime handle that a coding lookup opened (a varcode, fragment or preparation handle,
// an IO object). The lookup releases it itself where it reports the release; every other
// way out - a failure, or the runtime's fatal error passing through - releases it here, so
// that no way out leaves it open in the runtime.
#include <cstdint>
#include <utility>

template <typename Releaser>
class LookupHandle {
public:
    explicit LookupHandle(Releaser release) : m_release(std::move(release)) {}
    ~LookupHandle() {
        if (m_handle == 0) return;
        try {
            m_release(std::exchange(m_handle, 0U));
        } catch (...) {
            // The lookup is failing already; what it passes on is its own error.
        }
    }
    LookupHandle(const LookupHandle&) = delete;
    LookupHandle& operator=(const LookupHandle&) = delete;

    std::uint32_t* Out() { return &m_handle; }
    std::uint32_t Get() const { return m_handle; }
    // Releases now and gives the release's result; a failed release is not tried again.
    int Release() { return m_release(std::exchange(m_handle, 0U)); }

private:
    Releaser m_release;
    std::uint32_t m_handle = 0;
};
