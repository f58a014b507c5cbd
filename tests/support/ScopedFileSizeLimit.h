#pragma once
// For as long as the object lives, files of one name take no more than the given bytes, as on
// a disk that fills up there: the framework's text file writes what fits and then fails.
#include <string>

#include "afx/StdioFile.h"

class ScopedFileSizeLimit {
public:
    ScopedFileSizeLimit(const std::wstring& fileName, unsigned long long bytes) {
        SetStdioFileSizeLimitForTesting(fileName, bytes);
    }
    ~ScopedFileSizeLimit() { SetStdioFileSizeLimitForTesting(L"", 0); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
};
