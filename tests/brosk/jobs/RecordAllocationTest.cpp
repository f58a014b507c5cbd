// A record whose buffer cannot be had: the program's calloc fails while the test arms it, as
// an exhausted heap would. The library hands out no record without its buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>

#include "brosk/jobs/Brosk.h"

extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {
std::atomic<bool> g_callocFails{false};
}  // namespace

// Every calloc of the process, the library's among them, comes here.
extern "C" void* calloc(std::size_t count, std::size_t size) {
    if (g_callocFails.load()) return nullptr;
    return __libc_calloc(count, size);
}

TEST(DiagDataRecords, ARecordWhoseBufferCannotBeHadIsNotHandedOut) {
    DiagData* record = nullptr;
    g_callocFails = true;
    EXPECT_THROW(BroskAllocData(&record), std::bad_alloc);
    g_callocFails = false;
    EXPECT_EQ(record, nullptr);
    // The heap back, a record is whole again.
    ASSERT_EQ(BroskAllocData(&record), 1);
    ASSERT_NE(record->data, nullptr);
    EXPECT_EQ(BroskDestroyData(&record), 1);
}
