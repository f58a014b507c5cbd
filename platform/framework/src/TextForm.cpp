#include "afx/TextForm.h"

#include <string>

namespace afx {

TextForm RawBytesForm(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return TextForm::Utf16le;
    std::size_t zeros[2] = {0, 0};
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\0') ++zeros[at % 2];
    }
    if (zeros[0] + zeros[1] == 0) return TextForm::SingleBytes;
    if (bytes.size() % 2 == 0) return TextForm::Utf16le;
    // An odd count: units from the first byte on leave their high bytes zero wherever they are
    // Latin letters, blanks or line ends; units that begin one byte later leave the other bytes
    // zero, and read from the first byte they would pair halves of two characters.
    return zeros[1] >= zeros[0] ? TextForm::Utf16le : TextForm::SingleBytes;
}

bool RawBytesCompleteUnit(char half, bool afterUnits, std::string_view bytes) {
    if (bytes.find('\0') == std::string_view::npos) return false;
    std::string joined(1, half);
    joined += bytes;
    if (RawBytesForm(joined) != TextForm::Utf16le) return false;
    return afterUnits || RawBytesForm(bytes) != TextForm::Utf16le;
}

}  // namespace afx
