// The ECU data XML file of the emission documentation and its base64 copy.
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "afx/FileFind.h"
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/XMLData.h"
#include "kestrin/emission/IdentEntryRead.h"
#include "kestrin/emission/XmlDocumentFile.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/FileName.h"

namespace {

// The FIN and the part number come from the command line and the ECU: neither may lead the
// file out of the XML folder, nor make the file searches below match another file.
bool IsPlainFileNamePart(const CString& part) {
    const std::wstring_view text(part.GetString(), static_cast<std::size_t>(part.GetLength()));
    return text.find_first_of(std::wstring_view(L"/\\*?\0", 5)) == std::wstring_view::npos &&
           text.find(L"..") == std::wstring_view::npos;
}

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
// ECU's data. Done() keeps it.
class UnfinishedDocument {
public:
    UnfinishedDocument(XmlDocumentFile& file, const CString& path) : m_file(file), m_path(path) {}
    ~UnfinishedDocument() {
        if (m_done) return;
        m_file.Close();
        std::error_code ignored;
        std::filesystem::remove(win32::NativePath(m_path.GetString()), ignored);
    }
    UnfinishedDocument(const UnfinishedDocument&) = delete;
    UnfinishedDocument& operator=(const UnfinishedDocument&) = delete;

    void Done() { m_done = true; }

private:
    XmlDocumentFile& m_file;
    const CString& m_path;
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
        if (partNumber.IsEmpty() || !IsPlainFileNamePart(app->m_sVin) || !IsPlainFileNamePart(partNumber)) {
            method.WriteRow(34207, path);
            return 0;
        }
        CFileFind existing;
        if (existing.FindFile(path)) {
            existing.Close();
            std::error_code ignored;
            std::filesystem::remove(win32::ResolveNoCase(win32::NativePath(path.GetString())), ignored);
        }
        XmlDocumentFile file;
        if (!file.Create(path)) {
            method.WriteRow(34207, path);
            return 0;
        }
        UnfinishedDocument unfinished(file, path);
        CFileFind created;
        if (!created.FindFile(path)) {
            CString text;
            method.Write(*FormatMessageText(&text, L"@64367", path));
            return 0;
        }
        created.FindNextFile();
        path = created.GetFilePath();
        created.Close();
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

        CString companion = path + L".b64";
        delete app->m_psXmlBase64;
        app->m_psXmlBase64 = app->EncodeFileBase64(&path, &companion);
        return 1;
    }, emission::kFatalRow);
}
