// The ECU description (CBF) and coding (CCF) files of a running runtime: adding and
// removing them, listing the loaded CBF files and logging what a loaded CCF file holds.
#include "dorvex/Description.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/SessionTrace.h"
#include "brosk/binding/RuntimeFiles.h"
#include "brosk/binding/RuntimeText.h"

namespace {

constexpr FileRows kAddCcf{L"AddCCFFile()", L"VCAddCCF_Files", 63, 57, 0};
constexpr FileRows kAddCbf{L"AddCBFFile()", L"DIAddCBF_Files", 62, 55, 0};
constexpr FileRows kRemoveCcf{L"RemoveCCFFile()", L"VCRemoveCCF_Files", 61, 56, 147};
constexpr FileRows kRemoveCbf{L"RemoveCBFFile()", L"DIRemoveCBF_Files", 59, 54, 148};


// Adds one file through add(), which receives the narrowed path. Before that, RuntimeStarted must
// succeed and the attempt is logged.
template <typename Add>
int AddFile(CSgCom25* session, CStdioFile* log, const FileRows& rows, const CString& file, Add&& add) {
    if (!RuntimeStarted(session, log, rows, file)) return 0;
    Log(session, log, rows.method, ResText(rows.attempt, file));
    const std::string narrow = NarrowPath(file);
    // An error-state check with no guard, so the runtime's fatal error passes to AddFile's caller.
    const WrapperShape shape{rows.method, rows.runtimeName, CheckKind::ErrorState};
    return CallDorvex(session, log, shape, [&] { add(narrow.c_str()); });
}

// Removes through the given DVXAPI removal wrapper, called on manager with session passed along. A
// failed removal adds a rows.failed line and gives 0.
int RemoveFile(CSgCom25& manager, CSgCom25* session, CStdioFile* log, const FileRows& rows, const CString& file,
               int (CSgCom25::*remove)(CSgCom25*, CStdioFile*, CString)) {
    if (!RuntimeStarted(session, log, rows, file)) return 0;
    Log(session, log, rows.method, ResText(rows.attempt, file));
    if (!(manager.*remove)(session, log, file)) {
        Log(session, log, rows.method, ResText(rows.failed, file));
        return 0;
    }
    return 1;
}

}  // namespace

int CSgCom25::AddCCFFile(CSgCom25* session, CString file, CStdioFile* log) {
    return AddFile(session, log, kAddCcf, file,
                   [](const char* name) { VCAddCCF_Files(name, 0, GlobalErrorHandle()); });
}

int CSgCom25::AddCBFFile(CSgCom25* session, CString file, CStdioFile* log) {
    return AddFile(session, log, kAddCbf, file,
                   [](const char* name) { DIAddCBF_Files(name, 0, GlobalErrorHandle()); });
}

int CSgCom25::RemoveCCFFile(CSgCom25* session, CString file, CStdioFile* log) {
    return RemoveFile(*this, session, log, kRemoveCcf, file, &CSgCom25::DVXAPIVCRemoveCCF_Files);
}

int CSgCom25::RemoveCBFFile(CSgCom25* session, CString file, CStdioFile* log) {
    return RemoveFile(*this, session, log, kRemoveCbf, file, &CSgCom25::DVXAPIDIRemoveCBF_Files);
}

// Logs a heading, then the path of each loaded CBF file in index order. A failed count or path
// read ends the listing with 0, and the lines already logged stay.
int CSgCom25::LogCBFFiles(CSgCom25* session, CStdioFile* log) {
    static const wchar_t* const kMethod = L"LogCBFFiles()";
    Log(session, log, kMethod, ResText(58));
    std::int32_t count = 0;
    if (!CallDorvex(session, log, WrapperShape{kMethod, L"DIGetNumberOfCBF_Files", CheckKind::ErrorState},
                    [&] { count = DIGetNumberOfCBF_Files(); })) {
        return 0;
    }
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        CString path;
        if (!CallDorvex(session, log,
                        WrapperShape{kMethod, L"DIGetNameAndPathOfCBF_FileByIndex", CheckKind::ErrorState},
                        [&] { path = FromAnsi(DIGetNameAndPathOfCBF_FileByIndex(static_cast<std::int32_t>(i))); })) {
            return 0;
        }
        // The path is logged exactly as the runtime gave it, one line per file.
        Log(session, log, kMethod, path);
    }
    return 1;
}

// Searches the CCF list for an entry equal to name and opens it. A name missing from the list
// gives 0, just as a failed runtime call does, so callers cannot tell the two apart.
int CSgCom25::OpenCCFByName(CSgCom25* session, CStdioFile* log, CString name, std::uint32_t* ccf) {
    int count = 0;
    if (!DVXAPIDIGetNumberOfCCF_Files(session, log, &count)) return 0;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        CString path;
        const int index = static_cast<int>(i);
        if (!DVXAPIDIGetNameAndPathOfCCF_FileByIndex(session, log, &path, index)) return 0;
        // The name must carry the same path, letter case included.
        if (path == name) return DVXAPIDIOpenCCF(session, log, index, ccf);
    }
    return 0;
}

int CSgCom25::GetCCFFileInformation(CSgCom25* session, CStdioFile* log, CString name) {
    static const wchar_t* const kMethod = L"GetCCFFileInformation()";
    using Reader = int (CSgCom25::*)(CSgCom25*, CStdioFile*, std::uint32_t, CString*);
    // Each getter is paired with the resource row that formats its text. The table order is the
    // order of the logged lines.
    struct Item {
        Reader read;
        UINT row;
    };
    static constexpr Item kItems[] = {
        {&CSgCom25::DVXAPIDIGetCCFName, 175},
        {&CSgCom25::DVXAPIDIGetCCFTrafoArguments, 176},
        {&CSgCom25::DVXAPIDIGetCCFDescription, 177},
        {&CSgCom25::DVXAPIDIGetCCFVarCodeAuthor, 178},
        {&CSgCom25::DVXAPIDIGetCCFVarCodeDate, 179},
        {&CSgCom25::DVXAPIDIGetCCFVarCodeVersion, 180},
        {&CSgCom25::DVXAPIDIGetCCFTrafoVersionString, 181},
        {&CSgCom25::DVXAPIDIGetCCFVersionString, 182},
    };
    std::uint32_t ccf = 0;
    // A CCF that is not found, or cannot be opened, still returns 1, with none of its lines
    // logged.
    if (!OpenCCFByName(session, log, name, &ccf)) return 1;
    for (const Item& item : kItems) {
        CString text;
        // A getter that fails only loses its line.
        if ((this->*item.read)(session, log, ccf, &text)) Log(session, log, kMethod, ResText(item.row, text));
    }
    // This runs after every getter, whatever they gave, so the opened CCF is always closed here.
    // The close's result is the method's result.
    return DVXAPIDICloseCCF(session, log, ccf);
}
