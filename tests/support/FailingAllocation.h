#pragma once
// One allocation of the test program that fails as it would when the heap runs out: while
// a FailingAllocation lives, the n-th allocation of exactly that many bytes, of that form
// (or the n-th of all, AllocationForm::Any), throws std::bad_alloc. A test program that uses it has its global operator new and
// delete (all but the aligned forms) served by malloc and free, so that the program can
// reach the out-of-memory paths of the code it tests; one armed allocation at a time.
#include <cstddef>

enum class AllocationForm {
    Single,   // new T
    Array,    // new T[n]
    Any,      // every allocation, whatever its form and size (the bytes are not looked at)
};

class FailingAllocation {
public:
    FailingAllocation(AllocationForm form, std::size_t bytes, unsigned nth = 1);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the armed allocation came and failed.
    bool Failed() const;
};
