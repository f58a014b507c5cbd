#include "common/LogText.h"

#include "afx/JobSecrets.h"
#include "afx/OneLine.h"

CString LogText(const CString& text) {
    // The job's secrets first: a control inside a secret, once shown, would no longer be read
    // through as the masking reads through it.
    return CString(afx::OneLine(afx::MaskJobSecrets(text.str())));
}
