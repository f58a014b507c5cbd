// The demo's DC-flash job with the runtime's debug and channel trace switched on, its key from
// the loopback back-end or from the operator, and the user's data beyond the code page repeated
// in the key's answer: no spelling of a secret stands in the log, in the reports and their log
// copy, or in what the program writes to stdout and stderr. The user's id stays in the clear
// but for the characters of a secret it holds, and so does every line that holds only a part of a secret: the baud rate, the runtime's
// return values, the reports' names.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoJob.h"
#include "JobRecords.h"
#include "LoopbackBackend.h"
#include "ProgramRunFixture.h"
#include "SecretSpellings.h"
#include "seedkey/SeedKey.h"
#include "win32/CodePage.h"

namespace {

const backend::UserRecord kUser{"qu.quarrington", "Quarrington", "Δημήτρης", "+49 7031 555-0193", "0711 17-0",
                                "michał.straßer@zwetschgenhof.example"};
// The demo back-end's user: the baud rate 500000, the return values and the reports' names of
// the demo job hold runs of its phone and fax ("0000", "711").
const backend::UserRecord kDemoUser{"U4711", "Mustermann", "Erika", "+49 711 0000", "+49 711 0001", "erika@werkstatt.example"};

class SecretRun : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        m_backend.Configure(WorkshopRoot() / "Veld" / "VELD.INF");
        m_backend.server().SetUserData(m_user);
        SetIni(L"Dorvex", L"EnableDORVEXDebug", L"1");
        SetIni(L"Dorvex", L"EnableDORVEXChannelDebug", L"1");
    }

    // The job as a child process, stdout and stderr into one file.
    void RunJob() const {
        const pid_t child = StartChild(kDemoJob, ChildStart{});
        ASSERT_GE(child, 0);
        const int status = WaitChild(child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // The key of the demo ECU's seed, as the back-end worked it out for the job's first run.
    std::string KeyOfTheSeed() {
        RunJob();
        const auto requests = m_backend.server().ReceivedOf(backend::RequestKind::KeyCalculation);
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty()) return {};
        const std::string marker = "id=\"seed\">";
        const std::string& request = requests.at(0);
        const std::size_t at = request.find(marker) + marker.size();
        // The run under test starts with an empty outbox.
        fs::remove_all(ProgramFolder() / "Outbox");
        return seedkey::KeyTextForSeedText(request.substr(at, request.find('<', at) - at)).value_or("");
    }

    // Every place the job writes to holds no spelling of any secret, and the run went through
    // with the runtime's trace.
    void ExpectNoSecretAnywhere(const std::string& key) const {
        std::vector<std::wstring> secrets = {win32::Utf8ToWide(key)};
        for (const std::string* field : {&m_user.userName, &m_user.firstName, &m_user.phone, &m_user.fax, &m_user.email}) {
            secrets.push_back(win32::Utf8ToWide(*field));
        }
        const std::wstring log = Log();
        EXPECT_NE(log.find(L"DMDiagServiceIOSetStringPrepParam"), std::wstring::npos) << "the runtime's trace is on";
        const std::vector<std::string> reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "") << log;
        const std::vector<std::pair<const char*, std::wstring>> places = {
            {"the log", log},
            {"the first report", win32::Utf8ToWide(ReportWithoutAttachments(reports[0]))},
            {"the second report", win32::Utf8ToWide(ReportWithoutAttachments(reports[1]))},
            {"the report's log copy", win32::AnsiToWide(ReportLogCopy(reports[1]))},
            {"stdout and stderr", win32::Utf8ToWide(TempDir::read(DialogFile()))},
        };
        for (const auto& [place, text] : places) {
            // The user's id is shown only in its characters that belong to no secret.
            for (const std::wstring& secret : secrets) {
                const std::wstring found = UnicodeSecretIn(text, secret);
                const std::size_t at = found.empty() ? 0 : secret_spelling::Fold(text).find(found);
                EXPECT_EQ(found, L"") << win32::WideToUtf8(secret) << " in " << place << ": "
                                      << win32::WideToUtf8(text.substr(at < 100 ? 0 : at - 100, 200));
            }
        }
        ExpectOrdinaryLines(log, "the log");
        ExpectOrdinaryLines(win32::AnsiToWide(ReportLogCopy(reports[1])), "the report's log copy");
        // The reports' names as they stand in the outbox.
        for (const auto& entry : fs::directory_iterator(ProgramFolder() / "Outbox")) {
            const std::wstring name = L"FennikHarvel: report " + Native(entry.path());
            EXPECT_NE(log.find(name), std::wstring::npos) << win32::WideToUtf8(name);
        }
    }

    // What holds a part of a secret but never a whole one is shown as it is: the baud rate and
    // every return value of the runtime.
    static void ExpectOrdinaryLines(const std::wstring& text, const char* place) {
        EXPECT_NE(text.find(L"'CP_BAUDRATE' -> 500000"), std::wstring::npos) << place;
        std::size_t values = 0;
        for (std::size_t at = text.find(L"Rückgabewert: "); at != std::wstring::npos; at = text.find(L"Rückgabewert: ", at + 1)) {
            const std::wstring line = text.substr(at, text.find_first_of(L"\r\n", at) - at);
            EXPECT_EQ(line.find(L'*'), std::wstring::npos) << place << ": " << win32::WideToUtf8(line);
            ++values;
        }
        EXPECT_GT(values, 0u) << place;
    }

    LoopbackBackend m_backend;
    backend::UserRecord m_user = kUser;
};

// The demo back-end's own user: the parts of its phone and fax in the job's numbers stay.
class DemoUserSecretRun : public SecretRun {
protected:
    void SetUp() override {
        m_user = kDemoUser;
        SecretRun::SetUp();
    }
};

// The key answer repeats the user's data of the earlier answer in its status text, spelt in
// other letter cases and with invisible characters, and the key in an attribute.
TEST_F(SecretRun, TheBackEndsKeyAndTheUsersDataStandNowhere) {
    const std::string key = KeyOfTheSeed();
    ASSERT_EQ(key.size(), 4u);
    const std::string lowerKey = win32::WideToUtf8(secret_spelling::LowerWide(win32::Utf8ToWide(key)));
    m_backend.server().SetAnswer(
        backend::RequestKind::KeyCalculation,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><header><businesscase>KeyCalculation</businesscase></header>"
        "<response><status>0</status><message>Schlüssel für QUARR\xC2\xADINGTON, ΔΗΜΉΤΡΗΣ, Tel. +49 7031 555-0193, "
        "Fax 0711/170, MICHAŁ.STRASSER@ZWETSCHGENHOF.EXAMPLE</message><m code=\"" + lowerKey.substr(0, 2) + "\xE2\x80\x8B" +
            lowerKey.substr(2) + "\"/><responseData id=\"1\" type=\"zkbData\"><data type=\"string\" id=\"key\">" + key +
            "</data></responseData></response></fennik>\n");
    RunJob();
    ExpectNoSecretAnywhere(key);
    EXPECT_NE(Log().find(L"UserID: qu.*********** (Name: ****"), std::wstring::npos) << "the user's id is shown but the name in it";
}

// The operator types the key: the script's first answer lacks "key=" and is refused, its
// echo on stderr shows no letter of it; the next gives the key.
TEST_F(SecretRun, TheOperatorsKeyStandsNowhere) {
    const std::string key = KeyOfTheSeed();
    ASSERT_EQ(key.size(), 4u);
    // Nothing listens there: the key request fails and the operator is asked.
    WritePrivateProfileString(L"HARVEL", L"DBLPortPlinth", L"1", Native(WorkshopRoot() / "Veld" / "VELD.INF").c_str());
    const fs::path script = m_dir / "answers.txt";
    std::ofstream(script) << key << "\nkey=" << key << "\nok\nok\nok\nok\nok\nok\n";
    m_operator.Set(script.c_str());
    RunJob();
    ExpectNoSecretAnywhere(key);
    EXPECT_NE(TempDir::read(DialogFile()).find("\"****\" ist hier keine Antwort"), std::string::npos)
        << TempDir::read(DialogFile());
}

// A secret the job learns late (the user's data come with the third answer of the key
// calculation) stood in lines written before: by the job's end no spelling of it stands in the
// log, nor in the second report's copy of it.
class LateSecretRun : public SecretRun {
protected:
    void ExpectNoUserSecretInTheLogOrItsCopy() const {
        const std::vector<std::string> reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        const std::vector<std::pair<const char*, std::wstring>> places = {
            {"the log", Log()}, {"the report's log copy", win32::AnsiToWide(ReportLogCopy(reports[1]))}};
        for (const auto& [place, text] : places) {
            for (const std::string* field : {&m_user.userName, &m_user.firstName, &m_user.phone, &m_user.fax, &m_user.email}) {
                const std::wstring secret = win32::Utf8ToWide(*field);
                const std::wstring found = UnicodeSecretIn(text, secret);
                EXPECT_EQ(found, L"") << *field << " in " << place;
            }
            ExpectOrdinaryLines(text, place);
        }
    }
};

// A run of a user of its own whose data come late.
class LateSecretRunOf : public LateSecretRun {
protected:
    explicit LateSecretRunOf(backend::UserRecord user) { m_user = std::move(user); }
};

// The maintenance answer, two answers before the user's data, greets the user by name.
TEST_F(LateSecretRun, AnAnswerBeforeTheUserDataNamesTheUser) {
    m_backend.server().SetAnswer(backend::RequestKind::MaintenanceData,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><header/><response><status>0</status>"
                                 "<message>Wartung für Herrn QUARRINGTON (Δημήτρης), Rückruf +49-7031-555-0193</message>"
                                 "</response></fennik>\n");
    RunJob();
    ExpectNoUserSecretInTheLogOrItsCopy();
    const std::wstring log = Log();
    EXPECT_NE(log.find(L"<message>Wartung für Herrn *********** (********), Rückruf"), std::wstring::npos)
        << "the answer's line stands in the log, masked";
}

// The workshop stands in a folder named after its user: every path the log names before the
// user's data arrive (the program, the ini files, the data) spells the user's name.
class FolderNamedAfterTheUserRun : public LateSecretRun {
protected:
    void SetUp() override {
        m_workshopFolder = fs::path("Quarrington") / "ws";
        LateSecretRun::SetUp();
    }
};

TEST_F(FolderNamedAfterTheUserRun, AProgramFolderBelowAFolderNamedAfterTheUser) {
    RunJob();
    ExpectNoUserSecretInTheLogOrItsCopy();
    EXPECT_NE(Log().find(L"/***********/ws/Kestrin"), std::wstring::npos) << "the paths stand in the log, masked";
}

// A user surnamed 堀 (U+5800: an "X" behind any ASCII character, as in the FIN, spells it one
// byte off), whose data come late, and an answer before them in kana with the ideographic
// space and box drawing: the masking of the log changes the user's own characters and nothing
// else, in the log and in the report's copy.
class HanUserRun : public LateSecretRunOf {
protected:
    HanUserRun() : LateSecretRunOf({"U5800", "堀", "美咲", "+81 3 1234 5678", "03 9876 5432", "misaki@werkstatt.example"}) {}
};

TEST_F(HanUserRun, TheLogKeepsEveryCharacterButTheUsersOwn) {
    m_backend.server().SetAnswer(backend::RequestKind::MaintenanceData,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><header/><response><status>0</status>"
                                 "<message>キーを送信しました　よろしく ┌── Schlüssel bereit ──┐ 堀 美咲 aX bX 1X</message>"
                                 "</response></fennik>\n");
    RunJob();
    ExpectNoUserSecretInTheLogOrItsCopy();
    const std::wstring log = Log();
    EXPECT_NE(log.find(L"<message>キーを送信しました　よろしく ┌── Schlüssel bereit ──┐ * ** aX bX 1X</message>"),
              std::wstring::npos)
        << "the answer's line stands in the log, masked";
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    const std::wstring copy = win32::AnsiToWide(ReportLogCopy(reports[1]));
    const auto count = [](const std::wstring& text, const std::wstring& what) {
        std::size_t found = 0;
        for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++found;
        return found;
    };
    const std::wstring fin = kDemoJob[0];
    EXPECT_GT(count(log, fin), 0u);
    EXPECT_EQ(count(copy, fin), count(log, fin)) << "the FIN stands in the copy wherever it stands in the log";
    for (const auto& [place, text] : {std::pair{"the log", log}, std::pair{"the report's log copy", copy}}) {
        EXPECT_EQ(text.find(L'\0'), std::wstring::npos) << place << ": no masking writes a zero byte";
        EXPECT_EQ(std::count_if(text.begin(), text.end(), [](wchar_t ch) { return ch >= 0x2A00 && ch <= 0x2AFF; }), 0)
            << place << ": no \"*\" is paired with a byte of a real character";
    }
}

// A user whose surname is written in two scripts at once, named in an answer before the user's
// data in the usual romanization of each of its words.
class MixedScriptUserRun : public LateSecretRunOf {
protected:
    MixedScriptUserRun() : LateSecretRunOf({"U4711", "Παπαδόπουλος Щукин", "Ντίνος", "+49 711 0000", "+49 711 0001", "dinos@werkstatt.example"}) {}
};

TEST_F(MixedScriptUserRun, EachWordOfTheNameIsMaskedInItsScriptsUsualSpelling) {
    m_backend.server().SetAnswer(backend::RequestKind::MaintenanceData,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><header/><response><status>0</status>"
                                 "<message>Wartung für Papadopoulos Shchukin, Rückruf an Dinos</message>"
                                 "</response></fennik>\n");
    RunJob();
    ExpectNoUserSecretInTheLogOrItsCopy();
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& [place, text] : {std::pair{"the log", Log()}, std::pair{"the report's log copy", win32::AnsiToWide(ReportLogCopy(reports[1]))}}) {
        EXPECT_NE(text.find(L"<message>Wartung für ************ ********, Rückruf an *****</message>"), std::wstring::npos) << place;
    }
}

TEST_F(DemoUserSecretRun, OnlyTheWholeSecretsAreMasked) {
    const std::string key = KeyOfTheSeed();
    ASSERT_EQ(key.size(), 4u);
    RunJob();
    ExpectNoSecretAnywhere(key);
    EXPECT_NE(Log().find(L"UserID: U4711 (Name: ****"), std::wstring::npos) << "the user's id is shown";
}

// Short first names, given as secret elements of the answer two answers before the user's data,
// and the user's own short names: the words the program, Brosk and Plinth write themselves (a
// method's name before each line, the requests' markup, the protocol's names in the answers, the
// runtime's trace) stay readable around them, in the log and in the report's copy.
class ShortNamesRun : public LateSecretRunOf {
protected:
    ShortNamesRun() : LateSecretRunOf({"U4711", "Ron", "Tim", "+49 711 0000", "+49 711 0001", "erika@werkstatt.example"}) {}
};

TEST_F(ShortNamesRun, TheProgramsOwnWordsStayAroundShortNames) {
    const std::vector<std::string> names = {"Lin", "Ada", "Ali", "Eva", "Ina", "Li", "Ute", "Ole", "Kai", "Max", "Tom", "Ida", "Sam", "Ben", "Mia", "Leo", "Eli", "Ron", "Tim", "Jo", "Al", "Ed", "Ian", "Ray", "Dan", "Dia", "Eda", "Ece", "Ann"};
    std::string elements;
    for (const std::string& name : names) elements += "<data type=\"string\" id=\"firstName\">" + name + "</data>";
    m_backend.server().SetAnswer(backend::RequestKind::MaintenanceData,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><header/><response><status>0</status>"
                                 "<responseData id=\"1\" type=\"maintenanceData\">" + elements + "</responseData></response></fennik>\n");
    RunJob();
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    const std::wstring log = Log();
    for (const auto& [place, text] : {std::pair{"the log", log}, std::pair{"the report's log copy", win32::AnsiToWide(ReportLogCopy(reports[1]))}}) {
        for (const std::wstring word : {L"<timestamp>", L"<onlineFlag>", L"type=\"releaseMetaData\"", L"ReadParaListFile():", L"Environment():",
                                        L"IsEffectiveDateValid:", L"DMCreateDiagServiceIO(channel=", L"OpenCannel -> Ok"}) {
            EXPECT_NE(text.find(word), std::wstring::npos) << place << ": " << win32::WideToUtf8(word);
        }
        // A star stands beside a letter nowhere: every name that was masked stood as a word.
        for (std::size_t at = text.find(L'*'); at != std::wstring::npos; at = text.find(L'*', at + 1)) {
            const bool letterBefore = at > 0 && iswalpha(static_cast<wint_t>(text[at - 1]));
            const std::size_t end = text.find_first_not_of(L'*', at);
            const bool letterBehind = end != std::wstring::npos && iswalpha(static_cast<wint_t>(text[end]));
            EXPECT_FALSE(letterBefore || letterBehind) << place << ": " << win32::WideToUtf8(text.substr(at < 60 ? 0 : at - 60, 120));
            at = end == std::wstring::npos ? text.size() - 1 : end;
        }
    }
    for (const std::string& name : names) {
        EXPECT_NE(log.find(L"<data type=\"string\" id=\"firstName\">***</data>"), std::wstring::npos) << name;
    }
}

// First names that stand inside the names the demo ECU's description gives the job (its
// services, the ECU's and its variant's names), taken from the description itself: the first
// and the last three letters of each of their words of four letters or more ("Rea" of
// "DJ_Read_Z_Status_and_Fuelmap_Status", "MCM" of "MCM21T"). The runtime reads those names
// from the description, the job and the runtime's trace write them as they stand.
std::vector<std::string> ShortNamesInsideTheDescriptionsNames() {
    std::ifstream file(std::string(KESTRIN_SOURCE_DIR) + "/tools/demo/MCM21T.cbf");
    const nlohmann::json ecu = nlohmann::json::parse(file).at("ecu");
    std::vector<std::string> names = {ecu.at("name").get<std::string>()};
    for (const auto& variant : ecu.at("variants")) names.push_back(variant.at("name").get<std::string>());
    for (const auto& service : ecu.at("services")) names.push_back(service.at("name").get<std::string>());
    std::set<std::string> shortNames;
    for (const std::string& name : names) {
        std::string word;
        for (const char ch : name + "_") {
            if (std::isalnum(static_cast<unsigned char>(ch))) {
                word += ch;
                continue;
            }
            if (word.size() >= 4) {
                shortNames.insert(word.substr(0, 3));
                shortNames.insert(word.substr(word.size() - 3));
            }
            word.clear();
        }
    }
    return {shortNames.begin(), shortNames.end()};
}

class DescriptionNamesRun : public LateSecretRunOf {
protected:
    DescriptionNamesRun() : LateSecretRunOf({"U4711", "Ron", "Rea", "+49 711 0000", "+49 711 0001", "erika@werkstatt.example"}) {}

    // How often the FIN, the ECU's name and each of the description's service names stand in
    // the log and in the report's copy of it.
    std::map<std::string, std::size_t> Counts() const {
        const std::vector<std::string> reports = Reports();
        EXPECT_EQ(reports.size(), 2u);
        std::vector<std::wstring> words = {kDemoJob[0], kDemoJob[1]};
        std::ifstream file(std::string(KESTRIN_SOURCE_DIR) + "/tools/demo/MCM21T.cbf");
        const nlohmann::json description = nlohmann::json::parse(file);
        for (const auto& service : description.at("ecu").at("services")) {
            words.push_back(win32::Utf8ToWide(service.at("name").get<std::string>()));
        }
        std::map<std::string, std::size_t> counts;
        const std::wstring copy = reports.size() == 2 ? win32::AnsiToWide(ReportLogCopy(reports[1])) : std::wstring();
        for (const auto& [place, text] : {std::pair{"log", Log()}, std::pair{"copy", copy}}) {
            for (const std::wstring& word : words) {
                std::size_t& found = counts[std::string(place) + ": " + win32::WideToUtf8(word)];
                for (std::size_t at = text.find(word); at != std::wstring::npos; at = text.find(word, at + 1)) ++found;
            }
        }
        return counts;
    }
};

// The names come in the answer two answers before the user's data, and one of them is the
// user's own first name: every line written before and after stays as it was, and a name that
// stands as a word of its own is masked.
TEST_F(DescriptionNamesRun, ShortNamesInsideTheDescriptionsNamesLeaveThemAsTheyStand) {
    const std::vector<std::string> names = ShortNamesInsideTheDescriptionsNames();
    ASSERT_GT(names.size(), 20u);
    ASSERT_NE(std::find(names.begin(), names.end(), "Rea"), names.end());
    RunJob();
    const std::map<std::string, std::size_t> unmasked = Counts();
    fs::remove_all(ProgramFolder() / "Outbox");
    std::string elements;
    for (const std::string& name : names) elements += "<data type=\"string\" id=\"firstName\">" + name + "</data>";
    m_backend.server().SetAnswer(backend::RequestKind::MaintenanceData,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><header/><response><status>0</status>"
                                 "<message>Hallo Rea, Ser Num</message><responseData id=\"1\" type=\"maintenanceData\">" + elements +
                                     "</responseData></response></fennik>\n");
    RunJob();
    EXPECT_EQ(Counts(), unmasked);
    EXPECT_GT(std::count_if(unmasked.begin(), unmasked.end(), [](const auto& word) { return word.second > 0; }), 16)
        << "the FIN, the ECU's name and most service names stand in the log and its copy";
    ExpectOrdinaryLines(Log(), "the log");
    EXPECT_NE(Log().find(L"<message>Hallo ***, *** ***</message>"), std::wstring::npos) << "a name that stands alone is masked";
}

}  // namespace
