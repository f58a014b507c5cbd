#pragma once
// The framework's wide text type: a value type over std::wstring with the
// operations the system's code uses.
#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>

#include "afx/Types.h"

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : m_text(text ? text : L"") {}          // NOLINT: implicit like the framework's
    CString(const wchar_t* text, int length) : m_text(text ? std::wstring(text, static_cast<std::size_t>(length < 0 ? 0 : length)) : std::wstring()) {}
    CString(std::wstring text) : m_text(std::move(text)) {}              // NOLINT
    CString(std::wstring_view text) : m_text(text) {}                    // NOLINT
    CString(wchar_t ch, int repeat = 1) : m_text(static_cast<std::size_t>(repeat < 0 ? 0 : repeat), ch) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    operator const wchar_t*() const { return m_text.c_str(); }          // NOLINT: as the framework does
    const std::wstring& str() const { return m_text; }
    std::wstring& str() { return m_text; }

    wchar_t GetAt(int index) const;
    void SetAt(int index, wchar_t ch);
    wchar_t operator[](int index) const { return GetAt(index); }

    // Searches return -1 when nothing is found.
    int Find(const wchar_t* sub, int start = 0) const;
    int Find(wchar_t ch, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t* chars) const;

    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const wchar_t* chars) const;
    CString SpanExcluding(const wchar_t* chars) const;
    CString Tokenize(const wchar_t* delimiters, int& start) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(const wchar_t* chars);
    CString& TrimLeft(const wchar_t* chars);
    CString& TrimRight(const wchar_t* chars);
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    int Replace(wchar_t oldChar, wchar_t newChar);
    int Remove(wchar_t ch);
    int Insert(int index, const wchar_t* text);
    int Insert(int index, wchar_t ch);
    int Delete(int index, int count = 1);
    void Truncate(int length);

    int Compare(const wchar_t* other) const;
    int CompareNoCase(const wchar_t* other) const;

    // printf-style formatting with the framework's wide conventions:
    // %s and %c take wide arguments, %S and %C narrow ones.
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, std::va_list args);
    void AppendFormat(const wchar_t* format, ...);

    // Direct buffer access: GetBuffer hands out at least minLength characters;
    // ReleaseBuffer takes the text up to its first zero (or newLength characters).
    wchar_t* GetBuffer(int minLength = 0);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    CString& operator=(const wchar_t* text) { m_text = text ? text : L""; return *this; }
    CString& operator=(wchar_t ch) { m_text.assign(1, ch); return *this; }
    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(const wchar_t* text) { if (text) m_text += text; return *this; }
    CString& operator+=(wchar_t ch) { m_text += ch; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, wchar_t b) { CString r(a); r += b; return r; }
    friend CString operator+(wchar_t a, const CString& b) { CString r(a); r += b; return r; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_text == (b ? b : L""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.m_text <=> b.m_text; }

private:
    std::wstring m_text;
};

// Formats into a new text; the same conventions as CString::Format.
CString FormatText(const wchar_t* format, ...);
