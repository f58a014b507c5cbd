#pragma once
// The thesaurus database file of this installation, read into memory.
//
// Form: one entry per line, the id in decimal digits, a tab, the text (UTF-8) up to
// the end of the line ("\r\n" or "\n"). Empty lines and lines starting with "#" are
// ignored. A line without a tab, with an id that is not a number in the range of int,
// or with an id given before is skipped; each such line is reported once, and the
// rest of the file still serves.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

namespace textlib {

class ThesaurusTable {
public:
    // Nothing when the file cannot be read.
    static std::optional<ThesaurusTable> Read(const std::filesystem::path& file, std::ostream& report);
    // `origin` names the source in the report lines.
    static ThesaurusTable Parse(std::string_view bytes, std::string_view origin, std::ostream& report);

    // The text of the id, or nullptr when the table has none.
    const std::wstring* Find(int id) const;
    std::size_t Size() const { return m_texts.size(); }
    template <class Visit>
    void ForEachText(Visit visit) const {
        for (const auto& [id, text] : m_texts) visit(text);
    }

private:
    std::unordered_map<int, std::wstring> m_texts;
};

}  // namespace textlib
