#pragma once
// The library's message formatter: a text "@N" is thesaurus text N, and %1%, %2%, ...
// take the arguments in order. Arguments are counted by the compiler, so a text that
// holds more placeholders than the call passes leaves the surplus ones empty instead
// of reading past the arguments.
#include <array>

#include "afx/CString.h"
#include "common/MessageFormat.h"

template <typename... Args>
CString TranslateText(const CString& text, const Args&... args) {
    const std::array<CString, sizeof...(Args)> arguments{CString(args)...};
    return FormatThesaurusMessage(text, arguments);
}
