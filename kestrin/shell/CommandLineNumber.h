#pragma once
// The one reading of a number on the command line (the pin, the FIN WORM counter, the baud
// rate, the communication parameters' values, a .mod entry's id). A number that the job would
// otherwise wrap, cut or take as 0 refuses the line instead.
#include <climits>
#include <optional>

#include "afx/CString.h"

// The value of a text made of the digits of its base alone (ASCII "0" to "9", and for base 16
// "a" to "f" in either case), at most `largest`. Nothing for any other text: the empty one, a
// blank, a sign, a prefix such as "0x", a digit of another script, or a number above
// `largest`. Leading zeros count for nothing.
std::optional<long long> CommandLineNumber(const CString& text, long long largest, int base = 10);

// The baud rate and the communication parameters' values reach the runtime as an int.
constexpr long long kLargestChannelNumber = INT_MAX;
