#include "afx/TextForm.h"

namespace afx {

TextForm RawBytesForm(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return TextForm::SingleBytes;
    if (bytes.starts_with("\xFF\xFE")) return TextForm::Utf16le;
    for (std::size_t at = 1; at < bytes.size(); at += 2) {
        if (bytes[at] == '\0') return TextForm::Utf16le;
    }
    return TextForm::SingleBytes;
}

}  // namespace afx
