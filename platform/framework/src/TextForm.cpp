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
    // Behind half a unit of UTF-16 the units go on, whatever the few bytes of a short rest say
    // when counted alone ("\xD8\0" behind the "\x3D" of U+D83D reads as single bytes joined).
    if (afterUnits) return true;
    std::string joined(1, half);
    joined += bytes;
    if (RawBytesForm(joined) != TextForm::Utf16le) return false;
    // Behind single bytes, the rest is taken as the other half of their last byte where more
    // of its zeros are high bytes read that way than read alone: an even number of bytes holds
    // UTF-16 at either alignment, and read alone, a Latin line cut one byte into a unit would
    // pair the halves of every two of its characters.
    std::size_t zeros[2] = {0, 0};
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\0') ++zeros[at % 2];
    }
    return zeros[0] > zeros[1];
}

}  // namespace afx
