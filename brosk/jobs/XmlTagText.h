#pragma once
// The text of a tag of the coding's XML records.
#include "afx/CString.h"
#include "brosk/binding/RuntimeText.h"
#include "brosk/jobs/XMLData.h"

// The tag takes the text, cut to what it holds, and counts as written.
inline void SetTag(XMLTag& tag, const CString& value) {
    CopyText(tag.m_pValue, XML_TEXT_CHARS, value);
    tag.m_bWritten = 1;
}
