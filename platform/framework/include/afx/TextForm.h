#pragma once
// The forms in which the job's writers put text into the log: UTF-16LE code units (every wide
// line), or single bytes of the ANSI code page (a library asked to log in single bytes).
#include <string_view>

namespace afx {

enum class TextForm { Utf16le, SingleBytes };

// The form of a raw write, which hands over bytes without saying how they were made: UTF-16LE
// when they are an even number and either begin with the byte-order mark or hold a zero byte
// as the high byte of a unit (every UTF-16 line holds one, in its line end at least); single
// bytes otherwise, since text in the ANSI code page never holds a zero byte.
TextForm RawBytesForm(std::string_view bytes);

}  // namespace afx
