#pragma once
// The thesaurus files read in this process. The thesaurus library and the text
// library share them, so that a file is read, and its faults reported, once.
#include <filesystem>
#include <memory>

#include "ThesaurusTable.h"

namespace textlib {

// The table of the file, read now or earlier (read again when the file has changed
// since); null when the file cannot be read. Faulty lines are reported on stderr.
std::shared_ptr<const ThesaurusTable> OpenThesaurus(const std::filesystem::path& file);

}  // namespace textlib
