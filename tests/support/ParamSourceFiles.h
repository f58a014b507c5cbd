/*
 * Builds a parameter source file with paramsource::BuildFile and writes it into a folder, and
 * reads any file back whole as raw bytes, so tests can compare exact contents.
 */
#pragma once
// Parameter source files for the tests, written by the generator of tools/.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ParamSourceWriter.h"

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::filesystem::path WriteParamSource(const std::filesystem::path& folder, const std::string& name,
                                              char startDigit, const std::vector<std::string>& plainLines,
                                              paramsource::LastLineEnd lastLineEnd = paramsource::LastLineEnd::CrLf) {
    const std::filesystem::path path = folder / name;
    // Binary mode keeps line ends as built; trunc replaces any file of that name.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << paramsource::BuildFile(name, startDigit, plainLines, lastLineEnd);
    return path;
}
