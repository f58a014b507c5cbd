#include "kestrin/emission/XmlDocumentFile.h"

#include <string>

#include "win32/CodePage.h"
#include "win32/FileName.h"

bool XmlDocumentFile::Create(const CString& path) {
    Close();
    m_file = std::fopen(win32::NativePath(path.GetString()).c_str(), "w+be");
    return m_file != nullptr;
}

bool XmlDocumentFile::WriteByteOrderMark() {
    static constexpr unsigned char kMark[] = {0xFF, 0xFE};
    return Put(kMark, sizeof kMark);
}

bool XmlDocumentFile::WriteLine(std::wstring_view text) {
    std::wstring line(text);
    line += L'\n';
    const std::string bytes = win32::WideToUtf16le(line);
    return Put(bytes.data(), bytes.size());
}

void XmlDocumentFile::Close() {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
}

bool XmlDocumentFile::Put(const void* data, std::size_t count) {
    if (m_file == nullptr) return false;
    return std::fwrite(data, 1, count, m_file) == count && std::fflush(m_file) == 0;
}

std::wstring EscapedXmlText(std::wstring_view value) {
    std::wstring text;
    text.reserve(value.size());
    for (wchar_t ch : value) {
        switch (ch) {
        case L'&': text += L"&amp;"; break;
        case L'<': text += L"&lt;"; break;
        case L'>': text += L"&gt;"; break;
        default: text += ch; break;
        }
    }
    return text;
}
