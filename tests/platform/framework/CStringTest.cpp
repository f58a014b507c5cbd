/*
 * Checks the framework's CString and CStringArray against the conventions the program uses: in
 * Format %s takes a wide string and %S a narrow one, substrings clamp out-of-range arguments,
 * Tokenize skips empty fields and the buffer calls take the text up to the zero.
 */
#include <gtest/gtest.h>

#include "afx/Collections.h"
#include "afx/CString.h"

TEST(CString, FormatUsesWideConventionsOfTheFramework) {
    const wchar_t* wide = L"Grüße";
    const char* narrow = "ansi";
    CString s;
    // %05.1f pads 3.14159 to five characters as "003.1", %I64d prints 2^40 in full and %-4s pads
    // "ab" on the right.
    s.Format(L"%s|%S|%c|%d|%05.1f|%I64d|%%|%-4s|", wide, narrow, L'ß', -42, 3.14159, static_cast<long long>(1) << 40, L"ab");
    EXPECT_EQ(s, CString(L"Grüße|ansi|ß|-42|003.1|1099511627776|%|ab  |"));
}

TEST(CString, FormatGrowsBeyondTheFirstBuffer) {
    std::wstring longText(100000, L'x');
    CString s;
    s.Format(L"<%s>", longText.c_str());
    // 100000 characters plus '<' and '>' make 100002, so Format is not capped by a first buffer.
    EXPECT_EQ(s.GetLength(), 100002);
}

TEST(CString, SubstringsClampOutOfRangeArguments) {
    CString s(L"abcdef");
    EXPECT_EQ(s.Left(3), CString(L"abc"));
    EXPECT_EQ(s.Left(99), s);
    EXPECT_EQ(s.Left(-1), CString());
    EXPECT_EQ(s.Mid(4), CString(L"ef"));
    EXPECT_EQ(s.Mid(9), CString());
    EXPECT_EQ(s.Mid(2, 99), CString(L"cdef"));
    EXPECT_EQ(s.Right(2), CString(L"ef"));
    EXPECT_EQ(s.Right(99), s);
}

TEST(CString, SearchAndEdit) {
    CString s(L"a=b=c");
    EXPECT_EQ(s.Find(L'='), 1);
    EXPECT_EQ(s.Find(L'=', 2), 3);
    EXPECT_EQ(s.Find(L"x"), -1);
    EXPECT_EQ(s.ReverseFind(L'='), 3);
    // Replace and Remove return counts: two "=" replaced, then four removed. Insert(1, "XY") on
    // "abc" gives "aXYbc", and Delete(0, 1) drops the 'a'.
    EXPECT_EQ(s.Replace(L"=", L"=="), 2);
    EXPECT_EQ(s, CString(L"a==b==c"));
    EXPECT_EQ(s.Remove(L'='), 4);
    EXPECT_EQ(s, CString(L"abc"));
    s.Insert(1, L"XY");
    s.Delete(0, 1);
    EXPECT_EQ(s, CString(L"XYbc"));
    EXPECT_EQ(CString(L"Äbc").CompareNoCase(L"äBC"), 0);
    CString t(L"  \tpad \r\n");
    EXPECT_EQ(t.Trim(), CString(L"pad"));
}

TEST(CString, TokenizeSkipsEmptyFields) {
    CString s(L"#A,1##B,2#");
    int pos = 0;
    std::vector<std::wstring> tokens;
    // Tokenize sets pos below zero once no token remains; the "##" in the middle yields no empty
    // token.
    for (CString tok = s.Tokenize(L"#", pos); pos >= 0; tok = s.Tokenize(L"#", pos)) tokens.push_back(tok.str());
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"A,1", L"B,2"}));
}

TEST(CString, BufferAccessTakesTextUpToTheZero) {
    CString s;
    wchar_t* buf = s.GetBuffer(16);
    wcscpy(buf, L"abc");
    s.ReleaseBuffer();
    EXPECT_EQ(s, CString(L"abc"));
    EXPECT_EQ(s.GetLength(), 3);
}

TEST(Collections, ArraysGrowAndRemove) {
    CStringArray a;
    a.Add(L"x");
    // Growing to index 3 from size 1 fills indexes 1 and 2 with empty strings; RemoveAt(0, 2) then
    // leaves an empty string and "y".
    a.SetAtGrow(3, L"y");
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_TRUE(a[1].IsEmpty());
    a.RemoveAt(0, 2);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a[1], CString(L"y"));
    EXPECT_THROW(a.GetAt(5), std::out_of_range);
}

TEST(CString, FormatOfANarrowNonAsciiArgumentGivesUpAtOnce) {
    CString s(L"old");
    // The bytes above 0x7F make Format fail, and the old text is gone, not kept.
    s.Format(L"%S", "Gr\xFC\xDF" "e");
    EXPECT_TRUE(s.IsEmpty());
}
