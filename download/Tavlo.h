#pragma once
// The exported functions of the download library Tavlo (plain C names).
#include "download/TavloExport.h"

extern "C" {

// The thesaurus library's text of `id` in the buffer (1024 wide characters); handed on
// unchanged to the thesaurus library.
TAVLO_API wchar_t* GetThesaurusString(int hThesaurus, wchar_t* buffer, int id);

// The text laid out as the label of a log line, in place; handed on unchanged to the
// thesaurus library.
TAVLO_API wchar_t* FormatToC1W(int hThesaurus, wchar_t* text);

}
