// The job's log writer masks the job's secrets in every line and raw write, and masks the whole
// file where it stands once the job has learnt a secret late (on disk as the secret joins the
// set, and again before the copy and at the end): through the file it holds, never the file at
// its path, and without moving a byte of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackBackend.h"
#include "ScopedOperator.h"
#include "TempDir.h"
#include "Workshop.h"
#include "afx/JobSecrets.h"
#include "afx/JobSecretsLearnt.h"
#include "afx/TextForm.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/JobLogFile.h"
#include "plinth/Plinth.h"
#include "common/ConfigZKBData.h"
#include "win32/CodePage.h"
#include "win32/Computer.h"
#include "win32/Stop.h"

namespace {

namespace fs = std::filesystem;

// The file's bytes in every reading a reader of the log may take: UTF-16LE at either alignment
// and single Windows-1252 bytes, each in lower case.
std::vector<std::wstring> Readings(const std::string& bytes) {
    std::vector<std::wstring> readings;
    for (const std::size_t from : {std::size_t{0}, std::size_t{1}}) {
        const std::string_view units = std::string_view(bytes).substr(std::min(from, bytes.size()));
        readings.push_back(win32::Utf16leToWide(units.substr(0, units.size() & ~std::size_t{1})));
    }
    readings.push_back(win32::AnsiToWide(bytes));
    for (std::wstring& reading : readings) {
        std::wstring lower;
        for (const wchar_t ch : reading) {
            if (ch != 0) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
        }
        reading = lower;
    }
    return readings;
}

bool SpellsAnywhere(const std::string& bytes, const std::wstring& lowerSecret) {
    for (const std::wstring& reading : Readings(bytes)) {
        if (reading.find(lowerSecret) != std::wstring::npos) return true;
    }
    return false;
}

// A line of the log as a model: its pieces as written and as the masking must leave them, in
// the form its writer wrote it (a wide line, or single bytes handed over raw).
struct Piece {
    std::wstring written;
    std::wstring masked;
};

Piece Clear(const std::wstring& text) { return {text, text}; }

// A secret as written: each of its letters and digits becomes "*" in each of its UTF-16 units,
// what stands between them stays.
Piece Secret(const std::wstring& text) {
    std::wstring masked;
    for (const wchar_t ch : text) {
        if (std::wstring_view(L" -+/().").find(ch) != std::wstring_view::npos || ch == 0xAD || ch == 0xA4 || ch == 0x3000) {
            masked += ch;
        } else {
            masked.append(ch >= 0x10000 ? 2 : 1, L'*');
        }
    }
    return {text, masked};
}

struct ModelLine {
    std::vector<Piece> pieces;
    afx::TextForm form = afx::TextForm::Utf16le;

    std::wstring Text(bool masked) const {
        std::wstring text;
        for (const Piece& piece : pieces) text += masked ? piece.masked : piece.written;
        return text;
    }
    std::string Bytes(bool masked) const {
        return form == afx::TextForm::Utf16le ? win32::WideToUtf16le(Text(masked)) : win32::WideToAnsi(Text(masked));
    }
    // Written as its writer writes it: a wide line with the string write, single bytes raw.
    void WriteInto(CJobLogFile& log) const {
        if (form == afx::TextForm::Utf16le && Text(false) != L"\xFEFF") {
            log.WriteString(Text(false).c_str());
            return;
        }
        const std::string bytes = Bytes(false);
        log.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    }
};

class JobLogMasking : public ::testing::Test {
protected:
    void SetUp() override {
        afx::ForgetJobSecrets();
        m_engine.m_strLogFilePath = CString(Path().wstring());
        ASSERT_TRUE(m_log.Open(Path().wstring().c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
    }
    void TearDown() override {
        m_log.Close();
        afx::ForgetJobSecrets();
    }
    fs::path Path() const { return m_dir / "job.log"; }
    // Plinth lent this log for a key calculation in the workshop, its lines wide (1) or in
    // single bytes (0).
    bool LendToPlinth(const Workshop& shop, int logAsText) {
        CString folder = Workshop::Wide(shop.root() / "Veld").c_str();
        CString ini = Workshop::Wide(shop.programIni()).c_str();
        return PlinthCreateDLL(&folder, &ini, &m_log, logAsText, 1, 1, 0, 1) == 1;
    }
    // The key calculation's record of a seed.
    static void SetSeedRecord(ConfigZKBData& record) {
        record.m_strFIN = L"WDB62812345678901";
        record.m_strECUName = L"MCM21T";
        record.m_strSeed = L"1A2B";
    }
    // An empty log and no secret, as a new job begins: each row of a table starts so.
    bool StartAnew() {
        m_log.Close();
        fs::remove(Path());
        afx::ForgetJobSecrets();
        return m_log.Open(Path().wstring().c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary);
    }

    TempDir m_dir;
    CDCFlashData m_engine;
    CJobLogFile m_log{m_engine};
};

// Lines in every form a writer hands over, written before the secret was known: UTF-16 lines,
// a byte-order mark, a line of single bytes, an odd byte that shifts the UTF-16 behind it. The
// whole masking finds the name in each of them, changes no length, writes through the file
// the job holds (moved away by then, another file at its path) and leaves later lines at the end.
TEST_F(JobLogMasking, ASecretLearntLateIsMaskedInEveryLineWrittenBefore) {
    m_log.Write("\xFF\xFE", 2);
    m_log.WriteString(L"090000:Wartung für Herrn QUARRINGTON\r\n");
    const std::string ansi = "090001:R\xFC" "ckruf an Quarr\xADington, 0711 17-0\r\n";
    m_log.Write(ansi.data(), static_cast<UINT>(ansi.size()));
    m_log.Write("x", 1);
    m_log.WriteString(L"090002:Pfad /werkstatt/Quarrington/Kestrin, 𝔔uarrington\r\n");
    m_log.WriteString(L"090003:Eri\u00A4ka sagt: 0711 17-0 und 4711\r\n");
    m_log.Flush();
    const std::string before = TempDir::read(Path());
    ASSERT_TRUE(SpellsAnywhere(before, L"quarrington"));

    const fs::path moved = m_dir / "moved.log";
    fs::rename(Path(), moved);
    std::ofstream(Path()) << "Quarrington stands here, in another file\n";
    afx::AddJobSecret(L"Quarrington");
    afx::AddJobSecret(L"0711 17-0");
    afx::AddJobSecret(L"Erika");
    std::wstring text;
    ASSERT_TRUE(m_log.MaskWholeLog(&text));

    const std::string after = TempDir::read(moved);
    ASSERT_EQ(after.size(), before.size());
    for (const wchar_t* secret : {L"quarrington", L"uarrington", L"0711 17-0", L"eri¤ka"}) {
        EXPECT_FALSE(SpellsAnywhere(after, secret)) << win32::WideToUtf8(secret);
    }
    EXPECT_EQ(TempDir::read(Path()), "Quarrington stands here, in another file\n");
    // Only the secrets' own characters became "*", each in the form its line was written in:
    // every other byte is as it was.
    const std::vector<ModelLine> lines = {
        {{Clear(L"\xFEFF")}},
        {{Clear(L"090000:Wartung für Herrn "), Secret(L"QUARRINGTON"), Clear(L"\r\n")}},
        {{Clear(L"090001:Rückruf an "), Secret(L"Quarr\xADington"), Clear(L", "), Secret(L"0711 17-0"), Clear(L"\r\n")},
         afx::TextForm::SingleBytes},
        {{Clear(L"x")}, afx::TextForm::SingleBytes},
        {{Clear(L"090002:Pfad /werkstatt/"), Secret(L"Quarrington"), Clear(L"/Kestrin, "), Secret(L"𝔔uarrington"), Clear(L"\r\n")}},
        {{Clear(L"090003:"), Secret(L"Eri\u00A4ka"), Clear(L" sagt: "), Secret(L"0711 17-0"), Clear(L" und 4711\r\n")}},
    };
    std::string expected;
    std::wstring expectedText;
    for (const ModelLine& line : lines) {
        expected += line.Bytes(true);
        expectedText += line.Text(true);
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(text, expectedText) << "the copy reads each line in its form";

    // The job learns that its log is no longer at its path; the line still lands in its file.
    EXPECT_THROW(m_log.WriteString(L"090004:later\r\n"), CFileException);
    EXPECT_THROW(m_log.Flush(), CFileException);
    EXPECT_EQ(TempDir::read(moved), after + win32::WideToUtf16le(L"090004:later\r\n"));
}

// A set that did not change since the last whole masking leaves the file as it is: every line
// written since was masked with that set by the writer.
TEST_F(JobLogMasking, TheFileIsMaskedAgainOnlyWhenTheSetHasGrown) {
    afx::AddJobSecret(L"Quarrington");
    m_log.WriteString(L"Mustermann\r\n");
    std::wstring copy;
    ASSERT_TRUE(m_log.MaskWholeLog(&copy));
    EXPECT_EQ(copy, L"Mustermann\r\n");
    afx::AddJobSecret(L"Mustermann");
    ASSERT_TRUE(m_log.MaskWholeLog(&copy));
    EXPECT_EQ(copy, L"**********\r\n");
    EXPECT_EQ(win32::Utf16leToWide(TempDir::read(Path())), L"**********\r\n");
    // Written past the writer, in a form nobody told: the file keeps those bytes as they stand,
    // also once the set grows, and the copy reads them as the log's UTF-16 and masks them.
    m_log.Flush();
    std::ofstream(Path(), std::ios::app | std::ios::binary) << win32::WideToUtf16le(L"Mustermann Erika");
    ASSERT_TRUE(m_log.MaskWholeLog(&copy));
    EXPECT_EQ(copy, L"**********\r\n********** Erika");
    afx::AddJobSecret(L"Erika");
    ASSERT_TRUE(m_log.MaskWholeLog(&copy));
    EXPECT_EQ(copy, L"**********\r\n********** *****");
    EXPECT_EQ(win32::Utf16leToWide(TempDir::read(Path())), L"**********\r\nMustermann Erika");
    // A line the writer writes after them is its own again.
    m_log.WriteString(L"\r\nErika\r\n");
    m_log.Flush();
    EXPECT_EQ(win32::Utf16leToWide(TempDir::read(Path())), L"**********\r\nMustermann Erika\r\n*****\r\n");
}

// A secret that joins the set, from whichever source the job learns it, is masked in the file on
// disk before the one who learnt it goes on: nobody asks for a whole masking, the stream is not
// flushed by the test, and a process killed right then would leave it in clear in no line. Each
// row starts a new job with lines that name the secret before it is known (a path, an answer);
// only the secret's own characters change.
TEST_F(JobLogMasking, ASecretJoiningTheSetIsMaskedOnDiskBeforeTheLearnerGoesOn) {
    struct Source {
        const char* name;
        std::wstring secret;
        // Makes the job learn the secret: on the test's thread or another one.
        std::function<void(const std::wstring& secret)> learn;
    };
    const std::vector<Source> sources = {
        {"the program's or a library's own learning", L"Okonkwo-Lindqvist", [](const std::wstring& secret) { afx::AddJobSecret(secret); }},
        {"another thread's learning", L"+43 662 908-4417",
         [](const std::wstring& secret) { std::thread([&secret] { afx::AddJobSecret(secret); }).join(); }},
        {"the operator's key", L"Q7Z3", [](const std::wstring& secret) {
             ScopedOperator answers;
             const std::string answer = "key=" + win32::WideToUtf8(secret);
             answers.Use(answer.c_str());
             EXPECT_TRUE(AskOperator(L"Schlüssel?", OperatorQuestion::Key).has_value());
         }},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        ASSERT_TRUE(StartAnew());
        afx::AddJobSecret(L"Erika");
        const std::vector<ModelLine> lines = {
            {{Clear(L"\xFEFF")}},
            {{Clear(L"120000:Pfad /werkstatt/"), Secret(source.secret), Clear(L"/Kestrin, FIN WDB96340313012345\r\n")}},
            {{Clear(L"120001:<message>Wartung für "), Secret(source.secret), Clear(L", "), Secret(L"Erika"), Clear(L" 堀 Ng</message>\r\n")}},
            {{Clear(L"120002:--- ")}},
            {{Secret(source.secret), Clear(L" ┌─┐\r\n")}},
        };
        for (const ModelLine& line : lines) line.WriteInto(m_log);
        std::string expected;
        for (const ModelLine& line : lines) expected += line.Bytes(true);
        source.learn(source.secret);
        EXPECT_EQ(TempDir::read(Path()), expected);
        // A line written after the learning is masked by the writer; the file stays as it was.
        m_log.WriteString((source.secret + L" danach\r\n").c_str());
        m_log.Flush();
        const ModelLine after{{Secret(source.secret), Clear(L" danach\r\n")}};
        EXPECT_EQ(TempDir::read(Path()), expected + after.Bytes(true));
    }
}

// A line that another thread masked with the set as it stood before a secret joined it, and
// wrote after the file was masked for that secret, is masked on disk too: once the writer's
// write has returned, no line holds the secret in clear. Each round learns the secret while long
// lines are masked and written, so that some round learns it between a line's masking and its
// write.
TEST_F(JobLogMasking, ALineMaskedBeforeASecretJoinedAndWrittenAfterIsMaskedOnDisk) {
    const std::wstring secret = L"Wojciechowska-Ferreira";
    const std::wstring line = L"130000:" + std::wstring(20000, L'.') + L" Pfad /werkstatt/" + secret + L"/Kestrin\r\n";
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(StartAnew());
        std::atomic<int> written{0};
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            while (!stop) {
                m_log.WriteString(line.c_str());
                ++written;
            }
        });
        while (written < 1 + round % 3) std::this_thread::yield();
        afx::AddJobSecret(secret);
        stop = true;
        writer.join();
        m_log.Flush();
        EXPECT_FALSE(SpellsAnywhere(TempDir::read(Path()), L"wojciechowska")) << "after " << written << " lines";
    }
}

// An answer of the back-end learnt by Plinth on the job's log: the user's data that its third
// answer brings are masked on disk in every line written before, the program's and Plinth's own
// (the maintenance answer that names the user), once Plinth's call returns, and the key once
// the key's call returns.
TEST_F(JobLogMasking, AnAnswersSecretsAreMaskedOnDiskWhenPlinthReturns) {
    Workshop shop;
    LoopbackBackend backend;
    backend.Configure(shop);
    backend.server().SetUserData(backend::UserRecord{"U0815", "Vuković", "Ljiljana", "+385 1 4567-890", "", ""});
    backend.server().SetAnswer(backend::RequestKind::MaintenanceData,
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><header/><response><status>0</status>"
                               "<message>Wartung: VUKOVIC Ljiljana, Tel. 01/4567890</message></response></fennik>\n");
    backend.server().SetKeyOverride("7QX4");
    m_log.Write("\xFF\xFE", 2);
    m_log.WriteString(L"120000:Pfad /werkstatt/Vuković/Kestrin; Schlüssel 7QX4 erwartet\r\n");
    ConfigZKBData record;
    SetSeedRecord(record);
    ASSERT_TRUE(LendToPlinth(shop, 1));
    ASSERT_EQ(PlinthCreateXMLData_KeyCalculation(&record), 1);
    const std::string learnt = TempDir::read(Path());
    EXPECT_NE(learnt.find(win32::WideToUtf16le(L"<message>Wartung: ******* ********, Tel. **/*******</message>")), std::string::npos)
        << win32::WideToUtf8(win32::Utf16leToWide(learnt));
    for (const wchar_t* secret : {L"vukovic", L"vuković", L"ljiljana", L"4567890"}) {
        EXPECT_FALSE(SpellsAnywhere(learnt, secret)) << win32::WideToUtf8(secret);
    }
    EXPECT_TRUE(SpellsAnywhere(learnt, L"7qx4")) << "the key is not known yet";
    EXPECT_EQ(PlinthSendXMLData_KeyCalculation_ToDBL(&record), 1);
    PlinthDestroyDLL();
    const std::string keyed = TempDir::read(Path());
    EXPECT_FALSE(SpellsAnywhere(keyed, L"7qx4"));
    const std::string first = "\xFF\xFE" + win32::WideToUtf16le(L"120000:Pfad /werkstatt/*******/Kestrin; Schlüssel **** erwartet\r\n");
    EXPECT_EQ(keyed.substr(0, first.size()), first);
}

// A line written in two writes with the set learned before both (the program writes "--- " and
// then its text, a text and then its line end): at every split point of every secret, in wide
// lines and in single bytes, the whole masking reads the line whole, though the set has not grown
// since, and masks the secret's characters and nothing else.
TEST_F(JobLogMasking, ASecretSplitAcrossTwoWritesIsMaskedWhole) {
    const std::vector<std::wstring> secrets = {L"Quarrington", L"BFE1", L"+49 7031 555-0193", L"Łęczycka"};
    for (const afx::TextForm form : {afx::TextForm::Utf16le, afx::TextForm::SingleBytes}) {
        for (const std::wstring& secret : secrets) {
            // Single bytes hold the code page's characters alone.
            if (form == afx::TextForm::SingleBytes && win32::AnsiToWide(win32::WideToAnsi(secret)) != secret) continue;
            const std::wstring line = L"--- Name: " + secret + L", Anruf 12\r\n";
            std::wstring masked = line;
            const std::size_t at = line.find(secret);
            for (std::size_t k = at; k < at + secret.size(); ++k) {
                if (std::iswalnum(static_cast<wint_t>(line[k])) || line[k] > 0x7F) masked[k] = L'*';
            }
            for (std::size_t split = 1; split < line.size(); ++split) {
                SCOPED_TRACE(win32::WideToUtf8(line.substr(0, split) + L"|" + line.substr(split)));
                ASSERT_TRUE(StartAnew());
                afx::AddJobSecret(secret);
                // A whole masking with this set ran before: the set has not grown since.
                ASSERT_TRUE(m_log.MaskWholeLog());
                for (const std::wstring& piece : {line.substr(0, split), line.substr(split)}) {
                    if (form == afx::TextForm::Utf16le) {
                        m_log.WriteString(piece.c_str());
                    } else {
                        const std::string bytes = win32::WideToAnsi(piece);
                        m_log.Write(bytes.data(), static_cast<UINT>(bytes.size()));
                    }
                }
                std::wstring copy;
                ASSERT_TRUE(m_log.MaskWholeLog(&copy));
                m_log.Flush();
                const std::string bytes = TempDir::read(Path());
                EXPECT_EQ(bytes, form == afx::TextForm::Utf16le ? win32::WideToUtf16le(copy) : win32::WideToAnsi(copy));
                // Every character outside the secret as written; inside it, masked or (the
                // country code a write masked its national number behind) left, but no
                // spelling of it stands: masking the copy again changes nothing.
                ASSERT_EQ(copy.size(), line.size());
                for (std::size_t k = 0; k < line.size(); ++k) {
                    if (k < at || k >= at + secret.size()) {
                        EXPECT_EQ(copy[k], line[k]) << k;
                    } else {
                        EXPECT_TRUE(copy[k] == line[k] || copy[k] == masked[k]) << k;
                    }
                }
                EXPECT_EQ(afx::MaskJobSecrets(copy), copy);
                if (!secret.starts_with(L'+')) {
                    EXPECT_EQ(copy, masked);
                }
            }
        }
    }
}

// The key calculation with its lines written as single bytes, as a caller may ask: its raw
// writes carry the workshop computer's name, which spells the user's name that the back-end
// sent with the user's data; the writer masks it in the bytes, as it masks every line.
TEST_F(JobLogMasking, TheKeyCalculationsRawWritesAreMaskedByTheWriter) {
    Workshop shop;
    LoopbackBackend backend;
    backend.Configure(shop);
    backend.server().SetUserData(backend::UserRecord{"U4711", "Mustermann", "Erika", "+49 711 0000", "", ""});
    win32::SetComputerNameForTesting(L"MUSTERMANN-PC");
    ConfigZKBData record;
    SetSeedRecord(record);
    ASSERT_TRUE(LendToPlinth(shop, 0));
    EXPECT_EQ(PlinthCreateXMLData_KeyCalculation(&record), 1);
    EXPECT_EQ(PlinthSendXMLData_KeyCalculation_ToDBL(&record), 1);
    PlinthDestroyDLL();
    win32::SetComputerNameForTesting({});
    m_log.Flush();
    // Its lines since the user's data are masked as they are written; the earlier ones, when
    // the whole log is.
    const std::string written = TempDir::read(Path());
    const std::size_t keyRequest = written.find("KeyCalculation</businesscase> <sourceSystem>");
    ASSERT_NE(keyRequest, std::string::npos) << written;
    EXPECT_EQ(written.find("MUSTERMANN", keyRequest), std::string::npos) << written;
    EXPECT_NE(written.find("**********-PC", keyRequest), std::string::npos) << written;
    std::wstring text;
    ASSERT_TRUE(m_log.MaskWholeLog(&text));
    const std::string bytes = TempDir::read(Path());
    EXPECT_NE(bytes.find("U4711"), std::string::npos);
    EXPECT_FALSE(SpellsAnywhere(bytes, L"mustermann")) << bytes;
    EXPECT_EQ(bytes.size(), written.size());
    // The lines are single bytes: the copy reads them so.
    EXPECT_EQ(text, win32::AnsiToWide(bytes));
}

// A line the disk took in part ends on half a UTF-16 unit: the writer's next line begins one
// byte off the units before it, and is masked at its own alignment, the part line as it stands.
TEST_F(JobLogMasking, ALineTakenInPartShiftsNothingTheMaskingReads) {
    m_log.Write("\xFF\xFE", 2);
    const std::string cut = win32::WideToUtf16le(L"090000:Herr Quarrington\r\n");
    SetStdioFileSizeLimitForTesting(L"job.log", 2 + 21);
    EXPECT_THROW(m_log.WriteString(L"090000:Herr Quarrington\r\n"), CFileException);
    SetStdioFileSizeLimitForTesting(L"", 0);
    m_log.WriteString(L"090001:Quarrington\r\n");
    m_log.Flush();
    afx::AddJobSecret(L"Quarrington");
    std::wstring text;
    ASSERT_TRUE(m_log.MaskWholeLog(&text));
    EXPECT_EQ(TempDir::read(Path()), "\xFF\xFE" + cut.substr(0, 21) + win32::WideToUtf16le(L"090001:***********\r\n"));
    EXPECT_EQ(text, L"\xFEFF" + win32::Utf16leToWide(cut.substr(0, 20)) + L"090001:***********\r\n");
}

// The masking of a secret learned late changes the secret's own characters and no other byte,
// whatever scripts the log holds and wherever a line of single bytes or an odd byte stands
// among the UTF-16 lines: a Han surname whose code unit has a zero low byte (堀, U+5800, which
// "X" behind any ASCII character spells one byte off), a Han given name that two single bytes
// spell as UTF-16 ("Ng" is 李), kana with the ideographic space, box drawing, Cyrillic, Greek,
// Hangul, Arabic, letters beyond the basic plane; also with the job's stop raised, after which
// a long text is masked whole, and with lines written after the secrets were learned.
TEST_F(JobLogMasking, MaskingChangesASecretsOwnCharactersAndNoOtherByte) {
    using afx::TextForm;
    const std::vector<std::wstring> fillers = {
        L"090001:CKestrinApp::DoParaDCFlash():キーを送信しました　よろしく\r\n",
        L"090002:┌── Schlüssel bereit ──┐\r\n",
        L"090003:│ aX bX 1X ?X │ FIN WDB62812345678901 X\r\n",
        L"090004:Ng Wei, Nina Naomi, hg Zhg, NN\r\n",
        L"090005:Иванов Пётр — Ελληνικά — 한국어 — العربية — 𝔄𝔅 😀\r\n",
        L"090006:└────────────────────┘\r\n",
        L"[Dorvex] 090007: 27 02 1A 2B 3C 4D → 67 02 ＸＹＺ\r\n",
    };
    const ModelLine user{{Clear(L"090000:Benutzer: "), Secret(L"堀"), Clear(L"　"), Secret(L"李"), Clear(L" ("),
                          Secret(L"Quarrington"), Clear(L"), Schlüssel "), Secret(L"BFE1"), Clear(L"\r\n")}};
    const ModelLine singleBytes{{Clear(L"090008:Rückruf an "), Secret(L"Quarrington"), Clear(L", Ng Wei, aX 1X, Schlüssel "),
                                Secret(L"BFE1"), Clear(L" Ende\r\n")},
                               TextForm::SingleBytes};
    const ModelLine oddByte{{Clear(L"x")}, TextForm::SingleBytes};
    for (const bool stopped : {false, true}) {
        for (const bool odd : {false, true}) {
            for (std::size_t place = 0; place <= fillers.size(); ++place) {
                SCOPED_TRACE(testing::Message() << "stopped " << stopped << ", odd byte " << odd << ", single bytes at " << place);
                afx::ForgetJobSecrets();
                TempDir dir;
                CDCFlashData engine;
                engine.m_strLogFilePath = CString((dir / "job.log").wstring());
                CJobLogFile log{engine};
                ASSERT_TRUE(log.Open((dir / "job.log").wstring().c_str(),
                                     CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
                std::vector<ModelLine> lines = {ModelLine{{Clear(L"\xFEFF")}}, user};
                // A stopped job's log is long: read one byte off, all of it would be one text.
                for (int round = 0; round < (stopped ? 300 : 1); ++round) {
                    for (std::size_t at = 0; at <= fillers.size(); ++at) {
                        if (at == place && round == 0) {
                            if (odd) lines.push_back(oddByte);
                            lines.push_back(singleBytes);
                        }
                        if (at < fillers.size()) lines.push_back(ModelLine{{Clear(fillers[at])}});
                    }
                }
                lines.push_back(user);
                // Written before the secrets are known, but for the last two lines.
                for (std::size_t at = 0; at + 2 < lines.size(); ++at) lines[at].WriteInto(log);
                afx::AddJobSecret(L"堀");
                afx::AddJobSecret(L"李");
                afx::AddJobSecret(L"Quarrington");
                afx::AddJobSecret(L"BFE1");
                for (std::size_t at = lines.size() - 2; at < lines.size(); ++at) lines[at].WriteInto(log);
                if (stopped) win32::RaiseStop(15);
                std::wstring text;
                const bool masked = log.MaskWholeLog(&text);
                win32::ClearStop();
                ASSERT_TRUE(masked);
                std::string expected;
                std::wstring expectedText;
                for (const ModelLine& line : lines) {
                    expected += line.Bytes(true);
                    expectedText += line.Text(true);
                }
                const std::string after = TempDir::read(dir / "job.log");
                ASSERT_EQ(after.size(), expected.size());
                std::size_t wrong = 0;
                for (std::size_t at = 0; at < after.size(); ++at) wrong += after[at] != expected[at] ? 1 : 0;
                EXPECT_EQ(wrong, 0u) << "bytes other than the secrets' own changed, or a secret stayed";
                EXPECT_TRUE(after == expected);
                EXPECT_TRUE(text == expectedText) << "the copy reads each line in its form";
            }
        }
    }
    afx::ForgetJobSecrets();
}

// A raw write says nothing of its form but by its bytes: text of the ANSI code page never holds a
// zero byte, so bytes that hold one are UTF-16LE, whichever byte of a unit is zero (堀, U+5800,
// has a zero low byte) and even when a last odd byte is no unit. Masked by the writer or late,
// each is masked in that form, and the copy reads it so: no NUL enters its text.
TEST_F(JobLogMasking, ARawWriteIsMaskedInTheFormItsBytesHold) {
    struct Case {
        std::string bytes;
        std::string masked;
        std::wstring text;
    };
    const std::string hori = win32::WideToUtf16le(L"堀");
    const std::string oddUnits = win32::WideToUtf16le(L"Herr Quarrington") + "x";
    const std::vector<Case> cases = {
        {hori, std::string("*\0", 2), L"*"},
        {win32::WideToUtf16le(L"堀 李"), win32::WideToUtf16le(L"* *"), L"* *"},
        {oddUnits, win32::WideToUtf16le(L"Herr ***********") + "x", L"Herr ***********"},
        {"\xFF\xFE", "\xFF\xFE", L"\xFEFF"},
        {"Ng Quarrington", "Ng ***********", L"Ng ***********"},
        {"Ng", "Ng", L"Ng"},
    };
    for (const bool late : {false, true}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(testing::Message() << "late " << late << ", " << win32::WideToUtf8(row.text));
            afx::ForgetJobSecrets();
            TempDir dir;
            CDCFlashData engine;
            CJobLogFile log{engine};
            ASSERT_TRUE(log.Open((dir / "job.log").wstring().c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
            const auto learn = [] {
                for (const wchar_t* secret : {L"堀", L"李", L"Quarrington"}) afx::AddJobSecret(secret);
            };
            if (!late) learn();
            log.Write(row.bytes.data(), static_cast<UINT>(row.bytes.size()));
            if (late) learn();
            std::wstring text;
            ASSERT_TRUE(log.MaskWholeLog(&text));
            EXPECT_EQ(TempDir::read(dir / "job.log"), row.masked);
            EXPECT_EQ(text, row.text);
        }
    }
}

// A log cut by another program (a rotation that copies and truncates it), into which that
// program then wrote lines of its own: the runs the writer wrote before the cut are gone, and a
// secret learnt late changes none of the other program's bytes, before the writer's next line
// and after it, while the writer's lines after the cut are masked.
TEST_F(JobLogMasking, ALogCutByAnotherProgramKeepsThatProgramsBytes) {
    m_log.Write("\xFF\xFE", 2);
    m_log.WriteString(L"090000:Herr Quarrington, Ng Wei\r\n");
    m_log.Flush();
    fs::resize_file(Path(), 0);
    const std::string other = "rotated:Ng Wei, Quarrington\n";
    std::ofstream(Path(), std::ios::app | std::ios::binary) << other;
    afx::AddJobSecret(L"李");
    std::wstring text;
    ASSERT_TRUE(m_log.MaskWholeLog(&text));
    EXPECT_EQ(TempDir::read(Path()), other);
    EXPECT_EQ(text, L"rotated:Ng Wei, Quarrington\n");
    EXPECT_THROW(m_log.WriteString(L"090001:李 Quarrington\r\n"), CFileException);
    afx::AddJobSecret(L"Quarrington");
    ASSERT_TRUE(m_log.MaskWholeLog(&text));
    EXPECT_EQ(TempDir::read(Path()), other + win32::WideToUtf16le(L"090001:* ***********\r\n"));
    EXPECT_EQ(text, L"rotated:Ng Wei, ***********\n090001:* ***********\r\n");
    // Cut once more: a second cut is told as the first was.
    EXPECT_THROW(m_log.Flush(), CFileException);
    fs::resize_file(Path(), 0);
    const std::string again = "again:Ng Wei\n";
    std::ofstream(Path(), std::ios::app | std::ios::binary) << again;
    afx::AddJobSecret(L"Mustermann");
    ASSERT_TRUE(m_log.MaskWholeLog(&text));
    EXPECT_EQ(TempDir::read(Path()), again);
    EXPECT_EQ(text, L"again:Ng Wei\n");
}

// A log that stood before the job, of single bytes and of an odd length, and is appended to:
// its bytes stay as they are in the file, the copy reads them in the form they hold, and no
// NUL enters the copy's text.
TEST_F(JobLogMasking, ALogAppendedToKeepsWhatStoodBefore) {
    m_log.Close();
    const std::string before = "alt: R\xFC" "ckruf an Quarrington\r\nNg Wei\r\nx";
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << before;
    CJobLogFile log{m_engine};
    ASSERT_TRUE(log.Open(Path().wstring().c_str(), CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeReadWrite | CStdioFile::typeBinary));
    log.WriteString(L"090000:Herr Quarrington, Ng Wei\r\n");
    afx::AddJobSecret(L"Quarrington");
    afx::AddJobSecret(L"李");
    std::wstring text;
    ASSERT_TRUE(log.MaskWholeLog(&text));
    EXPECT_EQ(TempDir::read(Path()), before + win32::WideToUtf16le(L"090000:Herr ***********, Ng Wei\r\n"));
    EXPECT_EQ(text, L"alt: Rückruf an ***********\r\nNg Wei\r\nx090000:Herr ***********, Ng Wei\r\n");
}


// A line written in three or more writes, with the set learned before all of them: the whole
// masking reads the line as written, all its pieces together, and masks the secret's
// characters and no other byte.
TEST_F(JobLogMasking, ASecretSplitAcrossManyWritesIsMaskedWhole) {
    struct Write {
        std::wstring text;
        afx::TextForm form;
    };
    constexpr auto W = afx::TextForm::Utf16le;
    constexpr auto S = afx::TextForm::SingleBytes;
    struct Case {
        const char* name;
        std::wstring secret;
        std::vector<Write> writes;
        std::wstring masked;   // the file's text after the whole masking
    };
    const std::vector<Case> cases = {
        {"three wide writes", L"Quarrington", {{L"--- Name: Qua", W}, {L"rring", W}, {L"ton, Anruf\r\n", W}}, L"--- Name: ***********, Anruf\r\n"},
        {"a letter a write", L"BFE1", {{L"Key B", S}, {L"F", S}, {L"E", S}, {L"1", S}, {L"\r\n", S}}, L"Key ****\r\n"},
        {"at the line's end", L"BFE1", {{L"Key BF", W}, {L"E1", W}, {L"\r\n", W}}, L"Key ****\r\n"},
        {"the line end alone", L"BFE1", {{L"Key BFE", W}, {L"1", W}, {L"\r", W}, {L"\n", W}, {L"next BF\r\n", W}}, L"Key ****\r\nnext BF\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartAnew());
        afx::AddJobSecret(c.secret);
        ASSERT_TRUE(m_log.MaskWholeLog());
        std::string expected;
        std::size_t done = 0;
        for (const Write& write : c.writes) {
            const std::wstring masked = c.masked.substr(done, write.text.size());
            done += write.text.size();
            if (write.form == W) {
                m_log.WriteString(write.text.c_str());
                expected += win32::WideToUtf16le(masked);
            } else {
                const std::string bytes = win32::WideToAnsi(write.text);
                m_log.Write(bytes.data(), static_cast<UINT>(bytes.size()));
                expected += win32::WideToAnsi(masked);
            }
        }
        std::wstring copy;
        ASSERT_TRUE(m_log.MaskWholeLog(&copy));
        m_log.Flush();
        EXPECT_EQ(copy, c.masked);
        EXPECT_EQ(TempDir::read(Path()), expected);
    }
}

// A line written in pieces, with a secret split between them: once the write that ends the line
// returns, the file on disk (not masked whole since, as a job killed right then leaves it) holds the line as it would stand written whole: the secret's characters masked and
// no other byte changed, also where a piece alone held a spelling that the whole line does not
// (a letter or a digit beside it makes a longer token). Every split point of each line into two
// pieces, with whatever happened between them: nothing, the secret joining the set (which
// masks the file while the line is open), a whole masking for the copy; and three pieces with
// the middle one inside the secret.
TEST_F(JobLogMasking, ALineWrittenInPiecesIsMaskedOnDiskOnceItsLineEnds) {
    struct Case {
        const char* name;
        std::vector<std::wstring> secrets;
        ModelLine line;
    };
    const std::vector<Case> cases = {
        {"a name", {L"Quarrington"}, {{Clear(L"120001:--- Benutzer "), Secret(L"Quarrington"), Clear(L", Anruf 12\r\n")}}},
        {"a phone's digits", {L"+49 7031 555-0193"},
         {{Clear(L"120002:Rückruf "), Secret(L"+49 7031 555-0193"), Clear(L" FIN WDB96340313012345\r\n")}}},
        {"a name in Cyrillic", {L"Шевченко", L"Тарас"},
         {{Clear(L"120003:Wartung für "), Secret(L"ШЕВЧЕНКО"), Clear(L" "), Secret(L"Тарас"), Clear(L", Rückruf\r\n")}}},
        {"a name beyond the basic plane", {L"𠮷野"}, {{Clear(L"120004:Name: "), Secret(L"𠮷野"), Clear(L" 様 😀\r\n")}}},
        {"forms inside longer tokens", {L"+49 1446 4502", L"Ulia"},
         {{Clear(L"120005:-s:0014464502 WDB914464502 Yulia Ulias "), Secret(L"01446-4502"), Clear(L" "), Secret(L"Ulia"),
           Clear(L".\r\n")}}},
        {"a phone's extension behind a word", {L"+49 821 5566-301"},
         {{Clear(L"120006:Rückruf "), Secret(L"0821 5566"), Clear(L" App. "), Secret(L"301"), Clear(L", Zentrale 0821 5566-0\r\n")}}},
    };
    enum class Between { Nothing, SecretLearnt, CopyMasked };
    for (const Case& c : cases) {
        const std::wstring line = c.line.Text(false);
        const std::string expected = "\xFF\xFE" + c.line.Bytes(true);
        const auto learn = [&c] {
            const afx::JobSecretsLearning together;
            for (const std::wstring& secret : c.secrets) afx::AddJobSecret(secret);
        };
        // The pieces' ends, each but the last.
        std::vector<std::vector<std::size_t>> splits;
        for (std::size_t at = 1; at < line.size(); ++at) splits.push_back({at});
        const std::size_t secretAt = c.line.pieces[0].written.size();
        for (std::size_t first = secretAt; first < secretAt + 4; ++first) {
            for (std::size_t second = first + 1; second < first + 4; ++second) splits.push_back({first, second});
        }
        for (const std::vector<std::size_t>& ends : splits) {
            for (const Between between : {Between::Nothing, Between::SecretLearnt, Between::CopyMasked}) {
                if (ends.size() > 1 && between != Between::Nothing) continue;
                std::vector<std::wstring> pieces;
                std::size_t from = 0;
                for (const std::size_t end : ends) {
                    pieces.push_back(line.substr(from, end - from));
                    from = end;
                }
                pieces.push_back(line.substr(from));
                std::wstring shown;
                for (const std::wstring& piece : pieces) shown += (shown.empty() ? L"" : L"|") + piece;
                SCOPED_TRACE(testing::Message() << c.name << ": " << win32::WideToUtf8(shown) << ", between " << static_cast<int>(between));
                ASSERT_TRUE(StartAnew());
                if (between != Between::SecretLearnt) learn();
                ASSERT_TRUE(m_log.MaskWholeLog());
                m_log.Write("\xFF\xFE", 2);
                for (std::size_t k = 0; k < pieces.size(); ++k) {
                    if (k == 1 && between == Between::SecretLearnt) learn();
                    if (k == 1 && between == Between::CopyMasked) {
                        ASSERT_TRUE(m_log.MaskWholeLog());
                    }
                    // Each flushed, as every writer of the job flushes its writes.
                    m_log.WriteString(pieces[k].c_str());
                    m_log.Flush();
                }
                const std::string disk = TempDir::read(Path());
                ASSERT_EQ(disk.size(), expected.size());
                EXPECT_TRUE(disk == expected) << win32::WideToUtf8(win32::Utf16leToWide(disk));
            }
        }
    }
}

// Two threads write lines in pieces at once, each piece taking the writer's lock alone, so their
// pieces join each other's lines in the file and a secret may stand whole only in a line that
// pieces of both wrote. Once both have written their last line end, every line of the file is
// ended, and none holds a spelling of the secret in clear, though nobody masked the file whole.
TEST_F(JobLogMasking, PiecesOfTwoThreadsJoinedInOneLineAreMaskedOnDisk) {
    const std::vector<std::vector<std::wstring>> writers = {
        {L"--- Name: Wojcie", L"chowska, Anruf\r\n"},
        {L"Wojc", L"iechowska ", L"--- \r\n"},
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(StartAnew());
        afx::AddJobSecret(L"Wojciechowska");
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (const std::vector<std::wstring>& pieces : writers) {
            threads.emplace_back([this, &pieces, &ready] {
                ++ready;
                while (ready < 2) std::this_thread::yield();
                for (int line = 0; line < 200; ++line) {
                    for (const std::wstring& piece : pieces) {
                        m_log.WriteString(piece.c_str());
                        m_log.Flush();
                    }
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        const std::string disk = TempDir::read(Path());
        const std::wstring text = win32::Utf16leToWide(disk);
        ASSERT_EQ(disk.size(), 200u * 2 * (16 + 16 + 4 + 10 + 6));
        ASSERT_TRUE(text.ends_with(L"\r\n"));
        // A line may hold the name inside a longer word ("WojcieWojciechowska"), which is no
        // spelling of it; as a word of its own it stands nowhere.
        std::size_t inClear = 0;
        std::wstring first;
        for (std::size_t at = text.find(L"Wojciechowska"); at != std::wstring::npos; at = text.find(L"Wojciechowska", at + 1)) {
            const bool wordBefore = at > 0 && std::iswalpha(static_cast<wint_t>(text[at - 1]));
            const bool wordAfter = at + 13 < text.size() && std::iswalpha(static_cast<wint_t>(text[at + 13]));
            if (wordBefore || wordAfter) continue;
            if (inClear++ == 0) first = text.substr(at < 40 ? 0 : at - 40, 80);
        }
        EXPECT_EQ(inClear, 0u) << win32::WideToUtf8(first);
        EXPECT_EQ(afx::MaskJobSecrets(text), text) << "a spelling of the secret stands in the file";
    }
}

// A piece the disk takes in part is a lost line, noted with the engine as every refused write
// is: where the part it took ends the line, or a later write ends the line it left open, that
// line is masked on disk read whole as well.
TEST_F(JobLogMasking, ALineEndedByAPieceTheDiskTookInPartIsMaskedToo) {
    struct Case {
        const char* name;
        std::vector<std::wstring> pieces;
        std::size_t refused;   // the piece the disk takes in part
        std::size_t takes;     // of it, so many characters
        std::wstring masked;   // the file's text once the last piece returned
    };
    const std::vector<Case> cases = {
        {"the part taken ends the line", {L"--- Name: Quarr", L"ington\r\nnext line\r\n"}, 1, 12,
         L"--- Name: ***********\r\nnext"},
        {"a later write ends it", {L"--- Name: Quarr", L"ington, Anruf\r\n", L" danach Quarrington\r\n"}, 1, 10,
         L"--- Name: ***********, An danach ***********\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afx::ForgetJobSecrets();
        TempDir dir;
        CDCFlashData engine;
        engine.m_strLogFilePath = CString((dir / "job.log").wstring());
        CJobLogFile log{engine};
        ASSERT_TRUE(log.Open((dir / "job.log").wstring().c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
        afx::AddJobSecret(L"Quarrington");
        std::size_t length = 0;
        for (std::size_t k = 0; k < c.pieces.size(); ++k) {
            if (k == c.refused) {
                SetStdioFileSizeLimitForTesting(L"job.log", 2 * (length + c.takes));
                EXPECT_THROW(log.WriteString(c.pieces[k].c_str()), CFileException);
                SetStdioFileSizeLimitForTesting(L"", 0);
                length += c.takes;
                continue;
            }
            log.WriteString(c.pieces[k].c_str());
            log.Flush();
            length += c.pieces[k].size();
        }
        EXPECT_FALSE(engine.LogWriteFailureText().IsEmpty()) << "the line the disk took in part is lost";
        EXPECT_EQ(win32::Utf16leToWide(TempDir::read(dir / "job.log")), c.masked);
    }
    afx::ForgetJobSecrets();
}

// The bytes this process has read and written through the system so far (read, pread, write:
// the kernel's own count, whatever the machine's speed).
struct ProcessIo {
    unsigned long long read = 0;
    unsigned long long written = 0;
};
ProcessIo CountedIo() {
    std::ifstream io("/proc/self/io");
    ProcessIo counted;
    std::string field;
    unsigned long long value = 0;
    while (io >> field >> value) {
        if (field == "rchar:") counted.read = value;
        if (field == "wchar:") counted.written = value;
    }
    return counted;
}

// Thousands of lines each written in pieces: every one joins a line, which its writer reads and
// masks once more as it ends, that line alone, and the whole masking still reads and rewrites the
// file a few times at most, not once for every joined line (which for 10,000 lines would move
// thousands of times the file's bytes). The kernel's count of the bytes the process moved tells
// the two apart; what the masking costs is measured by bench_log (MaskWholeLogOfPieces,
// WriteLogLinesInPieces).
TEST_F(JobLogMasking, ManyLinesWrittenInPiecesCostTheMaskingLittle) {
    if (!fs::exists("/proc/self/io")) GTEST_SKIP() << "the system counts no process's bytes (/proc/self/io)";
    afx::AddJobSecret(L"Quarrington");
    afx::AddJobSecret(L"BFE1");
    for (const int lines : {2500, 10000}) {
        SCOPED_TRACE(lines);
        m_log.Close();
        fs::remove(Path());
        const ProcessIo before = CountedIo();
        ASSERT_TRUE(m_log.Open(Path().wstring().c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
        EXPECT_TRUE(m_log.MaskWholeLog());
        for (int line = 0; line < lines; ++line) {
            m_log.WriteString(L"12:00:00 CEcu Send --- ");
            m_log.WriteString(L"Name: Quarr");
            m_log.WriteString(L"ington\r\n");
        }
        std::wstring copy;
        EXPECT_TRUE(m_log.MaskWholeLog(&copy));
        m_log.Flush();
        const ProcessIo after = CountedIo();
        EXPECT_EQ(copy.find(L"Quarrington"), std::wstring::npos);
        EXPECT_EQ(copy.size(), static_cast<std::size_t>(lines) * 42);
        const unsigned long long size = fs::file_size(Path());
        // Room for the counts' own reading of /proc and for each ended line's reading.
        const unsigned long long bound = 4 * size + 64 * 1024 + 16ULL * 3 * static_cast<unsigned long long>(lines);
        EXPECT_LE(after.read - before.read, bound) << size << " bytes in the file";
        EXPECT_LE(after.written - before.written, bound) << size << " bytes in the file";
    }
}

}  // namespace

namespace {

// Secrets that overlap, nest, stand beside the fixed words they begin, fill the user's id, or
// hold letters beyond the basic plane: known before the line is written or learnt late, in a
// wide line and in single bytes, the union of their characters is masked in the form the line
// was written in ("*" in each UTF-16 unit of a letter beyond the basic plane, as the late
// masking writes it), and no other byte changes, so the file keeps every byte's place. One
// writer serves all rows, each a new job of the process with a new file and a forgotten set:
// a set learnt again as it stood at the last whole masking is no reason to skip the file.
TEST_F(JobLogMasking, OverlappingSecretsAreMaskedInTheirUnitsAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<std::wstring> secrets;
        std::vector<std::wstring> fixed;
        ModelLine line;
    };
    const std::vector<Case> cases = {
        {"overlapping", {L"Marie-Luise", L"Luise Kraft"}, {}, {{Clear(L"Frau "), Secret(L"Marie-Luise Kraft"), Clear(L" ruft\r\n")}}},
        {"nested", {L"Annabelle", L"Belle", L"Anna"}, {},
         {{Clear(L"x "), Secret(L"Annabelle"), Clear(L" und "), Secret(L"Anna"), Clear(L" "), Secret(L"belle"), Clear(L"\r\n")}}},
        {"beginning a fixed word", {L"Chan"}, {L"OpenChannel"}, {{Clear(L"OpenChannel -> Ok, "), Secret(L"Chan"), Clear(L" channel=3\r\n")}}},
        {"a fixed word's beginning", {L"Open"}, {L"OpenChannel"}, {{Clear(L"OpenChannel "), Secret(L"Open"), Clear(L"\r\n")}}},
        {"filling the id", {L"BFE1", L"Erika"}, {}, {{Clear(L"UserID: U7-"), Secret(L"BFE1"), Clear(L" "), Secret(L"Erika"), Clear(L" UBFE1ErikaX (Name: "), Secret(L"Erika"), Clear(L")\r\n")}}},
        {"inside longer tokens", {L"+49 1446 4502", L"Ulia"}, {},
         {{Clear(L"-s:0014464502 WDB914464502 Yulia Ulias 31 30 01 44 64 50 20 "), Secret(L"01446-4502"), Clear(L" "), Secret(L"Ulia"), Clear(L".\r\n")}}},
        {"beyond the basic plane", {L"𠮷野", L"野田"}, {}, {{Clear(L"Name: "), Secret(L"𠮷野田"), Clear(L" 様 😀\r\n")}}},
        {"a key of surrogate pairs", {L"𝔅𝔉𝔈1"}, {}, {{Clear(L"Key "), Secret(L"𝔅𝔉𝔈1"), Clear(L", 𝔄\r\n")}}},
    };
    // Late after known before: the row's set as the last whole masking had it.
    for (const Case& c : cases) {
        for (const bool late : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << ", late " << late);
            ASSERT_TRUE(StartAnew());
            for (const std::wstring& fixed : c.fixed) afx::AddJobFixedText(fixed);
            // A row's secrets come with one answer and are learnt together: masked on disk at once,
            // one after the other, the first would leave the second no whole spelling to find.
            const auto learn = [&c] {
                const afx::JobSecretsLearning together;
                for (const std::wstring& secret : c.secrets) afx::AddJobSecret(secret);
            };
            if (!late) learn();
            std::vector<ModelLine> lines = {c.line};
            // The same line in single bytes, where the code page holds it.
            if (win32::AnsiToWide(win32::WideToAnsi(c.line.Text(false))) == c.line.Text(false)) {
                lines.push_back(c.line);
                lines.back().form = afx::TextForm::SingleBytes;
            }
            std::string expected;
            std::wstring expectedText;
            for (const ModelLine& line : lines) {
                line.WriteInto(m_log);
                expected += line.Bytes(true);
                expectedText += line.Text(true);
            }
            if (late) learn();
            std::wstring copy;
            ASSERT_TRUE(m_log.MaskWholeLog(&copy));
            m_log.Flush();
            EXPECT_EQ(TempDir::read(Path()), expected);
            EXPECT_EQ(copy, expectedText);
        }
    }
}

}  // namespace
