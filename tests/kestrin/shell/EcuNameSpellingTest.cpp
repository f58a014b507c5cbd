// The ECU's name as the job's rules know it: every known name written in other letters becomes
// that name once, before the job's steps compare it; any other name stays as the caller wrote it.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/StartChecks.h"

namespace {

// The name in small letters, and with every other letter small.
std::vector<std::wstring> OtherLetters(std::wstring_view name) {
    std::wstring lower(name);
    std::wstring mixed(name);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        lower[i] = static_cast<wchar_t>(std::towlower(lower[i]));
        if (i % 2 == 1) mixed[i] = lower[i];
    }
    return {lower, mixed};
}

TEST(EcuNameSpelling, EveryKnownNameInOtherLettersBecomesTheKnownName) {
    CKestrinApp& app = theApp;
    for (const std::wstring_view known : kKnownEcuNames) {
        for (const std::wstring& given : OtherLetters(known)) {
            SCOPED_TRACE(std::string(given.begin(), given.end()));
            app.m_sEcuName = given.c_str();
            TakeEcuNameAsKnown(app);
            EXPECT_EQ(app.m_sEcuName, CString(known));
        }
        app.m_sEcuName = CString(known);
        TakeEcuNameAsKnown(app);
        EXPECT_EQ(app.m_sEcuName, CString(known));
    }
}

TEST(EcuNameSpelling, OtherNamesStayAsGiven) {
    CKestrinApp& app = theApp;
    // Not a known name: longer, shorter, a letter more, a prefix-rule name.
    // Letters that only fold onto a known name's letters outside the code page (the Kelvin sign,
    // the long s, the dotless and the dotted i, a full-width letter) are other names: the
    // runtime does not fold them either.
    for (const wchar_t* given : {L"mcm21tx", L"mcm21", L"hrvdm02", L"Hrvdm", L"insx01t", L"", L"MCM21T ", L"SKRABS\u00DF",
                                 L"s\u212Arabs", L"\u017Fkrabs", L"ap\u0131102b", L"AP\u0130102B", L"ATC01\uFF22",
                                 L" ATC01B", L"ATC01B\t", L"hrvk\u1E9Es21"}) {
        app.m_sEcuName = given;
        TakeEcuNameAsKnown(app);
        EXPECT_EQ(app.m_sEcuName, CString(given));
    }
}

}  // namespace
