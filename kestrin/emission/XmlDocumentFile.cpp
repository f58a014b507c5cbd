/*
 * Writes the UTF-16LE XML file through a CStdioFile opened in binary mode. Each write checks
 * IsOpen, writes, flushes, and turns a CFileException into false; ReadBack leaves the reading to
 * the file object's ReadHeld.
 */
#include "kestrin/emission/XmlDocumentFile.h"

#include <string>

bool XmlDocumentFile::Create(const CString& path) {
    return m_file.Open(path, CStdioFile::modeCreate | CStdioFile::modeReadWrite | CStdioFile::typeBinary) != FALSE;
}

bool XmlDocumentFile::WriteByteOrderMark() {
    static constexpr unsigned char kMark[] = {0xFF, 0xFE};
    // Writes after a failed Create or after Close give false.
    if (!m_file.IsOpen()) return false;
    try {
        m_file.Write(kMark, sizeof kMark);
        m_file.Flush();
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

bool XmlDocumentFile::WriteLine(std::wstring_view text) {
    if (!m_file.IsOpen()) return false;
    std::wstring line(text);
    line += L'\n';
    try {
        m_file.WriteString(line.c_str());
        m_file.Flush();
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

void XmlDocumentFile::Close() { m_file.Close(); }

bool XmlDocumentFile::ReadBack(std::string* bytes) const { return m_file.ReadHeld(bytes); }
