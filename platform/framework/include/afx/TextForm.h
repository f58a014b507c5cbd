#pragma once
// The forms in which the job's writers put text into the log: UTF-16LE code units (every wide
// line), or single bytes of the ANSI code page (a library asked to log in single bytes).
#include <string_view>

namespace afx {

enum class TextForm { Utf16le, SingleBytes };

// The form of a raw write, which hands over bytes without saying how they were made: text in
// the ANSI code page never holds a zero byte, so bytes without one are single bytes, and an even
// number of bytes that begins with the byte-order mark or holds a zero byte anywhere is UTF-16LE
// (a unit of Latin text has a zero high byte, one such as 堀, U+5800, a zero low byte). An odd
// number holding zero bytes is UTF-16LE from its first byte, its last byte no unit, where as many
// of its zeros stand at odd places as at even ones; else its units begin one byte later, and it
// is read as single bytes, its zero bytes left out, so that no two halves are paired.
TextForm RawBytesForm(std::string_view bytes);

// Whether a raw write that follows another one directly completes the UTF-16 unit whose low byte
// `half` that write ended on: a caller that hands over UTF-16 in pieces may cut it at any byte,
// and the rest, read alone, pairs the halves of two characters. `afterUnits` tells that the
// write before was UTF-16 ending on half a unit, which any rest holding a zero byte completes;
// else it was single bytes, and the rest continues it only where it reads as UTF-16 behind
// that byte with more of its zeros as high bytes than it has read alone.
bool RawBytesCompleteUnit(char half, bool afterUnits, std::string_view bytes);

}  // namespace afx
