// The values of the command line that the data searches put into patterns and file names.
// The command line refuses them already; the searches check again, so that no pattern is
// ever built from a value that could widen the search or lead out of the searched folder.
#include <filesystem>
#include <optional>
#include <system_error>

#include "shell/KestrinApp.h"
#include "shell/MessageText.h"
#include "shell/ShellMessageBox.h"
#include "win32/FileName.h"

namespace {

bool IsPlainNamePart(const CString& value) { return value.FindOneOf(L"*?/\\") < 0 && value.Find(L"..") < 0; }

bool IsFolder(const CString& path) {
    std::error_code ec;
    return !path.IsEmpty() && std::filesystem::is_directory(win32::ResolveNoCase(win32::NativePath(path.str())), ec);
}

}  // namespace

int CKestrinApp::CheckSearchValues() {
    std::optional<CString> refused;
    for (const CString* value : {&m_sVin, &m_sEcuName, &m_asSubstitution[1]}) {
        if (!refused && !IsPlainNamePart(*value)) refused = *value;
    }
    if (!refused && m_bCodFileSet && (m_sCodFileName.IsEmpty() || !IsPlainNamePart(m_sCodFileName))) {
        refused = m_sCodFileName;
    }
    if (!refused && m_bTransferPathSet && !IsFolder(m_sUnpackFolder)) refused = m_sUnpackFolder;
    if (!refused) return 1;

    ShellMessageBox(FormatText(L"Parameter wrong: <%s>\r\n\r\n", refused->GetString()) + LoadCatalogueRow(1225));
    return DataFailureExit(L"020000009");
}
