#pragma once
// What a file's one writer put where: the place, length and form of every run of its writes.
// Masking a secret learned after its lines were written reads each run in the form it was
// written and changes nothing else, so a byte the writer did not write, or a line read in a
// form it was not written in, is never touched: UTF-16 read one byte off, or single bytes read
// as UTF-16, pair bytes of two characters into one ("Ng" reads as "李"), and masking such a
// reading would destroy both.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "afx/TextForm.h"

namespace afx {

struct WrittenSpan {
    unsigned long long at = 0;
    unsigned long long length = 0;
    TextForm form = TextForm::Utf16le;
};

class WrittenSpans {
public:
    // A write of `length` bytes in `form` that began at `at`. A write that follows the last one
    // in the same form lengthens its run; one that begins before the end of what was recorded
    // (the file was cut meanwhile) ends the runs there, since what stood beyond is gone.
    void Add(unsigned long long at, unsigned long long length, TextForm form);

    const std::vector<WrittenSpan>& Spans() const { return m_spans; }

    // Whether one run of `form` holds the `length` bytes from `at`: the writer wrote them in that
    // form, and the file was not cut or opened anew since.
    bool Holds(unsigned long long at, unsigned long long length, TextForm form) const;

    // Masks the job's secrets in `file` (the whole file as it stands) within the runs only, each
    // read line by line in its form; a masked character becomes "*" in that form (each of its
    // UTF-16 code units, or its byte). The bytes keep their number and places.
    void Mask(std::span<char> file) const;

    // The file's text as its writer wrote it: each run read in its form, the bytes between runs
    // (written by no writer of the job) read in the form their bytes hold (afx::RawBytesForm),
    // without zero units, and masked as text, since they are left in the file as they stand.
    std::wstring Text(std::string_view file) const;

private:
    std::vector<WrittenSpan> m_spans;
};

}  // namespace afx
