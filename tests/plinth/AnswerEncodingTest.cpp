// Answers of the loopback back-end in the encodings they may come in: UTF-16 behind its
// byte-order mark, whole, in either byte order; and answers whose declared encoding lies about
// their bytes, whose secrets the job's set must hold in every reading a log line may show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PlinthFixture.h"
#include "afx/JobSecrets.h"
#include "plinth/AnswerReading.h"
#include "seedkey/SeedKey.h"

namespace {

using backend::RequestKind;

const std::string kUserAnswer =
    "<fennik><header/><response><status>0</status><responseData id=\"1\" type=\"userData\">"
    "<data type=\"string\" id=\"userId\">U0815</data><data type=\"string\" id=\"userName\">Müller</data>"
    "<data type=\"string\" id=\"firstName\">Jörg</data><data type=\"string\" id=\"email\">jörg.müller@straße.example</data>"
    "</responseData></response></fennik>";

std::string KeyAnswer(const std::string& key) {
    return "<fennik><header/><response><status>0</status><message>Schlüssel für 𝔍örg Müller</message>"
           "<responseData id=\"1\" type=\"zkbData\"><data type=\"string\" id=\"key\">" + key +
           "</data></responseData></response></fennik>";
}

// A UTF-8 text as UTF-16 of the byte order, behind its byte-order mark.
std::string Utf16(const std::string& utf8, bool bigEndian) {
    const std::string little = win32::WideToUtf16le(win32::Utf8ToWide(utf8));
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t at = 0; at + 1 < little.size(); at += 2) {
        bytes += bigEndian ? little[at + 1] : little[at];
        bytes += bigEndian ? little[at] : little[at + 1];
    }
    return bytes;
}

class AnswerEncoding : public PlinthTest {
protected:
    void SetUp() override {
        PlinthTest::SetUp();
        afx::ForgetJobSecrets();
    }
    void TearDown() override {
        afx::ForgetJobSecrets();
        PlinthTest::TearDown();
    }
    std::string Key(KeyRecord& record) const { return *seedkey::KeyTextForSeedText(win32::WideToAnsi(record.seed().str())); }
};

// Every answer of the sequence in UTF-16: each is read whole, zero bytes and all, so the key and
// the user's data arrive and the log shows the answers masked, never as a few bytes refused.
TEST_F(AnswerEncoding, UTF16AnswersAreReadWholeInEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "UTF-16BE" : "UTF-16LE");
        afx::ForgetJobSecrets();
        KeyRecord record;
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
        m_backend.server().SetAnswer(RequestKind::MaintenanceData,
                                     Utf16(declaration + "<fennik><header/><response><status>0</status></response></fennik>", bigEndian));
        m_backend.server().SetAnswer(RequestKind::UserData, Utf16(declaration + kUserAnswer, bigEndian));
        m_backend.server().SetAnswer(RequestKind::KeyCalculation, Utf16(declaration + KeyAnswer(Key(record)), bigEndian));
        const Outcome outcome = FetchKey(record);
        EXPECT_EQ(outcome.sent, 1);
        EXPECT_EQ(outcome.key, CString(win32::AnsiToWide(Key(record))));
        const std::wstring log = Log();
        EXPECT_NE(log.find(L"UserID: U0815 (Name: ****, ****"), std::wstring::npos) << win32::WideToUtf8(log);
        EXPECT_NE(log.find(L"<message>Schlüssel für **** ******</message>"), std::wstring::npos) << win32::WideToUtf8(log);
        EXPECT_EQ(log.find(L"nicht protokolliert"), std::wstring::npos) << win32::WideToUtf8(log);
        for (const wchar_t* secret : {L"Müller", L"örg", L"straße"}) {
            EXPECT_EQ(log.find(secret), std::wstring::npos) << win32::WideToUtf8(secret);
        }
    }
}

struct Lie {
    const char* name;
    bool utf8Bytes;         // the user's data as UTF-8 bytes, else as Latin-1 bytes
    bool strayLatin1Byte;   // one Latin-1 byte in a text of the answer besides
};

// Whatever an answer declares and whatever its bytes are, "Jörg Müller" joins the set so that
// every way a later line spells him is masked: as the answer was read, in capitals, and as
// the other reading of the same bytes shows him.
TEST_F(AnswerEncoding, ASecretJoinsTheSetInEveryReadingOfItsAnswer) {
    const std::vector<std::string> declared = {"", "UTF-8", "utf-8", "windows-1252", "cp1252", "ISO-8859-1", "latin1",
                                               "ISO-8859-15", "US-ASCII"};
    const Lie lies[] = {
        {"UTF-8 with a Latin-1 byte beside", true, true},
        {"UTF-8", true, false},
        {"Latin-1", false, false},
        {"Latin-1 with a Latin-1 byte beside", false, true},
    };
    for (const std::string& encoding : declared) {
        for (const Lie& lie : lies) {
            SCOPED_TRACE(encoding + " / " + lie.name);
            afx::ForgetJobSecrets();
            std::string answer = kUserAnswer;
            if (lie.strayLatin1Byte) answer.insert(answer.find("<responseData"), "<message>Gr\xFC\xDF Gott</message>");
            if (!lie.utf8Bytes) answer = win32::WideToAnsi(win32::Utf8ToWide(answer));
            if (!encoding.empty()) answer = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n" + answer;
            m_backend.server().SetAnswer(RequestKind::UserData, answer);
            KeyRecord record;
            ASSERT_EQ(FetchKey(record).sent, 1);
            std::vector<std::wstring> spellings = {L"Jörg Müller", L"JÖRG MÜLLER", L"jörg müller"};
            // The same bytes read as Windows-1252, as a reader of a mislabelled line sees them.
            if (lie.utf8Bytes) spellings.push_back(L"JÃ¶rg MÃ¼ller");
            for (const std::wstring& spelling : spellings) {
                const std::wstring masked = afx::MaskJobSecrets(spelling);
                // Every letter masked; what is no letter ("¶" of "Ã¶") stays.
                EXPECT_TRUE(std::none_of(masked.begin(), masked.end(), afx::spelling::IsLetter)) << win32::WideToUtf8(masked);
            }
        }
    }
}

// A name the job knows from the user's data, carried by a later answer in bytes of another
// encoding than the one it declares: whichever encoding wrote it, the bytes read as
// Windows-1252 are no spelling that the log shows.
TEST_F(AnswerEncoding, AKnownNameInALaterAnswersMislabelledBytesIsMasked) {
    struct Carried {
        const char* encoding;
        std::string name;   // the name in that encoding's bytes
        std::string known = "Wąsowicz";
    };
    const Carried carried[] = {
        {"ISO-8859-2", "W\xB1sowicz"}, {"windows-1250", "W\xB9sowicz"}, {"UTF-8", "W\xC4\x85sowicz"},
        {"windows-1251", "\xC8\xE2\xE0\xED\xEE\xE2"}, {"KOI8-R", "\xE9\xD7\xC1\xCE\xCF\xD7"},
        {"windows-1255", "\xEC\xE5\xE9", "לוי"}, {"ISO-8859-8", "\xEC\xE5\xE9", "לוי"},
        {"windows-1256", "\xE3\xCD\xE3\xCF", "محمد"}, {"windows-874", "\xCA\xC1\xAA\xD2\xC2", "สมชาย"},
        {"ISO-8859-16", "Mih\xE3il\xE3", "Mihăilă"}, {"GBK", "\xCD\xF5\xD0\xA1\xC3\xF7", "王小明"},
        {"EUC-KR", "\xB1\xE8\xB9\xCE\xC1\xD8", "김민준"}, {"Big5", "\xA4\xFD\xA4\x70\xA9\xFA", "王小明"},
    };
    for (const Carried& one : carried) {
        SCOPED_TRACE(one.encoding);
        afx::ForgetJobSecrets();
        const std::string user = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><response><status>0</status>"
                                 "<responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"userName\">" + one.known +
                                 "</data><data type=\"string\" id=\"firstName\">Иванов</data></responseData></response></fennik>";
        ASSERT_TRUE(ReadAnswer(user).whole);
        const AnswerReading later = ReadAnswer("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><response><status>0</status>"
                                               "<message>Kunde " + one.name + "</message></response></fennik>");
        ASSERT_TRUE(later.whole);
        const std::wstring line = afx::MaskJobSecrets(later.logCopy);
        const std::wstring read = win32::AnsiToWide(one.name);
        EXPECT_EQ(line.find(read), std::wstring::npos) << win32::WideToUtf8(line);
        EXPECT_NE(line.find(L"Kunde "), std::wstring::npos) << win32::WideToUtf8(line);
    }
}

// The user's id stands in the answer's copy where it stands alone; where it is a part of a
// secret (the key "BFE1" of the id "BF") the secret is masked whole.
TEST_F(AnswerEncoding, TheUsersIdBringsBackNoPartOfASecretInTheCopy) {
    ASSERT_TRUE(ReadAnswer("<fennik><response><status>0</status><responseData id=\"1\" type=\"userData\">"
                           "<data type=\"string\" id=\"userId\">BF</data><data type=\"string\" id=\"phone\">0711 17-0</data>"
                           "</responseData></response></fennik>").whole);
    const AnswerReading key = ReadAnswer("<fennik><response><status>0</status><message>BF: BFE1, 0711 17-0</message>"
                                         "<responseData id=\"1\" type=\"zkbData\"><data type=\"string\" id=\"key\">BFE1</data>"
                                         "</responseData></response></fennik>");
    ASSERT_TRUE(key.whole);
    EXPECT_NE(key.logCopy.find(L"<message>BF: ****, **** **-*</message>"), std::wstring::npos) << win32::WideToUtf8(key.logCopy);
    EXPECT_NE(key.logCopy.find(L"id=\"key\">****</data>"), std::wstring::npos) << win32::WideToUtf8(key.logCopy);
    EXPECT_EQ(afx::MaskJobSecrets(key.logCopy), key.logCopy);
}

}  // namespace
