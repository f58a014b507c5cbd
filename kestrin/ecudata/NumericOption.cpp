/*
 * Turns a UWORD parameter's leading decimal digits into a 16-bit job value, masking the sum to 16
 * bits after each digit, so "70000" stores 4464.
 */
#include "kestrin/ecudata/NumericOption.h"

#include <cstring>
#include <string>

#include "afx/Types.h"

int SetNumericOption(DiagData* record, DiagserviceParam* parameter) {
    if (parameter->m_nType != DSP_TYPE_UWORD) return 1;
    const std::wstring text = parameter->m_strValue.GetString();
    unsigned value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        value = value * 10 + static_cast<unsigned>(c - L'0');
        value &= 0xFFFFu;
    }
    const WORD word = static_cast<WORD>(value);
    std::memcpy(record->data, &word, sizeof word);
    record->type = DSP_TYPE_UWORD;
    return 1;
}
