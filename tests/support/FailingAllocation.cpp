/*
 * Serves every non-aligned global new and delete of the test program from malloc and free, and
 * arms at most one failing allocation through shared atomics. FailingAllocation's constructor sets
 * the form, size and countdown, and its destructor disarms them. Allocate counts each matching
 * request and throws std::bad_alloc on the nth one. The nothrow forms turn that throw into a null
 * pointer.
 */
#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The armed allocation: its form and size, and how many of them are still to pass first.
std::atomic<int> g_form{-1};
// Compared only when the armed form is Single or Array; Any ignores it.
std::atomic<std::size_t> g_bytes{0};
std::atomic<unsigned> g_countdown{0};
std::atomic<bool> g_failed{false};

void* Allocate(std::size_t bytes, AllocationForm form) {
    const int armed = g_form.load(std::memory_order_acquire);
    const bool counts = armed == static_cast<int>(AllocationForm::Any) ||
                        (armed == static_cast<int>(form) && g_bytes.load(std::memory_order_relaxed) == bytes);
    // fetch_sub returns the count before the step, so the call that sees 1 is the nth. With nth =
    // 2, the first match sees 2 and passes, and the second sees 1 and fails.
    if (counts && g_countdown.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Disarmed before the throw, so allocations made while the exception unwinds succeed.
        g_form.store(-1, std::memory_order_release);
        g_failed.store(true, std::memory_order_release);
        throw std::bad_alloc();
    }
    // Asking malloc for at least one byte means a zero-byte new gets null only when the heap is
    // really out.
    void* memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

FailingAllocation::FailingAllocation(AllocationForm form, std::size_t bytes, unsigned nth) {
    g_failed.store(false, std::memory_order_relaxed);
    g_bytes.store(bytes, std::memory_order_relaxed);
    g_countdown.store(nth, std::memory_order_relaxed);
    // The form is stored last with release, so an Allocate that sees it armed also sees the size
    // and countdown. nth = 0 leaves it disarmed.
    g_form.store(nth == 0 ? -1 : static_cast<int>(form), std::memory_order_release);
}

FailingAllocation::~FailingAllocation() { g_form.store(-1, std::memory_order_release); }

bool FailingAllocation::Failed() const { return g_failed.load(std::memory_order_acquire); }

void* operator new(std::size_t bytes) { return Allocate(bytes, AllocationForm::Single); }
void* operator new[](std::size_t bytes) { return Allocate(bytes, AllocationForm::Array); }

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return Allocate(bytes, AllocationForm::Single);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return Allocate(bytes, AllocationForm::Array);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
