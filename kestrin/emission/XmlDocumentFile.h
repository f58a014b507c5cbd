#pragma once
// The ECU data XML file as its writers see it: UTF-16LE, each line ending in a line feed
// and flushed at once. The file goes through the framework's text file, so a write that the
// disk refuses is seen as the platform reports it.
#include <string>
#include <string_view>

#include "afx/CString.h"
#include "afx/StdioFile.h"

class XmlDocumentFile {
public:
    XmlDocumentFile() = default;
    ~XmlDocumentFile() { Close(); }
    XmlDocumentFile(const XmlDocumentFile&) = delete;
    XmlDocumentFile& operator=(const XmlDocumentFile&) = delete;

    // Creates the file (replacing one of the same name) for reading and writing. False when
    // it cannot be created.
    bool Create(const CString& path);
    // The byte-order mark FF FE. False when it could not be written.
    bool WriteByteOrderMark();
    // The text and "\n". False when it could not be written and flushed.
    bool WriteLine(std::wstring_view text);
    void Close();
    // What the file holds, read from the file this object wrote (also after Close), whatever
    // stands at its path now. False when it cannot be read.
    bool ReadBack(std::string* bytes) const;

private:
    CStdioFile m_file;
};
