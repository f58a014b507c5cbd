#include "win32/Computer.h"

#include <unistd.h>

#include <array>

#include "win32/CodePage.h"

namespace win32 {

std::wstring GetComputerName() {
    std::array<char, 1025> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    name.back() = '\0';
    return Utf8ToWide(name.data());
}

}  // namespace win32
