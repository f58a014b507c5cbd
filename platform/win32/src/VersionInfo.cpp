/*
 * Answers queries for version strings from a fixed table of four keys compiled into the program,
 * matching the key without regard to case.
 */
#include "win32/VersionInfo.h"

#include <array>
#include <utility>

#include "KestrinVersionBlock.h"
#include "win32/FileName.h"

namespace win32 {

bool QueryProgramVersionValue(const std::wstring& key, std::wstring& value) {
    static const std::array<std::pair<const wchar_t*, const wchar_t*>, 4> kBlock{{
        {L"\\StringFileInfo\\040904b0\\FileVersion", KESTRIN_FILE_VERSION},
        {L"\\StringFileInfo\\040904b0\\CompanyName", KESTRIN_COMPANY_NAME},
        {L"\\StringFileInfo\\040904b0\\ProductName", KESTRIN_PRODUCT_NAME},
        {L"\\StringFileInfo\\040904b0\\ProductVersion", KESTRIN_PRODUCT_VERSION},
    }};
    // The version resource's keys do not depend on case.
    for (const auto& [name, text] : kBlock) {
        if (SameNameNoCase(name, key)) {
            value = text;
            return true;
        }
    }
    // Any other key, a bare path prefix included, leaves value untouched and returns false.
    return false;
}

}  // namespace win32
