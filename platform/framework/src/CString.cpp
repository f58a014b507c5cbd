/*
 * Implements CString's searching, cutting, trimming, case and formatting on its wide string
 * m_text. Integer indexes are clamped into the text rather than rejected, except in GetAt and
 * SetAt, which throw. Searches give -1 where nothing is found. Formatting translates the
 * framework's %s and %S conventions into the C library's before calling vswprintf.
 */
#include "afx/CString.h"

#include "win32/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <stdexcept>
#include <vector>

namespace {

// Negative indexes become 0 and ones past the end become the size, so on "abc" Left(-3) gives ""
// and Left(99) gives "abc".
std::size_t clampIndex(int index, std::size_t size) {
    if (index < 0) return 0;
    return std::min(static_cast<std::size_t>(index), size);
}

bool isWhite(wchar_t ch) { return std::iswspace(static_cast<wint_t>(ch)) != 0; }

// Rewrites a format of the framework's wide conventions into the C library's:
// %s/%c are wide there (%ls/%lc here), %S/%C narrow, %I64 a 64-bit length.
std::wstring toLibcFormat(const wchar_t* format) {
    // Every character is copied as it comes; a conversion's flags, width and precision pass
    // through, and only its length and type letters are rewritten.
    std::wstring out;
    for (const wchar_t* p = format; *p; ++p) {
        out += *p;
        if (*p != L'%') continue;
        // Steps past the '%' already copied; "%%" gets its second '%' here, so it never starts a
        // conversion.
        ++p;
        if (*p == L'%') { out += L'%'; continue; }
        while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out += *p++;
        bool narrow = false;
        bool wide = false;
        // h and l before s or c are read into narrow or wide and dropped; the type letter below
        // writes the C library's spelling.
        if (*p == L'h' && (p[1] == L's' || p[1] == L'c')) { narrow = true; ++p; }
        else if (*p == L'l' && (p[1] == L's' || p[1] == L'c')) { wide = true; ++p; }
        else if (*p == L'I' && p[1] == L'6' && p[2] == L'4') { out += L"ll"; p += 3; }
        else if (*p == L'I' && p[1] == L'3' && p[2] == L'2') { p += 3; }
        else { while (*p && std::wcschr(L"hlLqjzt", *p)) out += *p++; }
        // A format that ends inside a conversion stops here, so the loop's ++p never steps past
        // the terminator.
        if (!*p) break;
        // Traced: "%s" becomes "%ls", "%hs" becomes "%s", "%S" becomes "%s", "%lc" stays "%lc",
        // "%I64d" becomes "%lld" and "%I32d" becomes "%d".
        switch (*p) {
        case L's': case L'c': out += narrow ? L"" : L"l"; out += *p; break;
        case L'S': out += wide ? L"ls" : L"s"; break;
        case L'C': out += wide ? L"lc" : L"c"; break;
        default: out += *p; break;
        }
    }
    return out;
}

}  // namespace

wchar_t CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) throw std::out_of_range("CString::GetAt");
    return m_text[static_cast<std::size_t>(index)];
}

void CString::SetAt(int index, wchar_t ch) {
    if (index < 0 || index >= GetLength()) throw std::out_of_range("CString::SetAt");
    m_text[static_cast<std::size_t>(index)] = ch;
}

int CString::Find(const wchar_t* sub, int start) const {
    // A start equal to the length is accepted; from there only an empty sub can match.
    if (!sub || start < 0 || start > GetLength()) return -1;
    auto pos = m_text.find(sub, static_cast<std::size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(wchar_t ch, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    auto pos = m_text.find(ch, static_cast<std::size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(wchar_t ch) const {
    auto pos = m_text.rfind(ch);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const wchar_t* chars) const {
    if (!chars) return -1;
    auto pos = m_text.find_first_of(chars);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int count) const { return CString(m_text.substr(0, clampIndex(count, m_text.size()))); }

CString CString::Mid(int first) const { return CString(m_text.substr(clampIndex(first, m_text.size()))); }

CString CString::Mid(int first, int count) const {
    std::size_t from = clampIndex(first, m_text.size());
    // The count is clamped to what remains after first, so on "abcde" Mid(2, 10) gives "cde".
    return CString(m_text.substr(from, clampIndex(count, m_text.size() - from)));
}

CString CString::Right(int count) const {
    std::size_t n = clampIndex(count, m_text.size());
    // On "abcde" Right(2) starts at 5 - 2 and gives "de"; Right(9) gives the whole text.
    return CString(m_text.substr(m_text.size() - n));
}

CString CString::SpanIncluding(const wchar_t* chars) const {
    // A null set counts as empty, so SpanIncluding then gives "" and SpanExcluding gives the whole
    // text.
    auto pos = m_text.find_first_not_of(chars ? chars : L"");
    return CString(m_text.substr(0, pos));
}

CString CString::SpanExcluding(const wchar_t* chars) const {
    auto pos = m_text.find_first_of(chars ? chars : L"");
    return CString(m_text.substr(0, pos));
}

// start is left one past the delimiter that ended the token, or -1 once no token remains. On
// "a,,b" with "," and start 0: "a" with start 2, then "b" with start 5, then "" with -1.
CString CString::Tokenize(const wchar_t* delimiters, int& start) const {
    if (start < 0 || start >= GetLength()) { start = -1; return CString(); }
    std::wstring_view delims(delimiters ? delimiters : L"");
    auto from = m_text.find_first_not_of(delims, static_cast<std::size_t>(start));
    if (from == std::wstring::npos) { start = -1; return CString(); }
    auto to = m_text.find_first_of(delims, from);
    if (to == std::wstring::npos) to = m_text.size();
    start = static_cast<int>(to) + 1;
    return CString(m_text.substr(from, to - from));
}

CString& CString::MakeUpper() {
    for (auto& ch : m_text) ch = win32::UpperChar(ch);
    return *this;
}

CString& CString::MakeLower() {
    for (auto& ch : m_text) ch = win32::LowerChar(ch);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft() {
    auto it = std::find_if_not(m_text.begin(), m_text.end(), isWhite);
    m_text.erase(m_text.begin(), it);
    return *this;
}

CString& CString::TrimRight() {
    while (!m_text.empty() && isWhite(m_text.back())) m_text.pop_back();
    return *this;
}

CString& CString::Trim(const wchar_t* chars) { return TrimRight(chars).TrimLeft(chars); }

CString& CString::TrimLeft(const wchar_t* chars) {
    // When every character is trimmed, find_first_not_of gives npos and the min turns it into the
    // size, erasing all.
    m_text.erase(0, std::min(m_text.find_first_not_of(chars ? chars : L""), m_text.size()));
    return *this;
}

CString& CString::TrimRight(const wchar_t* chars) {
    auto pos = m_text.find_last_not_of(chars ? chars : L"");
    // npos means every character is in the set, so the whole text is erased.
    m_text.erase(pos == std::wstring::npos ? 0 : pos + 1);
    return *this;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    if (!oldText || !*oldText) return 0;
    std::wstring_view from(oldText);
    std::wstring_view to(newText ? newText : L"");
    int count = 0;
    // The search resumes after the inserted text, so a replacement that holds the old text is not
    // replaced again: Replace("a", "aa") on "aa" gives "aaaa" and 2.
    for (std::size_t pos = m_text.find(from); pos != std::wstring::npos; pos = m_text.find(from, pos + to.size())) {
        m_text.replace(pos, from.size(), to);
        ++count;
    }
    return count;
}

int CString::Replace(wchar_t oldChar, wchar_t newChar) {
    int count = 0;
    for (auto& ch : m_text) {
        if (ch == oldChar) { ch = newChar; ++count; }
    }
    return count;
}

int CString::Remove(wchar_t ch) {
    auto before = m_text.size();
    std::erase(m_text, ch);
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, const wchar_t* text) {
    m_text.insert(clampIndex(index, m_text.size()), text ? text : L"");
    return GetLength();
}

int CString::Insert(int index, wchar_t ch) {
    m_text.insert(clampIndex(index, m_text.size()), 1, ch);
    return GetLength();
}

int CString::Delete(int index, int count) {
    std::size_t from = clampIndex(index, m_text.size());
    m_text.erase(from, clampIndex(count, m_text.size() - from));
    return GetLength();
}

// Only shortens: a length past the end keeps the text and a negative one empties it.
void CString::Truncate(int length) { m_text.resize(std::min(clampIndex(length, m_text.size()), m_text.size())); }

int CString::Compare(const wchar_t* other) const {
    // wcscmp reads m_text only up to its first NUL; its result is reduced to -1, 0 or 1.
    int r = std::wcscmp(m_text.c_str(), other ? other : L"");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const wchar_t* other) const {
    CString a(*this);
    CString b(other);
    // Both sides are lowered on copies by win32::LowerChar, so neither string changes.
    return a.MakeLower().Compare(b.MakeLower());
}

void CString::FormatV(const wchar_t* format, std::va_list args) {
    const std::wstring libcFormat = toLibcFormat(format ? format : L"");
    // The buffer grows fourfold from 256 units; the last try is at 2^24 units, after which the
    // text is left empty.
    std::vector<wchar_t> buffer(256);
    // vswprintf cannot say how much room it needs: grow until it fits, within a bound.
    while (buffer.size() <= (std::size_t{1} << 24)) {
        std::va_list copy;
        // Each try needs its own copy of the arguments, since vswprintf consumes the list it is
        // given.
        va_copy(copy, args);
        // errno is cleared so a failure for want of room is told apart from an encoding or format
        // error.
        errno = 0;
        int n = std::vswprintf(buffer.data(), buffer.size(), libcFormat.c_str(), copy);
        va_end(copy);
        if (n >= 0) {
            m_text.assign(buffer.data(), static_cast<std::size_t>(n));
            return;
        }
        // A narrow argument that is not plain ASCII, or a broken format, fails at any size.
        if (errno == EILSEQ || errno == EINVAL) break;
        buffer.resize(buffer.size() * 4);
    }
    m_text.clear();
}

void CString::Format(const wchar_t* format, ...) {
    std::va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const wchar_t* format, ...) {
    // Formatting into a temporary means a failed format appends nothing.
    CString more;
    std::va_list args;
    va_start(args, format);
    more.FormatV(format, args);
    va_end(args);
    m_text += more.m_text;
}

wchar_t* CString::GetBuffer(int minLength) {
    // Only grows; the text keeps the length it has until ReleaseBuffer cuts it.
    if (minLength > GetLength()) m_text.resize(static_cast<std::size_t>(minLength));
    return m_text.data();
}

wchar_t* CString::GetBufferSetLength(int length) {
    m_text.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        // A negative length cuts the text at the first NUL the caller wrote.
        m_text.resize(std::wcslen(m_text.c_str()));
    } else {
        // A given length can only shorten the text.
        m_text.resize(std::min(static_cast<std::size_t>(newLength), m_text.size()));
    }
}

CString FormatText(const wchar_t* format, ...) {
    CString out;
    std::va_list args;
    va_start(args, format);
    out.FormatV(format, args);
    va_end(args);
    return out;
}
