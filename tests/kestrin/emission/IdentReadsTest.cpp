// The engine identification reads of the aftertreatment and CPC families against the
// simulated ECUs of tests/support/ecus: what each read sends, waits, logs and leaves in its
// entry, with the ECU's answers changed where a case needs it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EcuDescription.h"
#include "EngineFixture.h"
#include "common/PartNumberEntry.h"
#include "kestrin/emission/EngineIdentData.h"

namespace {

using Change = std::function<void(EcuDescription&)>;

// The CVN routine's results (after 71 03 02 7C), one per result request, the last repeating.
Change Results(std::vector<std::string> results) {
    // The list is captured by value so the change outlives the call; every routine with id 027C
    // gets it.
    return [results](EcuDescription& ecu) {
        for (auto& routine : ecu.Ecu()["uds"]["routines"]) {
            if (routine["id"] == "027C") routine["results"] = results;
        }
    };
}

// Sets one member of routine 027C to any JSON value; the cases use it for the start's answer, the
// number of pending answers and the security level.
Change RoutineMember(const std::string& member, nlohmann::json value) {
    return [member, value](EcuDescription& ecu) {
        for (auto& routine : ecu.Ecu()["uds"]["routines"]) {
            if (routine["id"] == "027C") routine[member] = value;
        }
    };
}

// The matching DID is replaced as a whole by id and data, so a text it had is dropped and the ECU
// answers with these bytes after its three header bytes.
Change Did(const std::string& id, const std::string& data) {
    return [id, data](EcuDescription& ecu) {
        for (auto& did : ecu.Ecu()["uds"]["dids"]) {
            if (did["id"] == id) did = {{"id", id}, {"data", data}};
        }
    };
}

// Repeated({inProgress}, 3) gives three inProgress lines; times 0 gives an empty list.
std::vector<std::wstring> Repeated(std::vector<std::wstring> lines, std::size_t times) {
    std::vector<std::wstring> all;
    for (std::size_t i = 0; i < times; ++i) all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

// The fold expression appends each part in argument order; a part only needs begin and end.
template <typename... Parts>
std::vector<std::wstring> Lines(const Parts&... parts) {
    std::vector<std::wstring> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

}  // namespace

// m_entry is the part number entry the part number reads fill; the loop presets it before each
// read.
class IdentReadsTest : public EngineFixture {
public:
    // What a read left: an entry as "value [hex]" (empty while invalid), or the part
    // number entry as "number ZGS".
    static std::wstring Entry(EngineIdentPosition position) {
        const EngineIdentEntry& entry = theApp.m_EngineIdent[position];
        // An invalid entry reads as empty whatever value or hex it holds, so a failing case
        // expects L"".
        if (!entry.m_bValid) return L"";
        return std::wstring(entry.m_strValue.GetString()) + L" [" + entry.m_strHex.GetString() + L"]";
    }
    std::wstring PartNumber() const {
        // "A0014470901" and "002" give "A0014470901 002".
        return std::wstring(m_entry.m_strPartNumber.GetString()) + L" " + m_entry.m_strZGS.GetString();
    }

    // Counts only sent requests equal to the given text in full.
    int Count(const std::string& request) const {
        int count = 0;
        for (const std::string& sent : Requests()) count += sent == request;
        return count;
    }

    PartNumberEntry m_entry;
};

TEST_F(IdentReadsTest, TheReadsOfTheAftertreatmentAndCpcFamilies) {
    const std::wstring cvnStart = L"Die CVN wird berechnet.";
    const std::wstring started = L"Status: Calculation Started [01].";
    const std::wstring inProgress = L"Status: Calculation already in progress [02].";
    const std::wstring cvnUnreadable = L"Die CVN konnte nicht gelesen werden.";
    const std::wstring cpcStart = L"Die CVN wird berechnet....";
    const std::wstring cpcStarted = L"Status: CVN started [01].";
    const std::wstring cpcActive = L"Status: CVN already started/still active [02].";
    const std::wstring cpcCompleted = L"Status: CVN completed [03].";
    const std::wstring lengthOf13 = L"Die Sachnummer muß 13-Stellig sein.";
    const std::wstring jobRan = L"[Text 22409]";   // the library's line of a job that ran

    struct Case {
        const char* name;
        const char* ecu;
        Change change;
        int euroMot4;
        std::function<int(CDCFlashData&, PartNumberEntry*)> read;
        int result;
        std::function<std::wstring(const IdentReadsTest&)> left;   // what the read left
        std::wstring expected;
        std::vector<std::wstring> lines;
        std::string counted;      // a request whose number the case checks
        int count;
        std::vector<DWORD> waits;
    };
    const auto cvn = [](const IdentReadsTest&) { return Entry(ENGINE_IDENT_CVN); };
    const auto calId = [](const IdentReadsTest&) { return Entry(ENGINE_IDENT_CALID); };
    const auto certification = [](const IdentReadsTest&) { return Entry(ENGINE_IDENT_CERTIFICATION_NUMBER); };
    const auto partNumber = [](const IdentReadsTest& t) { return t.PartNumber(); };
    // Used on ACM02T and MCM21T alike; on a locked MCM21T routine the start is refused with 7F 31
    // 33 and no results request follows, unless SecurityAccessRoutineACM, which sends 27 01 once,
    // ran first.
    const auto readCvn = [](CDCFlashData& d, PartNumberEntry*) { return d.ReadCVNACM(1); };
    // In every case this leaves the CVN entry empty, even when it returns 1.
    const auto recalculate = [](CDCFlashData& d, PartNumberEntry*) { return d.ReCalculateCVNCPC3(1); };
    // The results request of routine 027C; its count is the number of polls, four in
    // PollSeesTwoTwoTwoThree, one each for statuses 02, 02, 02 and 03.
    const std::string results = "31 03 02 7C";
    // One wait of 1000 per poll of that case.
    const std::vector<DWORD> fourWaits(4, 1000);

    // The CVN poll logs one status line per results answer and stops at 03, taking the CVN from
    // the four bytes after it, or gives up after 120 polls; a result status 01 or an eight-byte
    // answer fails the read. On the CPC301T a result of 04 or an unknown status fails, a start
    // answered 04 still starts. 20-byte certification numbers fail on the MCM21T and read on the
    // ACM21T. A 12-character part number turns into dashes, a 14-character one is cut, and a
    // refused job leaves the preset entry.
    const Case cases[] = {
        {"PollSeesTwoTwoTwoThree", "ACM02T",
         Results({"02 00 00 00 00", "02 00 00 00 00", "02 00 00 00 00", "03 0A 1B 2C 3D"}), 0, readCvn, 1, cvn,
         L"0A1B2C3D [0x0A 0x1B 0x2C 0x3D]",
         Lines(std::vector<std::wstring>{cvnStart, started}, Repeated({inProgress}, 3),
               std::vector<std::wstring>{L"Status: Calculation Finished [03]."}),
         results, 4, fourWaits},
        {"StartAlreadyInProgressCountsAsStarted", "ACM02T", RoutineMember("answer", "02"), 0, readCvn, 1, cvn,
         L"0A1B2C3D [0x0A 0x1B 0x2C 0x3D]",
         {cvnStart, inProgress, inProgress, L"Status: Calculation Finished [03]."}, results, 2, {1000, 1000}},
        {"StartAnsweredPendingFirst", "ACM02T", RoutineMember("pending", 2), 0, readCvn, 1, cvn,
         L"0A1B2C3D [0x0A 0x1B 0x2C 0x3D]",
         {cvnStart, started, inProgress, L"Status: Calculation Finished [03]."}, results, 2,
         // The runtime waits after each response-pending message of the start and the results.
         std::vector<DWORD>(8, 1000)},
        {"ResultStatusOne", "ACM02T", Results({"01 00 00 00 00"}), 0, readCvn, 0, cvn, L"",
         {cvnStart, started, L"Status: Unbekannt [01].", cvnUnreadable}, results, 1, {1000}},
        {"ResultOfEightBytes", "ACM02T", Results({"03 0A 1B 2C"}), 0, readCvn, 0, cvn, L"",
         {cvnStart, started, L"Antwort des Steuergerätes: COMPLETE_MSG: 71 03 02 7C 03 0A 1B 2C ",
          L"Länge der Antwort enthält 8 Byte, muß aber 9 Byte haben.", cvnUnreadable},
         results, 1, {1000}},
        // An MCM whose CVN routine is locked: refused without the unlock, read after it.
        {"RoutineLockedWithoutTheSecurityJob", "MCM21T", RoutineMember("securityLevel", 1), 0, readCvn, 0, cvn, L"",
         {cvnStart, L"Antwort des Steuergerätes: REFUSE_MSG: 7F 31 33 ", L"Die CVN konnte nicht berechnet werden."},
         results, 0, {}},
        {"RoutineUnlockedByTheSecurityJob", "MCM21T", RoutineMember("securityLevel", 1), 0,
         [](CDCFlashData& d, PartNumberEntry*) { return d.SecurityAccessRoutineACM(1) && d.ReadCVNACM(1); }, 1, cvn,
         L"4D432107 [0x4D 0x43 0x21 0x07]",
         {L"[Text 18587]", cvnStart, started, inProgress, L"Status: Calculation Finished [03]."}, "27 01", 1,
         {1000, 1000}},
        {"NeverFinishes", "ACM02T", Results({"02 00 00 00 00"}), 0, readCvn, 0, cvn, L"",
         Lines(std::vector<std::wstring>{cvnStart, started}, Repeated({inProgress}, 120),
               std::vector<std::wstring>{L"Die CVN-Berechnung wurde nach 120 Abfragen nicht beendet.", cvnUnreadable}),
         results, 120, std::vector<DWORD>(120, 1000)},
        {"CertificationNumberOf20BytesOnAnMcm21tInAEuromot4Run", "MCM21T", {}, 1,
         [](CDCFlashData& d, PartNumberEntry*) { return d.ReadCertificationNumberACM(1); }, 0, certification, L"",
         {L"Antwort des Steuergerätes: COMPLETE_MSG: 62 F8 0F 45 31 33 2A 35 39 35 2F 32 30 30 39 2A 30 30 30 37 ",
          L"Länge der Antwort enthält 20 Byte, muß aber 19 Byte haben."},
         "22 F8 0F", 1, {}},
        {"CertificationNumberOf20BytesOnAnAcm21tInAEuromot4Run", "ACM21T", {}, 1,
         [](CDCFlashData& d, PartNumberEntry*) { return d.ReadCertificationNumberACM(1); }, 1, certification,
         L"E13*595/2009*0011 [0x45 0x31 0x33 0x2A 0x35 0x39 0x35 0x2F 0x32 0x30 0x30 0x39 0x2A 0x30 0x30 0x31 0x31]", {},
         "22 F8 0F", 1, {}},
        {"CertificationNumberWithZeroBytes", "ACM21T",
         Did("F80F", "45 31 33 00 2A 35 39 35 2F 32 30 30 39 2A 30 31 00"), 1,
         [](CDCFlashData& d, PartNumberEntry*) { return d.ReadCertificationNumberACM(1); }, 1, certification,
         L"E13*595/2009*01 [0x45 0x31 0x33 0x00 0x2A 0x35 0x39 0x35 0x2F 0x32 0x30 0x30 0x39 0x2A 0x30 0x31 0x00]",
         {}, "22 F8 0F", 1, {}},
        {"CalIdWithAZeroByteInside", "ACM02T", {}, 0, [](CDCFlashData& d, PartNumberEntry*) { return d.ReadCALIDACM(1); },
         1, calId,
         L"ACMCAL02 [0x41 0x43 0x4D 0x00 0x43 0x41 0x4C 0x30 0x32 0x00 0x00 0x00 0x00 0x00 0x00 0x00]", {}, "22 F8 04",
         1, {}},
        {"CalIdOfAnAcm21tAsAText", "ACM21T", {}, 0, [](CDCFlashData& d, PartNumberEntry*) { return d.ReadCALIDACM21(1); },
         1, calId, L"ACM21CAL-0815 []", {jobRan}, "22 01 56", 1, {}},
        {"CalIdOfAnAcm21tOfTheWrongType", "ACM21T",
         [](EcuDescription& e) { e.Ecu()["services"][9]["presentations"][0]["type"] = "ubytep"; }, 0,
         [](CDCFlashData& d, PartNumberEntry*) { return d.ReadCALIDACM21(1); }, 0, calId, L"",
         {jobRan, L"Der Response-Daten-Type ist nicht bedatet."}, "22 01 56", 1, {}},
        {"CalIdOfACpc301tAsHexDigits", "CPC301T", {}, 0,
         [](CDCFlashData& d, PartNumberEntry*) { return d.ReadCALIDCPC3(1); }, 1, calId,
         L"41004243444546474849" L"4A4B4C4D4E4F [0x41 0x00 0x42 0x43 0x44 0x45 0x46 0x47 0x48 0x49 0x4A 0x4B 0x4C 0x4D "
         L"0x4E 0x4F]",
         {}, "22 F8 04", 1, {}},
        {"CvnOfACpcFromFourBytes", "CPC301T", {}, 0,
         [](CDCFlashData& d, PartNumberEntry*) { return d.ReadCVNCPC2Plus(1); }, 1, cvn,
         L"1234ABCD [0x12 0x34 0xAB 0xCD]", {}, "22 F8 06", 1, {}},
        {"CvnOfACpcFromSixBytes", "CPC301T", Did("F806", "12 34 AB"), 0,
         [](CDCFlashData& d, PartNumberEntry*) { return d.ReadCVNCPC2Plus(1); }, 0, cvn, L"",
         {L"Antwort des Steuergerätes: COMPLETE_MSG: 62 F8 06 12 34 AB ",
          L"Länge der Antwort enthält 6 Byte, muß aber 7 Byte haben."},
         "22 F8 06", 1, {}},
        {"Cpc301tPollOneTwoThree", "CPC301T", {}, 0, recalculate, 1, cvn, L"",
         {cpcStart, cpcStarted, cpcStarted, cpcActive, cpcCompleted}, results, 3, {1000, 1000, 1000}},
        {"Cpc301tCvnError", "CPC301T", Results({"04"}), 0, recalculate, 0, cvn, L"",
         {cpcStart, cpcStarted, L"Status: CVN Error [04]."}, results, 1, {1000}},
        {"Cpc301tStartWithTheErrorStatusStillStarts", "CPC301T",
         [](EcuDescription& e) {
             // Both changes apply to the same description in order: the start answers 04 and the
             // first result is 03.
             RoutineMember("answer", "04")(e);
             Results({"03"})(e);
         },
         0, recalculate, 1, cvn, L"", {cpcStart, L"Status: CVN Error [04].", cpcCompleted}, results, 1, {1000}},
        {"Cpc301tUnknownStatus", "CPC301T", Results({"07"}), 0, recalculate, 0, cvn, L"",
         {cpcStart, cpcStarted, L"Status: Unbekannt [07]."}, results, 1, {1000}},
        {"Cpc301tNeverFinishes", "CPC301T", Results({"02"}), 0, recalculate, 0, cvn, L"",
         Lines(std::vector<std::wstring>{cpcStart, cpcStarted}, Repeated({cpcActive}, 120),
               std::vector<std::wstring>{L"Die CVN-Berechnung wurde nach 120 Abfragen nicht beendet."}),
         results, 120, std::vector<DWORD>(120, 1000)},
        {"SoftwarePartNumberOfAnMcm", "MCM21T", {}, 0,
         [](CDCFlashData& d, PartNumberEntry* e) { return d.ReadSWSachnummerACM(e, 1); }, 1, partNumber,
         L"A0014470901 002",
         {L"Lese QZ-Sachnummer Programmcode-Bereich", jobRan, L"QZ-Sachnummer Programmcode-Bereich A0014470901 ZGS 002."},
         "22 01 50", 1, {}},
        {"PartNumberTextOf12Characters", "ACM02T", Did("0152", "30 30 31 34 34 37 31 31 30 31 30 30"), 0,
         [](CDCFlashData& d, PartNumberEntry* e) { return d.ReadSWSachnummerACM(e, 1); }, 1, partNumber,
         L"A---------- ---",
         {L"Lese QZ-Sachnummer Programmcode-Bereich", jobRan, lengthOf13,
          L"QZ-Sachnummer Programmcode-Bereich A---------- ZGS ---."},
         "22 01 52", 1, {}},
        {"PartNumberTextOf14CharactersIsCut", "ACM02T",
         Did("0153", "30 30 31 34 34 37 31 31 30 32 30 30 32 39"), 0,
         [](CDCFlashData& d, PartNumberEntry* e) { return d.ReadFuelmappSachnummerACM(e, 1); }, 1, partNumber,
         L"A0014471102 002",
         {L"Lese Fuelmapp-Sachnummer.", jobRan, lengthOf13, L"Fuelmapp-Sachnummer A0014471102 ZGS 002."}, "22 01 53", 1, {}},
        {"DataSetPartNumberOfTenFF", "CPC301T", {}, 0,
         [](CDCFlashData& d, PartNumberEntry* e) { return d.ReadFuelmappSachnummerACM(e, 1); }, 1, partNumber,
         L"A?????????? 001", {L"Lese Fuelmapp-Sachnummer.", jobRan, L"Fuelmapp-Sachnummer A?????????? ZGS 001."}, "22 01 58", 1,
         {}},
        // Only the data-set read replaces them; 0x80 itself stays.
        {"SoftwarePartNumberKeepsBytesAbove80", "ACM02T",
         Did("0152", "80 81 FF 31 34 34 37 31 31 30 31 30 30"), 0,
         [](CDCFlashData& d, PartNumberEntry* e) { return d.ReadSWSachnummerACM(e, 1); }, 1, partNumber,
         L"A\u20AC\u0081\u00FF1447110 100",
         {L"Lese QZ-Sachnummer Programmcode-Bereich", jobRan,
          // The log shows the C1 control as a visible character.
          L"QZ-Sachnummer Programmcode-Bereich A\u20AC\u00A4\u00FF1447110 ZGS 100."},
         "22 01 52", 1, {}},
        {"DataSetPartNumberKeeps80", "ACM02T", Did("0153", "80 81 FF 31 34 34 37 31 31 30 31 30 30"), 0,
         [](CDCFlashData& d, PartNumberEntry* e) { return d.ReadFuelmappSachnummerACM(e, 1); }, 1, partNumber,
         L"A\u20AC??1447110 100", {L"Lese Fuelmapp-Sachnummer.", jobRan, L"Fuelmapp-Sachnummer A\u20AC??1447110 ZGS 100."},
         "22 01 53", 1, {}},
        {"EduPartNumbers", "ACM02T", {}, 0,
         [](CDCFlashData& d, PartNumberEntry* e) {
             // The software read fills a local entry only; the fuel map read runs only when it
             // returned nonzero, and only its entry e is checked.
             PartNumberEntry software;
             return d.ReadSWSachnummerACM_EDU(&software, 1) && d.ReadFuelmappSachnummerACM_EDU(e, 1);
         },
         1, partNumber, L"A0014471202 001",
         {L"Lese QZ-Sachnummer Programmcode-Bereich EDU", jobRan,
          L"QZ-Sachnummer Programmcode-Bereich EDU A0014471201 ZGS 001.", L"Lese Fuelmapp-Sachnummer EDU.", jobRan,
          L"Fuelmapp-Sachnummer EDU A0014471202 ZGS 001."},
         "22 01 55", 1, {}},
        {"PartNumberJobFailsAndLeavesTheEntry", "ACM02T", [](EcuDescription& e) { e.Refuse("22 01 52", 0x31); }, 0,
         [](CDCFlashData& d, PartNumberEntry* e) { return d.ReadSWSachnummerACM(e, 1); }, 0, partNumber,
         L"A9999999999 999",
         // The library reports the refused job with its error text.
         {L"Lese QZ-Sachnummer Programmcode-Bereich", jobRan, L"+1:@22399", L"[Text 78020]"}, "22 01 52", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ACM21T case uses the ACM02T description with its name set to ACM21T; all others use
        // the description named by the case.
        EcuDescription ecu(std::string(c.ecu) == "ACM21T" ? "ACM02T" : c.ecu);
        if (std::string(c.ecu) == "ACM21T") ecu.Set("name", "ACM21T");
        // The change comes before StartEcu, so the ECU starts with it.
        if (c.change) c.change(ecu);
        StartEcu(ecu);
        // Only the certification number cases set EuroMot4 to 1.
        theApp.m_bEuroMot4 = c.euroMot4;
        Engine().ClearEngineIdentData(&theApp.m_EngineIdent);
        // A read that fails leaves this A9999999999 999 preset, as
        // PartNumberJobFailsAndLeavesTheEntry expects.
        m_entry.m_strPartNumber = L"A9999999999";
        m_entry.m_strZGS = L"999";
        EXPECT_EQ(c.read(Engine(), &m_entry), c.result);
        EXPECT_EQ(c.left(*this), c.expected);
        EXPECT_EQ(Messages(), c.lines);
        EXPECT_EQ(Count(c.counted), c.count);
        // Every wait the read made must match the case in count and value, so a poll with one wait
        // too many fails the case.
        EXPECT_EQ(m_waits.Waits(), c.waits);
        // TearDown and SetUp reset the fixture between cases of the one test.
        TearDown();
        SetUp();
    }
}
