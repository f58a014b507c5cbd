/*
 * Bytes opening with FF FE or holding a zero byte are UTF-16LE, others single bytes.
 */
#include "afx/TextForm.h"

namespace afx {

TextForm RawBytesForm(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.find('\0') != std::string_view::npos) return TextForm::Utf16le;
    return TextForm::SingleBytes;
}

}  // namespace afx
