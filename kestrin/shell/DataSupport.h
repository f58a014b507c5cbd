#pragma once
// Texts, log lines, paths and the current folder that the steps of the shell share.
#include "afx/CString.h"
#include "common/PathSearch.h"
#include "kestrin/shell/MessageText.h"

class CKestrinApp;

// Thesaurus text `id` (through the thesaurus export of Tavlo).
CString ThesaurusText(CKestrinApp& app, int id);

// The message ("@N" or a text) with its placeholders filled.
template <typename... Arguments>
CString MessageText(const CString& message, const Arguments&... arguments) {
    CString text;
    FormatMessageText(&text, message, arguments...);
    return text;
}

// A setting of an ini file, whole: a cut value would name another folder, file or driver.
CString ReadSetting(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, const CString& iniPath);
// A path setting, in native form: paths in the ini files may be written the Windows way
// ("\\", a drive), and are taken so where they are read.
CString ReadPathSetting(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, const CString& iniPath);
// A line of 101 "~".
CString TildeLine();
// A file or folder the job looked for was refused by the machine (a listing or a read it would
// not give; the platform kept the cause and raised the job's stop): nothing is told missing
// then, and the job's end tells the cause.
bool MachineRefusedAFile();
// Three log lines at level 1: 101 "~", the text, 101 "~".
void WriteFramedLog(CKestrinApp& app, LPCWSTR method, const CString& text);
// The framed log lines that name a file the data search found: message 119832 and the path.
void WriteFoundFileLog(CKestrinApp& app, LPCWSTR method, const CString& path);
// The data provider's portal that the messages about missing or old data name:
// [Online] DataPortal of the program ini.
CString DataPortalAddress(const CKestrinApp& app);
// folder + "/" + name.
CString JoinPath(const CString& folder, const CString& name);
// The full path of the first file that a pattern (wildcards in its last part) matches, or
// empty; folders are passed over. A file named without wildcards that exists as written is
// taken as it stands.
CString FirstMatch(const CString& pattern);
// The name pattern of the job's DC-flash data file, "#F<FIN>#E<part number>#D<ECU>#*.pro" (any
// part number with the hardware check off): every field ends at the marker after it, so that no
// file of a longer FIN, part number or ECU name is taken for the job's.
CString ProDataFilePattern(const CKestrinApp& app);
// The failure exit of a copied archive whose attributes cannot be set: message, log line,
// information box and "020000003". Always 0.
int AttributesFailureExit(CKestrinApp& app, const CString& target);
// Makes the folder the process's current directory; false when it cannot be entered.
bool SetCurrentFolder(const CString& folder);
