#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "ScopedOperator.h"
#include "TempDir.h"
#include "afx/MessageBox.h"
#include "afx/Operator.h"
#include "afx/WinApp.h"

namespace {

class OperatorScript : public ::testing::Test {
protected:
    void Use(const char* value) { m_operator.Use(value); }
    // Nobody at a terminal, whoever runs the tests.
    static void NoTerminal() { ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr); }

    TempDir dir;

private:
    ScopedOperator m_operator;
};

struct BoxCase {
    const char* script;
    UINT type;
    int expected;
};

TEST_F(OperatorScript, ScriptedAnswersPressTheButtonTheyName) {
    NoTerminal();
    const BoxCase cases[] = {
        {"ok", MB_OK, IDOK},
        {"ok", MB_OKCANCEL | MB_DEFBUTTON2, IDOK},
        {"OK", MB_YESNO, IDYES},
        {"ok", MB_YESNOCANCEL, IDYES},
        {"ok", MB_RETRYCANCEL | MB_ICONERROR, IDRETRY},
        {"ok", MB_ABORTRETRYIGNORE, IDABORT},
        {"cancel", MB_OKCANCEL, IDCANCEL},
        {"cancel", MB_YESNO, IDNO},
        {"cancel", MB_YESNOCANCEL, IDCANCEL},
        {"cancel", MB_RETRYCANCEL, IDCANCEL},
        {"cancel", MB_OK | MB_ICONERROR, IDOK},                      // the only button
        {"cancel", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},    // nothing to cancel: the default
        {"key=1A2B", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},         // not an answer for a box: the default
        {"key=1A2B", MB_YESNO, IDYES},
    };
    for (const auto& c : cases) {
        Use(c.script);
        EXPECT_EQ(MessageBox(0, L"Text\r\nsecond line", L"Caption", c.type), c.expected) << c.script << " " << c.type;
    }
}

TEST_F(OperatorScript, TheBoxIsPrintedLineByLineWithoutTheControlCharactersOfItsTexts) {
    Use("ok");
    ::testing::internal::CaptureStderr();
    MessageBox(0, L"Datei \x1b[2Jx.flw\n\rzweite\tZeile\r\ndritte", L"Titel\x1b]0;", MB_OKCANCEL | MB_ICONERROR);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
    EXPECT_NE(printed.find("+--- Titel?]0; [Error] ---\n| Datei ?[2Jx.flw\n| zweite Zeile\n| dritte\n+ [*OK*] [ Cancel ]\n"),
              std::string::npos)
        << printed;
}

TEST_F(OperatorScript, NobodyAnsweringTakesTheDefaultButton) {
    NoTerminal();
    Use(nullptr);
    const BoxCase cases[] = {
        {nullptr, MB_OKCANCEL, IDOK},
        {nullptr, MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {nullptr, MB_YESNO | MB_DEFBUTTON2, IDNO},
        {nullptr, MB_OK | MB_DEFBUTTON2, IDOK},
        {nullptr, MB_YESNOCANCEL, IDYES},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageBox(0, L"t", L"c", c.type), c.expected) << c.type;
    EXPECT_EQ(AskOperator(L"Confirm?", OperatorQuestion::Confirm), std::nullopt);
    EXPECT_EQ(AskOperator(L"Key?", OperatorQuestion::Key), std::nullopt);

    Use((dir / "no-such-answers.txt").c_str());   // a script that cannot be read answers nothing
    EXPECT_EQ(AskOperator(L"Confirm?", OperatorQuestion::Confirm), std::nullopt);
}

TEST_F(OperatorScript, AnAnswerFileIsTakenInOrderAndThenNobodyAnswers) {
    NoTerminal();
    Use(dir.write("answers.txt", "cancel\n\n  Yes \r\nKEY=9f9F\nOK\n").c_str());
    EXPECT_EQ(AfxMessageBox(L"first", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(0, L"second", L"c", MB_YESNO | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(AskOperator(L"Key?", OperatorQuestion::Key), std::optional<std::wstring>(L"key=9f9F"));
    EXPECT_EQ(AskOperator(L"Confirm?", OperatorQuestion::Confirm), std::optional<std::wstring>(L"ok"));
    EXPECT_EQ(MessageBox(0, L"after the end", L"c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(AskOperator(L"Confirm?", OperatorQuestion::Confirm), std::nullopt);

    ResetOperatorForTesting();   // read again from its start
    EXPECT_EQ(AskOperator(L"Confirm?", OperatorQuestion::Confirm), std::optional<std::wstring>(L"cancel"));
}

// The file as an editor may save it: the byte-order mark is no answer, so the first answer
// answers the first question whichever form the file has.
TEST_F(OperatorScript, AnAnswerFileIsReadTheSameWithOrWithoutAByteOrderMark) {
    NoTerminal();
    const std::string lines = "ok\r\nkey=AB12\nno\n";
    std::string utf16 = "\xFF\xFE";
    std::string utf16be = "\xFE\xFF";
    for (char c : lines) {
        utf16 += std::string{c, '\0'};
        utf16be += std::string{'\0', c};
    }
    const std::pair<const char*, std::string> files[] = {{"plain", lines},
                                                         {"utf8-mark", "\xEF\xBB\xBF" + lines},
                                                         {"utf16le-mark", utf16},
                                                         {"utf16be-mark", utf16be}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        Use(dir.write(std::string(name) + ".txt", bytes).c_str());
        EXPECT_EQ(AskOperator(L"Confirm?", OperatorQuestion::Confirm), std::optional<std::wstring>(L"ok"));
        EXPECT_EQ(AskOperator(L"Key?", OperatorQuestion::Key), std::optional<std::wstring>(L"key=AB12"));
        EXPECT_EQ(MessageBox(0, L"third", L"c", MB_YESNO), IDNO);
    }
}

struct UnknownAnswerCase {
    const char* answers;     // the script
    UINT type;
    int expected;
    const char* named;       // how the refusal names the answers the box takes
};

// An answer that names no button of the box is refused, naming those it takes, and the
// script's next answer is taken; never the preselected button in its place.
TEST_F(OperatorScript, AnAnswerTheQuestionDoesNotTakeIsPassedOverNamingThoseItTakes) {
    NoTerminal();
    const UnknownAnswerCase cases[] = {
        {"abbrechen\ncancel\n", MB_OKCANCEL, IDCANCEL, "möglich: ok, cancel, leere Zeile"},
        {"ja\nno\n", MB_YESNO, IDNO, "möglich: ok, cancel, yes, no, leere Zeile"},
        {"cancel\nignore\n", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDIGNORE, "möglich: ok, abort, retry, ignore"},
        {"abbrechen\n", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, "möglich: ok, cancel"},   // then nobody: the default
    };
    for (const auto& c : cases) {
        Use(dir.write("unknown.txt", c.answers).c_str());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBox(0, L"Weiter?", L"c", c.type), c.expected) << c.answers;
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("ist hier keine Antwort; " + std::string(c.named)), std::string::npos) << printed;
    }
    // A wait for OK takes Enter, ok and cancel only.
    Use(dir.write("confirm.txt", "weiter\nok\n").c_str());
    EXPECT_EQ(AskOperator(L"Confirm?", OperatorQuestion::Confirm), std::optional<std::wstring>(L"ok"));
    // A fixed answer that the question does not take leaves it unanswered.
    Use("key=1A2B");
    EXPECT_EQ(AskOperator(L"Box?", OperatorQuestion::Choice, {L"ok", L"cancel"}), std::nullopt);
}

// The key question takes exactly four ASCII letters or digits: any other key is refused,
// saying why, and the script's next answer is taken; a fixed one leaves the question unanswered.
TEST_F(OperatorScript, AKeyIsExactlyFourAsciiLettersOrDigits) {
    NoTerminal();
    const char* const refused[] = {"key=", "key=1A2", "key=1A2B3", "key=1A2B3C4", "key=1A 2", "key=1A-B", "key=G\xC3\xA4" "B1",
                                   "key=\xEF\xBC\xA1" "1A2", "key=1A2\xC2\xA0"};
    for (const char* key : refused) {
        Use(dir.write("keys.txt", std::string(key) + "\nkey=zZ09\n").c_str());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(AskOperator(L"Key?", OperatorQuestion::Key), std::optional<std::wstring>(L"key=zZ09")) << key;
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("genau vier Zeichen"), std::string::npos) << printed;
        Use(key);
        EXPECT_EQ(AskOperator(L"Key?", OperatorQuestion::Key), std::nullopt) << key;
    }
}

TEST_F(OperatorScript, TheTraceNeverRepeatsAKey) {
    NoTerminal();
    for (const char* script : {"key=1A2B", "KEY=1A2B"}) {
        Use(script);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(AskOperator(L"Key?", OperatorQuestion::Key), std::optional<std::wstring>(L"key=1A2B"));
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.find("1A2B"), std::string::npos) << printed;
        EXPECT_NE(printed.find("[Bediener: key=**** (Skript)]"), std::string::npos) << printed;
    }
}

TEST_F(OperatorScript, FixedAnswersNeverRunOut) {
    Use("key=1A2B");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AskOperator(L"Key?", OperatorQuestion::Key), std::optional<std::wstring>(L"key=1A2B"));
    }
}

}  // namespace
