#pragma once
// The message formatter that the program and its libraries share: a message "@N" is
// thesaurus text N (one indirection only); %1%, %2%, ... take the arguments in order,
// numbered, not positional. A placeholder without an argument becomes empty; surplus
// arguments are ignored.
#include <span>

#include "afx/CString.h"

CString FormatThesaurusMessage(const CString& message, std::span<const CString> arguments);
// The second half of it: the placeholders of a text whose thesaurus text is already taken.
CString FillPlaceholders(CString text, std::span<const CString> arguments);
