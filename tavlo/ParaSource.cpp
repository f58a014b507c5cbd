/*
 * Finds, checks, reads and later deletes the parameter source file of one vehicle, sharing its
 * state through the communication object. FindSourceFile resolves m_sSourcePath: a name pattern is
 * searched for the first file whose name starts with the 17-character FIN, and an exact path is
 * resolved without case. ReadSource reads that path, checks its header through VerifyChecksum,
 * then descrambles every line after the first and appends the FIN's lines, from column 22 on, to
 * m_SourceLines. Lines whose text a blank cuts short are also noted in m_CutSourceLines. The path
 * of a reading that took lines is kept in m_taken, and DeleteDownloadedSource removes only that
 * file, so FindSourceFile must run before ReadSource, and ReadSource before any deletion.
 */
#include "tavlo/ParaSource.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "afx/FileFind.h"
#include "common/CrLfLines.h"
#include "common/Descrambler.h"
#include "common/ScrambledHeader.h"
#include "tavlo/C25Com.h"
#include "tavlo/TavloRows.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/HeldFolderPaths.h"

namespace {

// A FIN has exactly this length: both matching functions refuse any other, so an empty FIN matches
// nothing.
constexpr int kVinLength = 17;
// The FIN fills columns 0 to 16 of a descrambled line; the parameter text starts at this column.
constexpr int kTextColumn = 22;

// Only the name may be a pattern: a workshop folder may hold "*" or "?".
bool HasWildcard(const CString& path) { return win32::IsNamePattern(path.str()); }

}  // namespace

// Only a whole FIN selects: a longer or shorter text would match another vehicle's lines.
bool CParaSource::BelongsToVin(const CString& text, const CString& vin) {
    // A text shorter than the FIN yields a shorter prefix and never matches.
    return vin.GetLength() == kVinLength && text.Left(vin.GetLength()) == vin;
}

bool CParaSource::NamedForVin(const CString& fileName, const CString& vin) {
    // Only the name's first 17 characters count, so a file named with the FIN and then any suffix
    // matches.
    return vin.GetLength() == kVinLength && fileName.GetLength() >= kVinLength &&
           win32::SameNameNoCase(fileName.Left(kVinLength).str(), vin.str());
}

bool CParaSource::FindSourceFile(CC25Com& com) {
    // A pattern is searched and replaced by the matching file's full path; an exact path is only
    // normalised.
    if (HasWildcard(com.m_sSourcePath)) {
        // Only a file of this vehicle is taken: another vehicle's file is never read or deleted.
        CFileFind finder;
        CString lastName;
        bool found = false;
        // FindNextFile reports whether another file follows, so the file it has just reached is
        // still examined when it returns false; the loop ends at the first match.
        for (BOOL more = finder.FindFile(com.m_sSourcePath); more && !found;) {
            more = finder.FindNextFile();
            if (finder.IsDirectory()) continue;
            // Only used to name a file in the log when no match is found.
            lastName = finder.GetFileName();
            if (NamedForVin(lastName, com.m_sVin)) {
                com.m_sSourceFileName = lastName;
                com.m_sSourcePath = finder.GetFilePath();
                found = true;
            }
        }
        // Logged only when the pattern found files but none for this FIN; with no file at all,
        // only the not-found line below is written.
        if (!found && !lastName.IsEmpty()) com.WriteLog(TavloRowText(930, {lastName, com.m_sVin}), 1);
    } else {
        // Both the path and the name are rewritten to the form the case-insensitive lookup
        // resolved.
        const std::filesystem::path path = win32::ResolveNoCase(win32::NativePath(com.m_sSourcePath.str()));
        com.m_sSourcePath = CString(win32::WidePath(path));
        com.m_sSourceFileName = CString(win32::WidePath(path.filename()));
    }
    // A pattern that matched nothing is still a pattern and fails here, as do a directory or a
    // missing path.
    if (!HasWildcard(com.m_sSourcePath) &&
        std::filesystem::is_regular_file(win32::NativePath(com.m_sSourcePath.str()))) {
        com.WriteLog(com.LabelOf(54900) + com.m_sSourcePath, 1);
        return true;
    }
    com.WriteLog(com.Thesaurus(54901) + L" " + com.m_sSourcePath, 1);
    return false;
}

int CParaSource::ReadSource(CC25Com& com) {
    // Cleared first: a reading that fails leaves nothing for DeleteDownloadedSource to remove.
    m_taken.clear();
    const std::filesystem::path path = win32::NativePath(com.m_sSourcePath.str());
    // Read from the descriptor that was checked: the path may name another file a moment later.
    std::optional<std::string> read;
    // A path that is still a pattern is never read, so it ends in the read failure below.
    if (!HasWildcard(com.m_sSourcePath)) read = win32::ReadJobFile(path);
    if (!read) {
        com.WriteLog(com.Thesaurus(54902) + L" " + com.m_sSourceFileName, 1);
        return 0;
    }
    const std::string bytes = std::move(*read);
    // Upper-cased before the header check, which compares the header's name against this name.
    com.m_sSourceFileName.MakeUpper();

    if (!VerifyChecksum(com, bytes, com.m_sSourceFileName)) {
        com.WriteLog(com.Thesaurus(54884) + L" " + com.Thesaurus(54916), 1);
        return 0;
    }
    com.WriteLog(com.Thesaurus(54930) + L" " + com.Thesaurus(5658), 3);

    const std::vector<std::string_view> lines = paramfile::SplitCrLfLines(bytes);
    // The file's first byte is handed to Descramble for every line.
    const char startDigit = bytes.front();
    int taken = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const CString line(win32::AnsiToWide(paramfile::Descramble(lines[i], startDigit)));
        if (!BelongsToVin(line, com.m_sVin)) continue;
        // A line without parameter text is kept as well: it ends the block before it.
        const CString text = line.SpanExcluding(L" ").Mid(kTextColumn);
        // What the cut at the first blank leaves behind, from the text's column on: where it
        // holds more than blanks, the parser decides whether the line may stand so.
        const int blank = line.Find(L' ');
        // Only a blank that leaves non-blank text behind it counts. If the blank falls before
        // column 22, the check looks from column 22 on. Example: a blank at column 30 with "AB"
        // after it keeps only columns 22 to 29 as the text and notes the line.
        if (blank >= 0 && !CString(line.Mid(std::max(blank, kTextColumn))).Trim().IsEmpty()) {
            CString shown = line.Mid(kVinLength);
            shown.TrimRight();
            // Keyed by the index the line is about to receive in m_SourceLines. The file line is
            // one-based, the shown text starts after the FIN, and the last field holds what the
            // text reads as. When the blank fell before column 22, that field is the word at
            // column 22 instead of the empty text.
            com.m_CutSourceLines[com.m_SourceLines.GetSize()] = CutSourceLine{
                static_cast<int>(i) + 1, shown, blank < kTextColumn ? line.Mid(kTextColumn).SpanExcluding(L" ") : text};
        }
        // Every line of the FIN is added, with an empty text as well.
        com.m_SourceLines.Add(text);
        ++taken;
        com.WriteLog(com.LabelOf(54941) + text, 4);
    }
    // Only a reading that took lines leaves a file to delete.
    m_taken = taken > 0 ? path : std::filesystem::path();
    com.WriteLog(com.Thesaurus(54934), 3);
    com.WriteLog(L" ", 3);
    // A file with no line of this FIN is refused with a status message as well as the log.
    if (taken == 0) {
        com.SendStatus(com.Thesaurus(54884) + L"\r\n" + com.Thesaurus(54916));
        return 0;
    }
    return com.m_SourceLines.GetSize();
}

// The header faults are checked in a fixed order: no header, then wrong name, then wrong checksum.
// The facts are logged as each check passes, so the log shows how far the header got.
bool CParaSource::VerifyChecksum(CC25Com& com, const std::string& bytes, const CString& fileName) {
    paramfile::HeaderFacts facts;
    const paramfile::HeaderCheck check = paramfile::CheckHeader(bytes, win32::WideToAnsi(fileName.str()), facts);
    if (check == paramfile::HeaderCheck::NoHeader) {
        com.WriteLog(com.Thesaurus(54891) + L" " + com.Thesaurus(54916), 1);
        return false;
    }
    com.WriteLog(com.LabelOf(54925) + CString(win32::AnsiToWide(facts.firstSix)), 3);
    com.WriteLog(com.LabelOf(54921) + FormatText(L"%u", facts.storedChecksum), 3);
    com.WriteLog(com.LabelOf(54924) + CString(win32::AnsiToWide(facts.name)), 3);
    if (check == paramfile::HeaderCheck::WrongName) {
        com.WriteLog(com.Thesaurus(54905) + L" " + com.Thesaurus(54916), 1);
        return false;
    }
    com.WriteLog(com.LabelOf(54922) + FormatText(L"%u", static_cast<unsigned>(facts.computedChecksum)), 3);
    if (check == paramfile::HeaderCheck::WrongChecksum) {
        com.WriteLog(com.Thesaurus(54904) + L" " + com.Thesaurus(54916), 1);
        return false;
    }
    return true;
}

void CParaSource::DeleteDownloadedSource() {
    // With no taken file, nothing is deleted.
    if (m_taken.empty()) return;
    std::error_code ignored;
    // A failed removal is ignored rather than thrown; the path is cleared anyway, so a second call
    // removes nothing.
    std::filesystem::remove(m_taken, ignored);
    m_taken.clear();
}
