#pragma once
// The forms in which the job's writers put text into the log: UTF-16LE code units (every wide
// line), or single bytes of the ANSI code page (a library asked to log in single bytes).
#include <string_view>

namespace afx {

enum class TextForm { Utf16le, SingleBytes };

// The form of a raw write, which hands over bytes without saying how they were made. The job's
// raw writes are the log's byte-order mark and the lines of a library asked to log in single
// bytes, text of the ANSI code page, which never holds a zero byte: bytes that begin with the
// byte-order mark or hold a zero byte are UTF-16LE, any others single bytes.
TextForm RawBytesForm(std::string_view bytes);

}  // namespace afx
