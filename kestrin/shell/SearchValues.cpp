/*
 * Checks the command-line values that the searches put into patterns and file names, and whether a
 * folder is there. NamePartFault gives the first fault as message words, and IsPlainNamePart is
 * its yes or no. CheckSearchValues runs the check over the FIN, the ECU name, m_asSubstitution[1]
 * and a set -f: file, and refuses the first value that fails with a box and code 020000009.
 */
#include "kestrin/shell/SearchValues.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "afx/OneLine.h"
#include "common/LogText.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "win32/FileName.h"

std::optional<CString> NamePartFault(const CString& value) {
    for (const wchar_t ch : value.str()) {
        if (afx::IsUnshownCharacter(ch)) return CString(L"ein Steuerzeichen");
    }
    // ".." is found anywhere in the value, so "a..b" is refused too.
    if (value.FindOneOf(L"*?/\\") >= 0 || value.Find(L"..") >= 0) return CString(L"'*', '?', '/', '\\' oder '..'");
    return std::nullopt;
}

bool IsPlainNamePart(const CString& value) { return !NamePartFault(value); }

bool IsExistingFolder(const CString& path) {
    if (path.IsEmpty()) return false;
    std::error_code ec;
    const auto native = win32::NativePath(win32::NormalizePathValue(path.str()));
    // The error_code keeps a failing lookup from throwing: a missing or unreadable path is simply
    // false.
    return std::filesystem::is_directory(win32::ResolveNoCase(native), ec);
}

int CKestrinApp::CheckSearchValues() {
    std::optional<CString> refused;
    for (const CString* value : {&m_sVin, &m_sEcuName, &m_asSubstitution[1]}) {
        if (!refused && !IsPlainNamePart(*value)) refused = *value;
    }
    // Only a set -f: file must be non-empty; the other values pass when empty, as an empty value
    // has no fault.
    if (!refused && m_bCodFileSet && (m_sCodFileName.IsEmpty() || !IsPlainNamePart(m_sCodFileName))) {
        refused = m_sCodFileName;
    }
    if (!refused) return 1;

    ShellMessageBox(FormatText(L"Parameter wrong: <%s>\r\n\r\n", LogText(*refused).GetString()) + LoadCatalogueRow(1225));
    return DataFailureExit(L"020000009");
}
