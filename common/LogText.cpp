#include "common/LogText.h"

#include "afx/OneLine.h"

CString LogText(const CString& text) {
    // The secrets are masked where the line leaves the process, by the writer, which reads a
    // shown control through as the control itself.
    return CString(afx::OneLine(text.str()));
}
