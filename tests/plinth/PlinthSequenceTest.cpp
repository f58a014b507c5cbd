// The key calculation against the loopback back-end: the sequence online and offline, the
// release fallback, the configuration, and every way the key request can fail.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <memory>
#include <optional>
#include <thread>

#include "KeyAnswerForms.h"
#include "PlinthFixture.h"
#include "plinth/PlinthApp.h"
#include "ScopedWaitScale.h"
#include "SocketRefusal.h"
#include "seedkey/SeedKey.h"

namespace {

using backend::Fault;
using backend::RequestKind;

std::vector<RequestKind> Kinds(const std::vector<backend::ReceivedRequest>& requests) {
    std::vector<RequestKind> kinds;
    for (const auto& request : requests) kinds.push_back(request.kind);
    return kinds;
}

bool Holds(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

class PlinthSequence : public PlinthTest {
protected:
    // The time-out bounds a whole exchange: one of a megabyte each way needs more than the
    // usual five seconds on a slow or sanitized build. At the tests' wait scale 0 every peer
    // time-out shrinks to its floor of one second, so these exchanges run at scale 1.
    void UseTimeoutForLongExchanges() {
        m_scale.Use("1");
        m_shop.SetVeldSetting(L"HARVEL", L"DBLTimeoutPlinth", L"60");
    }
    ScopedWaitScale m_scale;
    std::wstring ExpectedKey(KeyRecord& record) const {
        return win32::AnsiToWide(*seedkey::KeyTextForSeedText(win32::WideToAnsi(record.seed().str())));
    }
    // The key of the one key request, as the client must have taken it.
    void ExpectNoSecretsInLog(const std::wstring& key) {
        const std::wstring log = Log();
        EXPECT_FALSE(Holds(log, key)) << "key in the log";
        for (const wchar_t* secret : {L"Mustermann", L"Erika", L"+49 711", L"erika@werkstatt.example"}) {
            EXPECT_FALSE(Holds(log, secret)) << secret;
        }
    }
};

TEST_F(PlinthSequence, OnlineTheKeyOfTheSeedComesBackAfterReleaseMaintenanceAndUserData) {
    KeyRecord record;
    const Outcome outcome = FetchKey(record);
    EXPECT_EQ(outcome.created, 1);
    EXPECT_EQ(outcome.sent, 1);
    EXPECT_EQ(outcome.key, ExpectedKey(record));
    EXPECT_EQ(Kinds(m_backend.server().Received()),
              (std::vector{RequestKind::ReleaseInfo, RequestKind::MaintenanceData, RequestKind::UserData,
                           RequestKind::KeyCalculation}));
    const std::string request = m_backend.server().ReceivedOf(RequestKind::KeyCalculation).at(0);
    EXPECT_NE(request.find("<onlineFlag>true</onlineFlag>"), std::string::npos);
    EXPECT_TRUE(Holds(Log(), L"UserID: U4711 (Name: ****, **** Tel: **** FAX: **** mailto:****)")) << Log();
    ExpectNoSecretsInLog(outcome.key.str());
    // The key stays for the caller after the library was destroyed.
    EXPECT_EQ(PlinthGetZKBKey(), outcome.key);
}

TEST_F(PlinthSequence, AMaintenanceStatusOtherThanZeroWorksOfflineWithoutUserData) {
    m_backend.server().SetMaintenanceStatus("1");
    KeyRecord record;
    const Outcome outcome = FetchKey(record);
    EXPECT_EQ(outcome.sent, 1);
    EXPECT_EQ(outcome.key, ExpectedKey(record));
    EXPECT_EQ(Kinds(m_backend.server().Received()),
              (std::vector{RequestKind::ReleaseInfo, RequestKind::MaintenanceData, RequestKind::KeyCalculation}));
    EXPECT_TRUE(Holds(Log(), L"UserID: OFFLINEUSER")) << Log();
}

TEST_F(PlinthSequence, WithoutReleaseInformationTheFallbackDecides) {
    m_shop.SetProgramSetting(L"Online", L"ascReleaseVersion", L"7.3");
    m_shop.SetProgramSetting(L"Online", L"xmlSchemaVersion", L"1.0");
    m_shop.SetProgramSetting(L"Online", L"xmlSchemaName", L"fennik_v73.xsd");
    m_backend.server().ScriptFault(RequestKind::ReleaseInfo, 0, Fault::Garbage);
    KeyRecord record;

    const Outcome refused = FetchKey(record, 1, 0);
    EXPECT_EQ(refused.created, 0);
    EXPECT_EQ(Kinds(m_backend.server().Received()), (std::vector{RequestKind::ReleaseInfo}));
    EXPECT_TRUE(Holds(Log(), L"Die DBL-Version konnte nicht ermittelt werden.")) << Log();

    const Outcome fallback = FetchKey(record, 1, 1);
    EXPECT_EQ(fallback.sent, 1);
    const std::string request = m_backend.server().ReceivedOf(RequestKind::KeyCalculation).at(0);
    EXPECT_NE(request.find("<header version=\"7.3\" testMode=\"false\">"), std::string::npos) << request;
    EXPECT_NE(request.find("xsi:noNamespaceSchemaLocation=\"fennik_v73.xsd\""), std::string::npos) << request;
}

TEST_F(PlinthSequence, TheHighestReleaseWinsAndTheFirstOfEqualOnes) {
    struct Case {
        std::vector<backend::ReleaseBlock> blocks;
        const char* header;
    };
    const Case cases[] = {
        {{{"1.10", "1.0", "a.xsd"}, {"1.9", "1.0", "b.xsd"}}, "<header version=\"1.10\""},
        {{{"2.0", "1.0", "a.xsd"}, {"20", "1.0", "b.xsd"}}, "<header version=\"2.0\""},
        {{{"1.0", "1.0", "a.xsd"}, {"1.0.1", "1.1", "b.xsd"}}, "<header version=\"1.0.1\""},
    };
    for (const Case& c : cases) {
        m_backend.server().SetReleaseBlocks(c.blocks);
        KeyRecord record;
        ASSERT_EQ(FetchKey(record).sent, 1);
        const auto requests = m_backend.server().ReceivedOf(RequestKind::KeyCalculation);
        EXPECT_NE(requests.back().find(c.header), std::string::npos) << c.header;
    }
}

// Outside values with line breaks and other control characters, through the log lines that
// carry them (the user id's row, the answers' copies, the rows of a failed check, the
// requests' lines): every line of the log begins with its time, the forged line begins none,
// and the exchange's copy of an answer padded with line feeds is no longer than the answer.
TEST_F(PlinthSequence, OutsideValuesStayOnTheirLogLine) {
    const std::string forged = "235959:MakeRueckDoku():Die R\xFC" "ckdokumentation wurde erfolgreich durchgef\xFChrt.";
    const std::string padding(200000, '\n');
    const struct {
        const char* name;
        backend::RequestKind kind;
        std::string answer;
    } cases[] = {
        {"UserIdWithReferences", RequestKind::UserData,
         "<f><response><status>0</status><responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"userId\">U1&#13;&#10;" +
             forged + "</data></responseData></response></f>"},
        {"UserIdWithLineBreaks", RequestKind::UserData,
         "<f><response><status>0</status><responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"userId\">U1\r\n" +
             forged + "\r" + forged + "\x0B\x1B[2J</data></responseData></response></f>"},
        {"ReleaseWithControls", RequestKind::ReleaseInfo,
         "<f><response><status>0</status><responseData id=\"1\" type=\"releaseMetaData\"><data type=\"string\" "
         "id=\"ascReleaseVersion\">1.1&#13;" + forged + "</data><data type=\"string\" id=\"xmlSchemaVersion\">1.0</data>"
         "<data type=\"string\" id=\"xmlSchemaName\">x&#10;" + forged + "</data></responseData></response></f>"},
        {"AKeyAnswerPaddedWithLineFeeds", RequestKind::KeyCalculation,
         "<f><response><status>1</status>" + padding + "<m>\r\n" + forged + "</m>" + padding + "</response></f>"},
        {"AnAnswerThatIsNoXml", RequestKind::KeyCalculation, "<f>\r\n" + forged + "\r\n&</f>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_backend.server().SetAnswer(c.kind, c.answer);
        KeyRecord record;
        record.variant() = L"V\r\n" + win32::AnsiToWide(forged);
        FetchKey(record);
        m_backend.server().SetAnswer(c.kind, std::nullopt);
    }
    const std::wstring log = Log();
    std::size_t lines = 0, longest = 0;
    for (std::size_t at = log.starts_with(L'\xFEFF') ? 1 : 0; at < log.size();) {
        const std::size_t end = std::min(log.find(L"\r\n", at), log.size());
        const std::wstring line = log.substr(at, end - at);
        at = end + 2;
        ++lines;
        longest = std::max(longest, line.size());
        ASSERT_GE(line.size(), 7u) << win32::WideToUtf8(line);
        EXPECT_TRUE(std::all_of(line.begin(), line.begin() + 6, iswdigit) && line[6] == L':') << win32::WideToUtf8(line);
        EXPECT_EQ(line.find_first_of(L"\r\n\x0B\x1B"), std::wstring::npos) << win32::WideToUtf8(line);
        EXPECT_NE(line.rfind(L"235959:MakeRueckDoku", 0), 0u);
    }
    EXPECT_GT(lines, 20u);
    // The copy of the padded answer: the answer itself, its line feeds shown, and its time.
    EXPECT_LE(longest, std::string("<f><response><status>1</status>").size() + 2 * padding.size() + 200) << "longer than the answer";
}

TEST_F(PlinthSequence, AnEmptyUserIdIsTheOnlineUserAndAnswersWithoutUserDataKeepTheLastOne) {
    KeyRecord record;
    m_backend.server().SetUserData(backend::UserRecord{"", "Mustermann", "Erika", "", "", ""});
    EXPECT_EQ(FetchKey(record).sent, 1);
    m_backend.server().SetUserData(std::nullopt);
    EXPECT_EQ(FetchKey(record).sent, 1);
    m_backend.server().SetUserData(backend::UserRecord{"U0815", "", "", "", "", ""});
    EXPECT_EQ(FetchKey(record).sent, 1);

    const std::wstring log = Log();
    const std::size_t first = log.find(L"UserID: ONLINEUSER (");
    const std::size_t second = log.find(L"UserID: ONLINEUSER (", first + 1);
    EXPECT_NE(second, std::wstring::npos) << Log();
    EXPECT_NE(log.find(L"UserID: U0815 (", second), std::wstring::npos) << Log();
}

struct KeyFailure {
    const char* name;
    Fault fault;
    RequestKind on;                           // the request that meets the fault
    std::optional<std::string> keyOverride;   // the key element's text in the answer
    const char* seed;
    int code;                                 // what the key request ends in
    std::vector<std::wstring> rows;           // texts that the log must hold
    std::optional<socketrefusal::Call> refused = std::nullopt;   // the system refuses this call of the key request
};

void PrintTo(const KeyFailure& c, std::ostream* out) { *out << c.name; }

class PlinthKeyFailures : public PlinthSequence, public ::testing::WithParamInterface<KeyFailure> {
protected:
    void TearDown() override {
        socketrefusal::Clear();
        PlinthSequence::TearDown();
    }
};

TEST_P(PlinthKeyFailures, EndInTheirCodeAndRowsAndLeaveTheEarlierKey) {
    const KeyFailure& c = GetParam();
    m_shop.SetVeldSetting(L"HARVEL", L"DBLTimeoutPlinth", L"1");
    // A key of an earlier calculation in the same process.
    KeyRecord earlier;
    earlier.seed() = L"0102";
    ASSERT_EQ(FetchKey(earlier).sent, 1);
    const CString earlierKey = PlinthGetZKBKey();

    if (c.fault != Fault::None) m_backend.server().ScriptFault(c.on, 2, c.fault);
    m_backend.server().SetKeyOverride(c.keyOverride);
    KeyRecord record;
    record.seed() = win32::AnsiToWide(c.seed);
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = FetchKey(record, 1, 1, [&] {
        if (c.refused) socketrefusal::RefuseNext(*c.refused);
    });
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(outcome.created, 1);
    EXPECT_EQ(outcome.sent, c.code);
    EXPECT_EQ(PlinthGetZKBKey(), earlierKey);
    const std::wstring log = Log();
    for (const std::wstring& row : c.rows) EXPECT_TRUE(Holds(log, row)) << win32::WideToUtf8(row) << "\n" << win32::WideToUtf8(log);
    // The time-out of one second bounds each exchange as a whole, and nothing else waits: a
    // trickled answer read to its end would take minutes (a byte each half second), a stalled
    // one for ever. The bound leaves a busy machine room.
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_FALSE(Holds(log, earlierKey.str())) << "key in the log";
}

const std::wstring kPortRow = L"Der Socket konnte nicht mit dem Port 127.0.0.1:";
const std::wstring kNotEvaluated = L"Die Antwort konnte nicht ausgewertet werden.";
const std::wstring kNotReceived = L"Die Antwort konnte nicht empfangen werden.";
const std::wstring kNoAnswerInOneSecond = L"Die DBL hat nicht innerhalb von 1 Sekunden geantwortet.";

INSTANTIATE_TEST_SUITE_P(
    KeyRequest, PlinthKeyFailures,
    ::testing::Values(
        KeyFailure{"Refused", Fault::RefuseAfterwards, RequestKind::UserData, std::nullopt, "1A2B", -2, {kPortRow}},
        KeyFailure{"SendRefused", Fault::None, RequestKind::KeyCalculation, std::nullopt, "1A2B", -3,
                   {L"Die folgenden Daten konnten nicht gesendet werden:"}, socketrefusal::Call::Send},
        KeyFailure{"ShutdownRefused", Fault::None, RequestKind::KeyCalculation, std::nullopt, "1A2B", -4,
                   {L"Die Funktion 'shutdown' konnte auf dem Socket nicht ausgeführt werden."},
                   socketrefusal::Call::Shutdown},
        // The server resets the connection instead of answering.
        KeyFailure{"ClosedEarly", Fault::CloseEarly, RequestKind::KeyCalculation, std::nullopt, "1A2B", -5, {kNotReceived}},
        KeyFailure{"Stalled", Fault::Stall, RequestKind::KeyCalculation, std::nullopt, "1A2B", -5,
                   {kNotReceived, kNoAnswerInOneSecond}},
        // A byte every half second: each arrives well within the time-out, the answer does not.
        KeyFailure{"Trickled", Fault::Trickle, RequestKind::KeyCalculation, std::nullopt, "1A2B", -5,
                   {kNotReceived, kNoAnswerInOneSecond}},
        KeyFailure{"Oversize", Fault::Oversize, RequestKind::KeyCalculation, std::nullopt, "1A2B", -6,
                   {L"Die empfangenen Daten konnten nicht gepuffert werden."}},
        KeyFailure{"Garbage", Fault::Garbage, RequestKind::KeyCalculation, std::nullopt, "1A2B", -8,
                   {L"Response: [Antwort von 56 Bytes, nicht protokolliert: kein XML ab Byte 0 (Zeile 1, Spalte 1)", kNotEvaluated}},
        KeyFailure{"SeedNoHex", Fault::None, RequestKind::KeyCalculation, std::nullopt, "XYZ!", -8,
                   {L"Response: <?xml", L"<status>1</status>", kNotEvaluated}},
        KeyFailure{"EmptyKeyElement", Fault::None, RequestKind::KeyCalculation, std::string(), "1A2B", -8,
                   {L"<data type=\"string\" id=\"key\"></data>", kNotEvaluated}}),
    [](const auto& param) { return std::string(param.param.name); });

// A time-out of more seconds than a poll's milliseconds can hold waits as long as it can
// (2,147,483 seconds), not a wrapped-around fraction of a second, nor nothing at all.
TEST_F(PlinthSequence, ATimeOutBeyondWhatAPollHoldsIsBoundedNotWrapped) {
    m_scale.Use("1");
    for (const wchar_t* timeout : {L"4294968", L"2147484"}) {
        SCOPED_TRACE(win32::WideToUtf8(timeout));
        LoopbackBackend backend;
        backend.Configure(m_shop);
        m_shop.SetVeldSetting(L"HARVEL", L"DBLTimeoutPlinth", timeout);
        backend.server().ScriptFault(RequestKind::KeyCalculation, 1, Fault::Stall);
        std::thread stopper([&backend] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            backend.server().Stop();
        });
        KeyRecord record;
        const auto started = std::chrono::steady_clock::now();
        const Outcome outcome = FetchKey(record);
        const auto took = std::chrono::steady_clock::now() - started;
        stopper.join();
        EXPECT_LT(outcome.sent, 0);
        EXPECT_GE(took, std::chrono::milliseconds(1100)) << "the exchange gave up before the server went";
        EXPECT_FALSE(Holds(Log(), L"nicht innerhalb von")) << win32::WideToUtf8(Log());
    }
}

TEST_F(PlinthSequence, AKeyBehindACutBase64PayloadStaysOutOfTheLog) {
    // The payload's cut runs from behind "base64Binary" to the next "/data", past the marker
    // that names the key secret.
    m_backend.server().SetAnswer(RequestKind::KeyCalculation,
                                 "<response><status>0</status><x type=\"base64Binary\">QUJDRA==</x>"
                                 "<data type=\"string\" id=\"key\" ref=\"/data\">1A2B</data></response>");
    KeyRecord record;
    record.seed() = L"0102";
    const Outcome outcome = FetchKey(record);
    EXPECT_EQ(outcome.sent, 1);
    EXPECT_EQ(outcome.key, L"1A2B");
    const std::wstring log = Log();
    EXPECT_FALSE(Holds(log, L"1A2B")) << "key in the log";
    EXPECT_TRUE(Holds(log, L"<response><status>0</status><x type=\"base64Binary\">QUJDRA.../data></response>"))
        << win32::WideToUtf8(log);
}

class PlinthKeyAnswerForms : public PlinthSequence, public ::testing::WithParamInterface<KeyAnswerForm> {};

TEST_P(PlinthKeyAnswerForms, GiveTheKeyOnlyWhenWholeWithTheirOwnStatusZeroAndNeverLogIt) {
    const KeyAnswerForm& form = GetParam();
    const std::string key = "QXZ7";
    KeyRecord earlier;
    ASSERT_EQ(FetchKey(earlier).sent, 1);
    const CString earlierKey = PlinthGetZKBKey();

    m_backend.server().SetAnswer(RequestKind::KeyCalculation, KeyAnswer(form, key));
    KeyRecord record;
    const Outcome outcome = FetchKey(record);
    EXPECT_EQ(outcome.sent, form.taken ? 1 : -8);
    EXPECT_EQ(PlinthGetZKBKey(), form.taken ? CString(L"QXZ7") : earlierKey);
    const std::wstring log = Log();
    EXPECT_EQ(Holds(log, L"Die Antwort konnte nicht ausgewertet werden."), !form.taken);
    // Not even the part of a key that an answer cut short holds. Text that no element says is
    // the key is no secret.
    if (form.noKeyElement) return;
    for (const wchar_t* secret : {L"QXZ7", L"QX"}) EXPECT_FALSE(Holds(log, secret)) << win32::WideToUtf8(log);
}

INSTANTIATE_TEST_SUITE_P(KeyRequest, PlinthKeyAnswerForms, ::testing::ValuesIn(KeyAnswerForms()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PlinthSequence, AKeyRequestThatDoesNotFitIsNotSentAndTakesNoKey) {
    // A schema name that leaves the user-data request just inside the send buffer and puts
    // the key request beyond it; a server that would answer even an empty request with a key.
    m_backend.server().SetReleaseBlocks({{"1.10", "1.0", std::string(999300, 's')}});
    UseTimeoutForLongExchanges();
    m_backend.server().SetAnswer(RequestKind::Unknown, m_backend.server().AnswerFor(
                                                           "<businesscase>KeyCalculation</businesscase>"
                                                           "<data type=\"string\" id=\"seed\">1A2B</data>"));
    const CString keyBefore = PlinthGetZKBKey();
    KeyRecord record;
    const Outcome outcome = FetchKey(record);
    EXPECT_EQ(outcome.created, 0);
    EXPECT_EQ(outcome.sent, 0);
    EXPECT_EQ(PlinthGetZKBKey(), keyBefore);
    EXPECT_EQ(Kinds(m_backend.server().Received()),
              (std::vector{RequestKind::ReleaseInfo, RequestKind::MaintenanceData, RequestKind::UserData}));
    EXPECT_TRUE(Holds(Log(), L"Die XML-Daten konnten nicht erzeugt werden.")) << "row 125";
}

TEST_F(PlinthSequence, AKeyElementGivesItsFirstFourCharactersAndNeverTheClosingTag) {
    const struct {
        const char* element;
        const wchar_t* key;
    } cases[] = {{"A1B2C3", L"A1B2"}, {"7F", L"7F"}, {"abcd", L"abcd"}};
    for (const auto& c : cases) {
        m_backend.server().SetKeyOverride(std::string(c.element));
        KeyRecord record;
        const Outcome outcome = FetchKey(record);
        EXPECT_EQ(outcome.sent, 1) << c.element;
        EXPECT_EQ(outcome.key, c.key) << c.element;
    }
    EXPECT_FALSE(Holds(Log(), L"A1B2")) << "key in the log";
}

TEST_F(PlinthSequence, AnAnswerOf999999BytesFitsAndOneMoreDoesNot) {
    UseTimeoutForLongExchanges();
    m_backend.server().SetKeyOverride(std::string());
    const std::size_t frame = m_backend.server().AnswerFor("<businesscase>KeyCalculation</businesscase>").size();
    const struct {
        std::size_t answer;
        int sent;
    } cases[] = {{999999, 1}, {1000000, -6}};
    for (const auto& c : cases) {
        // Each case a job of its own: the first one's key of nearly a megabyte is not masked in
        // every answer of the second.
        afx::ForgetJobSecrets();
        m_backend.server().SetKeyOverride("C0DE" + std::string(c.answer - frame - 4, 'x'));
        KeyRecord record;
        const Outcome outcome = FetchKey(record);
        EXPECT_EQ(outcome.sent, c.sent) << c.answer;
        if (c.sent == 1) {
            EXPECT_EQ(outcome.key, L"C0DE");
        }
    }
    EXPECT_TRUE(Holds(Log(), L"Die empfangenen Daten konnten nicht gepuffert werden."));
}

// The heap in use, small blocks and mapped ones.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Whether the heap in use can be read: a sanitizer's allocator reports none at all.
bool HeapIsVisible() {
    const std::size_t before = HeapInUse();
    const auto block = std::make_unique<char[]>(4 * 1024 * 1024);
    block[0] = 1;
    return HeapInUse() >= before + 4 * 1024 * 1024;
}

TEST_F(PlinthSequence, TheClientTakesItsExchangeMemoryOnlyForItsExchangesAndGivesItBack) {
    if (!HeapIsVisible()) GTEST_SKIP() << "this build's allocator does not report the heap in use";
    constexpr std::size_t kSlack = 256 * 1024;
    KeyRecord record;
    // A first calculation, so that what the log and the formatter keep for good is taken.
    ASSERT_EQ(FetchKey(record).sent, 1);
    const std::size_t before = HeapInUse();
    {
        // As the library is loaded: a client that may never reach the back-end.
        CPlinthApp loaded;
        EXPECT_LT(HeapInUse(), before + kSlack);
        ASSERT_TRUE(loaded.AppendReceived("<response/>", 11));
        EXPECT_EQ(loaded.ReceivedBytes(), "<response/>");
    }
    ASSERT_EQ(FetchKey(record).sent, 1);
    EXPECT_LT(HeapInUse(), before + kSlack) << "the exchange buffers stay after the client was destroyed";
}

TEST_F(PlinthSequence, AServerThatIsGoneIsAFailedConnect) {
    KeyRecord record;
    ASSERT_EQ(Create(), 1);
    ASSERT_EQ(PlinthCreateXMLData_KeyCalculation(record.get()), 1);
    m_backend.server().Stop();
    EXPECT_EQ(PlinthSendXMLData_KeyCalculation_ToDBL(record.get()), -2);
    PlinthDestroyDLL();
    EXPECT_TRUE(Holds(Log(), kPortRow + std::to_wstring(m_backend.port()) + L" verbunden werden.")) << Log();
}

TEST_F(PlinthSequence, MissingConfigurationFailsTheCreationWithItsRows) {
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        bool programIni;
        std::wstring row;
    };
    const Case cases[] = {
        // The missing setting's default, looked for beside the caller's ini.
        {L"Setting", L"PathToVeldHarvelInf", nullptr, true, L"/Kestrin/ERROR' konnte nicht gefunden werden."},
        {L"Setting", L"VELDinfName", L"NOWHERE.INF", true, L"NOWHERE.INF' konnte nicht gefunden werden."},
        {L"HARVEL", L"DBLAdress", nullptr, false, L"Section: HARVEL; Key: DBLAdress"},
        {L"HARVEL", L"DBLAdressPlinth", L"ERROR", false, L"Section: HARVEL; Key: DBLAdressPlinth"},
    };
    for (const Case& c : cases) {
        Workshop shop;
        LoopbackBackend backend;
        backend.Configure(shop);
        if (c.programIni) shop.SetProgramSetting(c.section, c.key, c.value);
        else shop.SetVeldSetting(c.section, c.key, c.value);
        CString folder;
        CString ini = Workshop::Wide(shop.programIni()).c_str();
        EXPECT_EQ(PlinthCreateDLL(&folder, &ini, &m_log, 1, 1, 1, 0, 1), 0) << c.key;
        EXPECT_TRUE(Holds(Log(), c.row)) << win32::WideToUtf8(c.row);
    }
    EXPECT_TRUE(Holds(Log(), L"Die DBL-Konfiguration konnte nicht ermittelt werden."));
}

TEST_F(PlinthSequence, TheWorkshopIniIsFoundAbsoluteAsWellAsBesideTheCallersIni) {
    m_shop.SetProgramSetting(L"Setting", L"PathToVeldHarvelInf", Workshop::Wide(m_shop.root() / "Veld").c_str());
    EXPECT_EQ(Create(), 1);
    PlinthDestroyDLL();
    m_shop.SetProgramSetting(L"Setting", L"PathToVeldHarvelInf", L".\\..\\Veld");
    EXPECT_EQ(Create(), 1);
    PlinthDestroyDLL();
}

TEST_F(PlinthSequence, TheLogLevelChoosesTheLineFormAndAnsiLogsGetBytes) {
    KeyRecord record;
    ASSERT_EQ(Create(1, 1, 4), 1);
    ASSERT_EQ(PlinthCreateXMLData_KeyCalculation(record.get()), 1);
    PlinthDestroyDLL();
    EXPECT_TRUE(Holds(Log(), L"092653:::CreateXMLData():UserID: U4711")) << Log();

    m_log.Close();
    ASSERT_TRUE(m_log.Open(Workshop::Wide(m_logDir / "ansi.log").c_str(),
                           CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
    ASSERT_EQ(Create(1, 1, 1, 0), 1);
    ASSERT_EQ(PlinthCreateXMLData_KeyCalculation(record.get()), 1);
    PlinthDestroyDLL();
    m_log.Flush();
    EXPECT_NE(TempDir::read(m_logDir / "ansi.log").find("092653:UserID: U4711 (Name: ****"), std::string::npos);
}

}  // namespace
