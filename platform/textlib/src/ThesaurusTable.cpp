/*
 * Parses the thesaurus into a map from id to wide text. Read loads the bytes and hands them to
 * Parse, which splits the lines, skips comments and reports faulty lines, and keeps the first text
 * of each id. Find then looks up ids.
 */
#include "ThesaurusTable.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "afx/OneLine.h"
#include "win32/CodePage.h"
#include "win32/HeldFolderPaths.h"

namespace textlib {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::optional<int> ParseId(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    for (char ch : digits) {
        // The digit check comes first because from_chars would accept a leading minus sign.
        if (ch < '0' || ch > '9') return std::nullopt;   // no sign, no blanks
    }
    int id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // A value beyond the int range, such as 3000000000, makes from_chars report
    // result_out_of_range and is refused.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

void ReportSkipped(std::ostream& report, std::string_view origin, int lineNumber, std::string_view reason) {
    // Each report reads "origin:line: thesaurus line skipped: reason".
    report << afx::OneLineUtf8(origin) << ':' << lineNumber << ": thesaurus line skipped: " << reason << '\n';
}

}  // namespace

std::optional<ThesaurusTable> ThesaurusTable::Read(const std::filesystem::path& file, std::ostream& report) {
    // Read where the job reads its files: a table the machine will not give is no missing one.
    const std::optional<std::string> bytes = win32::ReadJobFile(file);
    if (!bytes) return std::nullopt;
    return Parse(*bytes, file.string(), report);
}

ThesaurusTable ThesaurusTable::Parse(std::string_view bytes, std::string_view origin, std::ostream& report) {
    ThesaurusTable table;
    // A byte order mark is removed only at the very start of the bytes.
    if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());

    int lineNumber = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // The count includes empty and comment lines, so reports name the file's own line numbers.
        ++lineNumber;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            ReportSkipped(report, origin, lineNumber, "no tab between id and text");
            continue;
        }
        const std::optional<int> id = ParseId(line.substr(0, tab));
        if (!id) {
            ReportSkipped(report, origin, lineNumber, "the id is not a number");
            continue;
        }
        // Everything after the first tab is text, further tabs included. try_emplace keeps the
        // first text of an id and reports the later line instead.
        if (!table.m_texts.try_emplace(*id, win32::Utf8ToWide(line.substr(tab + 1))).second) {
            ReportSkipped(report, origin, lineNumber, "the id was given before");
        }
    }
    return table;
}

const std::wstring* ThesaurusTable::Find(int id) const {
    const auto it = m_texts.find(id);
    // The pointer points into the table's own map, so it is usable only while the table exists.
    return it == m_texts.end() ? nullptr : &it->second;
}

}  // namespace textlib
