/*
 * Lists the matches of a path pattern: the part after the last '/' is the name to match, and the
 * part before it a folder made absolute, normalized and resolved without regard to case. Each
 * folder entry that fits the name, as a wildcard or as a name compared without case, is kept with
 * its kind and size, along with "." and ".."; all are sorted by name without case. FindNextFile
 * moves through that list, and the getters read the match it stands on.
 */
#include "afx/FileFind.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "win32/FileName.h"
#include "win32/FileSystemCall.h"
#include "win32/HeldFolderPaths.h"
#include "win32/Stop.h"

struct CFileFind::Match {
    std::wstring name;
    bool directory = false;
    // Set only for a regular file whose size could be read; otherwise 0.
    unsigned long long length = 0;
};

namespace {

bool hasWildcard(std::wstring_view name) { return name.find_first_of(L"*?") != std::wstring_view::npos; }

}  // namespace

struct CFileFind::State {
    std::filesystem::path folder;   // absolute, as it lies on disk
    std::vector<Match> matches;
    std::ptrdiff_t current = -1;    // -1 until FindNextFile took the first match
};

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() = default;

BOOL CFileFind::FindFile(LPCWSTR pattern) {
    Close();
    // A null or empty pattern lists every entry of the current folder.
    const std::wstring text = pattern && *pattern ? pattern : L"*";
    const auto slash = text.rfind(L'/');
    const std::wstring name = slash == std::wstring::npos ? text : text.substr(slash + 1);
    // A pattern ending in '/' names nothing and finds nothing.
    if (name.empty()) return FALSE;
    std::filesystem::path folder = win32::NativePath(slash == std::wstring::npos ? std::wstring(L".")
                                                     : slash == 0               ? std::wstring(L"/")
                                                                                : text.substr(0, slash));
    std::error_code ec;
    folder = win32::AbsolutePath(folder, ec).lexically_normal();
    if (ec) return FALSE;
    folder = win32::ResolveNoCase(folder);
    // A trailing separator left by normalization ("a/b/") is dropped so the folder has a file
    // name, except at the root.
    if (folder.has_filename() == false && folder != folder.root_path()) folder = folder.parent_path();
    // A folder named from the current one is read through the folder the process holds as well.
    folder = win32::ThroughHeldFolder(folder);

    auto state = std::make_unique<State>();
    state->folder = folder;
    auto consider = [&](const std::wstring& entry, const std::filesystem::path& full) {
        const bool matches = hasWildcard(name) ? win32::MatchesWildcard(entry, name) : win32::SameNameNoCase(entry, name);
        if (!matches) return;
        std::error_code statError;
        const auto status = win32::FileSystemCall(statError, [&] { return std::filesystem::status(full); });
        Match match{entry, std::filesystem::is_directory(status), 0};
        if (std::filesystem::is_regular_file(status)) {
            const auto size = win32::FileSystemCall(statError, [&] { return std::filesystem::file_size(full); });
            if (!statError) match.length = size;
        }
        state->matches.push_back(std::move(match));
    };
    bool opened = false;
    const bool listed = win32::ForEachFolderEntry(folder, ec, [&](const std::filesystem::path& entry) {
        opened = true;
        consider(win32::WidePath(entry.filename()), entry);
    });
    // A folder that cannot be read has no entries; one that failed halfway keeps those read.
    // A folder the machine would not list (no descriptors, no permission) is no missing file:
    // the listing has raised the job's stop with its cause.
    if (!listed && !opened) return FALSE;
    // "." and ".." go through the same name test, so "*" finds them and a plain name does not.
    consider(L".", folder);
    consider(L"..", folder.parent_path());
    // The previous search was closed on entry, so a failed search leaves none open.
    if (state->matches.empty()) return FALSE;
    std::sort(state->matches.begin(), state->matches.end(),
              [](const Match& a, const Match& b) { return win32::NameLessNoCase(a.name, b.name); });
    m_state = std::move(state);
    return TRUE;
}

BOOL CFileFind::FindNextFile() {
    if (!m_state) return FALSE;
    const auto count = static_cast<std::ptrdiff_t>(m_state->matches.size());
    // With three matches the calls give TRUE, TRUE, FALSE and stay on the last; the match reached
    // by the call that gives FALSE is still current and must be read.
    if (m_state->current + 1 < count) ++m_state->current;
    return m_state->current + 1 < count ? TRUE : FALSE;
}

void CFileFind::Close() { m_state.reset(); }

const CFileFind::Match* CFileFind::Current() const {
    // Null before the first FindNextFile, so the getters then give empty results.
    if (!m_state || m_state->current < 0 || m_state->current >= static_cast<std::ptrdiff_t>(m_state->matches.size())) {
        return nullptr;
    }
    return &m_state->matches[static_cast<std::size_t>(m_state->current)];
}

CString CFileFind::GetRoot() const { return m_state ? CString(win32::WidePath(m_state->folder)) : CString(); }

CString CFileFind::GetFileName() const {
    const Match* match = Current();
    return match ? CString(match->name) : CString();
}

CString CFileFind::GetFilePath() const {
    const Match* match = Current();
    return match ? CString(win32::WidePath(m_state->folder / win32::NativePath(match->name))) : CString();
}

CString CFileFind::GetFileTitle() const {
    CString name = GetFileName();
    const int dot = name.ReverseFind(L'.');
    // A dot at position 0 is not an extension: ".profile" keeps its whole name, while "a.b.c"
    // gives "a.b".
    return dot > 0 ? name.Left(dot) : name;
}

BOOL CFileFind::IsDirectory() const {
    const Match* match = Current();
    return match && match->directory ? TRUE : FALSE;
}

BOOL CFileFind::IsDots() const {
    const Match* match = Current();
    return match && match->directory && (match->name == L"." || match->name == L"..") ? TRUE : FALSE;
}

unsigned long long CFileFind::GetLength() const {
    const Match* match = Current();
    return match ? match->length : 0;
}
