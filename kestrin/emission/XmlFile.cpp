// The ECU data XML file of the emission documentation and its base64 copy.
#include <cwchar>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "afx/FileFind.h"
#include "win32/Stop.h"
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/XMLData.h"
#include "kestrin/emission/IdentEntryRead.h"
#include "kestrin/emission/XmlDocumentFile.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/SearchValues.h"
#include "win32/FileName.h"

namespace {

// The hardware part number that names the file; empty when none was filed or when the ECU's
// identification left it blank (an unprogrammed field reads as the "A" before blanks alone).
CString NamingPartNumber(const PartNumberEntry* hardware) {
    if (hardware == nullptr) return CString();
    CString digits = hardware->m_strPartNumber;
    digits.Trim();
    if (digits.Left(1) == L"A") digits = digits.Mid(1);
    digits.Trim();
    return digits.IsEmpty() ? CString() : hardware->m_strPartNumber;
}

// A document that was not written whole is removed: an empty or cut file would pass for the
// ECU's data. Done() keeps it. The path is made when the file is named, never while the
// document is given up: that may be for want of memory, and nothing may throw from here.
class UnfinishedDocument {
public:
    UnfinishedDocument(XmlDocumentFile& file, std::filesystem::path path) : m_file(file), m_path(std::move(path)) {}
    ~UnfinishedDocument() {
        if (m_done) return;
        m_file.Close();
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    UnfinishedDocument(const UnfinishedDocument&) = delete;
    UnfinishedDocument& operator=(const UnfinishedDocument&) = delete;

    // The name the file was found under.
    void Rename(std::filesystem::path path) { m_path = std::move(path); }
    void Done() { m_done = true; }

private:
    XmlDocumentFile& m_file;
    std::filesystem::path m_path;
    bool m_done = false;
};

}  // namespace

int CDCFlashData::CreateXMLFile(HWND statusWindow, DCFlashStruct* record, int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"CreateXMLFile()");
    return method.Frame(OnException::ReturnZero, [&] {
        XMLData* data = record->m_pXMLData;
        const CString partNumber = NamingPartNumber(record->m_pHardwarePartNumber);
        const CString name = app->m_sVin + L"_" + partNumber + L".xml";
        CString path = CString(win32::WidePath(win32::NativePath(app->m_sLogFolder.GetString()) /
                                               win32::NativePath(name.GetString()))
                                   .c_str());
        // Without a hardware part number (none filed, or one that could not be read) the file has
        // no name.
        if (partNumber.IsEmpty()) {
            method.WriteRow(34207, path);
            return 0;
        }
        // The FIN and the part number come from the command line and the ECU: neither may lead the
        // file out of the XML folder, make the file searches below match another file, or give
        // a name that lists as another. The name is refused, never changed: a changed name would
        // no longer be the one the workshop system looks for.
        for (const CString* part : {static_cast<const CString*>(&app->m_sVin), &partNumber}) {
            if (const std::optional<CString> fault = NamePartFault(*part)) {
                method.Write(FormatText(L"Der Name der Datei '%s' enth\u00e4lt %s; die Datei wird nicht erzeugt.",
                                        name.GetString(), fault->GetString()));
                method.WriteRow(34207, path);
                return 0;
            }
        }
        CFileFind existing;
        if (existing.FindFile(path)) {
            existing.Close();
            std::error_code ignored;
            std::filesystem::remove(win32::ResolveNoCase(win32::NativePath(path.GetString())), ignored);
        }
        std::filesystem::path native = win32::NativePath(path.GetString());
        XmlDocumentFile file;
        if (!file.Create(path)) {
            method.WriteRow(34207, path);
            return 0;
        }
        UnfinishedDocument unfinished(file, std::move(native));
        CFileFind created;
        if (!created.FindFile(path)) {
            // A folder the machine would not list hides no missing file: the job's end tells why.
            if (win32::SurroundingsFailureCause() == 0) {
                CString text;
                method.Write(*FormatMessageText(&text, L"@64367", path));
            }
            return 0;
        }
        created.FindNextFile();
        path = created.GetFilePath();
        created.Close();
        unfinished.Rename(win32::NativePath(path.GetString()));
        wcsncpy(data->m_pPath, path.GetString(), XML_TEXT_CHARS - 1);
        data->m_pPath[XML_TEXT_CHARS - 1] = L'\0';

        if (!file.WriteByteOrderMark()) return 0;
        struct Step {
            std::function<int()> write;
            int row;
        };
        const Step steps[] = {
            {[&] { return WriteXMLMainLevel(statusWindow, &file, data, 0, channel); }, 34208},
            {[&] { return WriteXMLHeader(record, &file, channel); }, 34210},
            {[&] { return WriteXMLECU(&file, record, channel); }, 34212},
            {[&] { return WriteXMLVarcodeDomains(&file, &data->m_Domains, channel); }, 34213},
            {[&] { return WriteXMLMainLevel(statusWindow, &file, data, 1, channel); }, 34209},
        };
        for (const Step& step : steps) {
            if (!step.write()) {
                method.WriteRow(step.row);
                return 0;
            }
        }
        file.Close();
        unfinished.Done();

        // The copy is of what the job wrote: what stands at the path by now may be another file.
        std::string written;
        const bool readBack = file.ReadBack(&written);
        CString companion = path + L".b64";
        delete app->m_psXmlBase64;
        app->m_psXmlBase64 = app->EncodeFileBase64(readBack ? std::optional<std::string>(std::move(written)) : std::nullopt,
                                                   &path, &companion);
        return 1;
    }, emission::kFatalRow);
}
