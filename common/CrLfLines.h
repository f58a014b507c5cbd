#pragma once
// The lines of a scrambled parameter file. Only CR LF ends a line: scrambled bytes may
// be LF, CR or NUL on their own and belong to the line.
#include <string_view>
#include <vector>

namespace paramfile {

// The lines of the file's bytes without their CR LF. A last line that ends the file
// without CR LF is taken whole, a lone CR at its end included. Nothing behind a final
// CR LF is a line.
std::vector<std::string_view> SplitCrLfLines(std::string_view bytes);

}  // namespace paramfile
