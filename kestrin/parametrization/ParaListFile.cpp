// The parameter list file of the vehicle data: a scrambled header (start digit, byte sum,
// the file's own name) and one scrambled line per vehicle and parameter set. It is read
// from a private copy, so that neither the list nor anybody else's file is ever written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "afx/MessageBox.h"
#include "common/CrLfLines.h"
#include "common/Descrambler.h"
#include "common/PartNumberEntry.h"
#include "common/ScrambledHeader.h"
#include "tavlo/Tavlo.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/HeldFolderPaths.h"
#include "win32/FolderTree.h"
#include "win32/LastError.h"

namespace fs = std::filesystem;

namespace {

// A line belongs to the vehicle whose whole FIN begins it: a shorter text would begin the
// lines of other vehicles as well.
constexpr int kWholeFinChars = 17;
constexpr int kPartNumberColumn = 21;
constexpr int kPartNumberLength = 11;
constexpr int kZgsColumn = 33;
constexpr int kZgsLength = 3;
constexpr int kShortestLine = kZgsColumn + kZgsLength;
constexpr int kShortLineRow = 1970;
constexpr int kNoLineOfTheFinRow = 1971;
constexpr int kNoWholeFinRow = 1972;

std::optional<std::string> ReadAll(const fs::path& path) { return win32::ReadJobFile(path); }

// A folder of its own inside the job's temporary folder (mode 0700, a name nobody can
// foresee), removed with what it holds whichever way the reading ends.
class PrivateFolder {
public:
    explicit PrivateFolder(const fs::path& parent) {
        std::error_code ignored;
        fs::create_directories(parent, ignored);
        int error = 0;
        m_path = win32::MakeOwnFolder(parent, "paralist.", &error);
        m_error = static_cast<DWORD>(error);
    }
    // The library's remove_all ends the process when an allocation inside it fails; a folder
    // left behind here is the only harm.
    ~PrivateFolder() {
        if (m_path.empty()) return;
        try {
            win32::EmptyFolderTree(m_path);
            ::rmdir(m_path.c_str());
        } catch (const std::bad_alloc&) {
        }
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const fs::path& Path() const { return m_path; }
    DWORD Error() const { return m_error; }

private:
    fs::path m_path;
    DWORD m_error = 0;
};

}  // namespace

CString CDCFlashData::ThesaurusText(int id) {
    m_strThesaurusText = GetThesaurusString(KestrinApp()->m_hThesaurus, m_szThesaurusBuffer, id);
    return m_strThesaurusText;
}

CString CDCFlashData::ThesaurusLabel(int id) {
    GetThesaurusString(KestrinApp()->m_hThesaurus, m_szThesaurusBuffer, id);
    m_strThesaurusText = FormatToC1W(KestrinApp()->m_hThesaurus, m_szThesaurusBuffer);
    return m_strThesaurusText;
}

int CDCFlashData::DescrambleLine(std::string_view line, std::string* output) {
    *output = paramfile::Descramble(line, static_cast<char>(m_cKeyStartDigit));
    return 1;
}

int CDCFlashData::CalcFileChksum(const CString& path, WORD* sum, DWORD* count) {
    *sum = 0;
    *count = 0;
    const std::optional<std::string> bytes = ReadAll(win32::NativePath(path.str()));
    if (!bytes) {
        const EngineMethod method(*this, m_strDCFlashClassName, L"CalcFileChksum()");
        method.Write(ThesaurusText(54902) + L" " + path);
        return 0;
    }
    WORD total = 0;
    for (const char byte : *bytes) total = static_cast<WORD>(total + static_cast<unsigned char>(byte));
    *sum = total;
    *count = static_cast<DWORD>(bytes->size());
    return 1;
}

int CDCFlashData::ReadHeader(const CString& path, const CString& expectedName) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadHeader()");
    const std::optional<std::string> bytes = ReadAll(win32::NativePath(path.str()));
    if (!bytes) {
        method.Write(ThesaurusText(54902) + L" " + path);
        return 0;
    }
    paramfile::HeaderFacts facts;
    const paramfile::HeaderCheck check = paramfile::CheckHeader(*bytes, win32::WideToAnsi(expectedName.str()), facts);
    if (check == paramfile::HeaderCheck::NoHeader) {
        method.Write(ThesaurusText(54891) + L" " + ThesaurusText(54916));
        return 0;
    }
    m_cKeyStartDigit = static_cast<BYTE>(facts.startDigit);
    method.Write(ThesaurusLabel(54925) + CString(win32::AnsiToWide(std::string(1, facts.startDigit))), 3);
    method.Write(ThesaurusLabel(54921) + FormatText(L"%u", facts.storedChecksum), 3);
    method.Write(ThesaurusLabel(54924) + CString(win32::AnsiToWide(facts.name)), 3);
    if (check == paramfile::HeaderCheck::WrongName) {
        method.Write(ThesaurusText(54905) + L" " + ThesaurusText(54916));
        return 0;
    }
    method.Write(ThesaurusLabel(54922) + FormatText(L"%u", static_cast<unsigned>(facts.computedChecksum)), 3);
    if (check == paramfile::HeaderCheck::WrongChecksum) {
        method.Write(ThesaurusText(54904) + L" " + ThesaurusText(54916));
        return 0;
    }
    return 1;
}

int CDCFlashData::ReadParaListFile(CPtrArray* entries) {
    CKestrinApp& app = *KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadParaListFile()");
    const CString classification = app.m_Properties.GetValue(L"DCFlash", L"ParameterPartNumber");
    CString fileName = app.m_sParaListFile.Mid(app.m_sParaListFile.ReverseFind(L'/') + 1);
    fileName.MakeUpper();

    const fs::path source = win32::NativePath(app.m_sParaListFile.str());
    method.Write(L"Lese die Parameterliste ...");
    // Read once, from the descriptor that was checked; the copy is made of these bytes.
    const std::optional<std::string> original = ReadAll(source);
    if (!original) {
        method.Write(ThesaurusText(54902) + L" " + app.m_sParaListFile);
        return 0;
    }

    const PrivateFolder folder(win32::NativePath(app.m_sTempPath.str()));
    const fs::path copy = folder.Path() / win32::NativePath(fileName.str());
    std::error_code copyError(static_cast<int>(folder.Error()), std::generic_category());
    if (!folder.Path().empty()) {
        // The job knows what it wrote there: the copy is its file only where it holds these bytes.
        if (const int cause = win32::WriteOwnFile(copy, *original, S_IRUSR | S_IWUSR); cause != 0) {
            copyError.assign(cause, std::generic_category());
        }
    }
    if (folder.Path().empty() || copyError) {
        ShellMessageBox(FormatText(L"CDCFlashData::ReadParaListFile(): Kopiervorgang mit Fehlern: \r\n>>>Quelle: "
                                   L"'%s'\r\n>>>Ziel: '%s'\r\n>>>GetLastError: '%s'",
                                   app.m_sParaListFile.GetString(), win32::WidePath(copy).c_str(),
                                   win32::SystemErrorText(static_cast<DWORD>(copyError.value())).c_str()),
                        MB_OK | MB_ICONERROR);
        return 0;
    }
    app.m_sParaListFile = CString(win32::WidePath(copy));

    if (!ReadHeader(app.m_sParaListFile, fileName)) {
        method.Write(ThesaurusText(54884) + L" " + ThesaurusText(54916));
        return 0;
    }
    const std::optional<std::string> bytes = ReadAll(copy);
    if (!bytes) {
        method.Write(ThesaurusText(54884) + L" " + ThesaurusText(54916));
        return 0;
    }
    method.Write(ThesaurusText(54930) + L" " + ThesaurusText(5658), 3);

    const std::vector<std::string_view> lines = paramfile::SplitCrLfLines(*bytes);
    const bool wholeFin = app.m_sVin.GetLength() == kWholeFinChars;
    // The entries reach the caller only once every line of the vehicle was read whole: a
    // coding from part of its list would leave the ECU without the parts of the line cut.
    CPtrArray read;
    for (std::size_t i = 1; wholeFin && i < lines.size(); ++i) {
        std::string plain;
        DescrambleLine(lines[i], &plain);
        const CString line(win32::AnsiToWide(plain));
        if (line.Left(app.m_sVin.GetLength()) != app.m_sVin) continue;
        if (line.GetLength() < kShortestLine) {
            FreePartNumberEntryArray(&read);
            method.Write(EngineMethod::Message(kShortLineRow, app.m_sVin, line));
            method.Write(ThesaurusText(54916));
            return 0;
        }
        auto* entry = new PartNumberEntry;
        entry->m_strPartNumber = line.Mid(kPartNumberColumn, kPartNumberLength);
        entry->m_strZGS = line.Mid(kZgsColumn, kZgsLength);
        entry->m_strClassification = classification;
        read.Add(entry);
        method.Write(ThesaurusLabel(54941) + line.Mid(kPartNumberColumn), 4);
    }
    const int added = static_cast<int>(read.GetSize());
    for (void* entry : read) entries->Add(entry);
    method.Write(ThesaurusText(54934), 3);
    if (added == 0) {
        // The file was read whole: what is missing is the vehicle, not the file. A FIN of
        // another length has no lines of its own, whatever lines begin with its text.
        // Two lines of the log: a log line holds no line break.
        if (wholeFin) {
            method.Write(EngineMethod::Message(kNoLineOfTheFinRow, app.m_sVin));
        } else {
            method.Write(EngineMethod::Message(kNoWholeFinRow, app.m_sVin, FormatText(L"%d", app.m_sVin.GetLength())));
        }
        method.Write(ThesaurusText(54916));
        return 0;
    }
    return added;
}

int CDCFlashData::FillDCFlashSgStruct_New(CStdioFile* log, PartNumberEntry* entry) {
    auto* filed = new PartNumberEntry(*entry);
    filed->m_strText4.Empty();
    filed->m_strText5.Empty();
    filed->m_strFlashFileName.Empty();
    filed->m_strEntryECUName = KestrinApp()->m_sEcuName;
    if (!m_pDCFlashStruct) {
        delete filed;   // no emission run: nothing to file into
        return 1;
    }
    // The caller learns of an entry that could not be filed; the copy stays the record's.
    return AddPartNumberToDCFlashStruct_New(log, m_pDCFlashStruct, filed);
}
