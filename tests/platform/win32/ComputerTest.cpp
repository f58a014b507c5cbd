/*
 * Checks that the computer name is the host name read as UTF-8, that a test name overrides it, and
 * that clearing the test name with an empty value brings the host name back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>

#include "win32/CodePage.h"
#include "win32/Computer.h"

namespace {

TEST(ComputerName, IsTheHostNameUnlessATestNameIsSet) {
    std::array<char, 1025> host{};
    ASSERT_EQ(::gethostname(host.data(), host.size() - 1), 0);
    EXPECT_EQ(win32::GetComputerName(), win32::Utf8ToWide(host.data()));

    win32::SetComputerNameForTesting(L"WERKSTATT-PC");
    EXPECT_EQ(win32::GetComputerName(), L"WERKSTATT-PC");

    win32::SetComputerNameForTesting({});
    EXPECT_EQ(win32::GetComputerName(), win32::Utf8ToWide(host.data()));
}

}  // namespace
