#pragma once
// The check that keeps the emptying of the temporary folder inside the job's own folder.
#include <optional>

#include "afx/CString.h"

class CKestrinApp;

// Why m_sTempPath is not the job's own temporary folder, or nothing when it is. It is not
// when it is empty or relative, when it is not strictly below the workshop system's
// temporary root (when that is known), or when it is, or lies above, the program folder, the
// working folder, the folders of the ini files, of the log and of the ECU descriptions, the
// system's temporary folders or the home folder.
std::optional<CString> TempFolderRefusal(const CKestrinApp& app);
