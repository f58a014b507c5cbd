#pragma once
// A program folder with its ini and thesaurus in a temporary folder.
#include <string>

#include "TempDir.h"
#include "win32/FileName.h"

class TextlibFolder {
public:
    // Writes the program ini with the given content (Windows line ends are the ini's own).
    std::wstring WriteIni(const std::string& content, const char* name = "Kestrin.ini") {
        return win32::WidePath(m_dir.write(name, content));
    }
    std::wstring WriteThesaurus(const std::string& content, const char* name = "Kestrin.thes") {
        return win32::WidePath(m_dir.write(name, content));
    }
    std::wstring Folder() const { return win32::WidePath(m_dir.path()); }

private:
    TempDir m_dir;
};
