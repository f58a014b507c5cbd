#pragma once
// The initialisation job of the legacy download, as each pass runs it.
#include <optional>

#include "afx/CString.h"

struct InitService {
    CString name;
    std::optional<CString> parameter;   // none: the service runs with no input value
};

// The text before the job's first ":" names the service and the text behind it is its
// parameter ("FN_Init:abc", "FN_Init:" with an empty text, "FN_Init:a:b" with "a:b"); a job
// without ":" is the service's name alone, as the DC-flash road takes the same value. None when
// the job names no service (":abc"): it would fail at the ECU after the pass's raw service had
// opened it.
inline std::optional<InitService> SplitInitJob(const CString& job) {
    const int colon = job.Find(L':');
    if (colon == 0) return std::nullopt;
    if (colon < 0) return InitService{job, std::nullopt};
    return InitService{job.Left(colon), job.Mid(colon + 1)};
}
