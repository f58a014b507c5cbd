// The ECU identification block of a channel as the caller's texts, the part-number
// substitution, the bus's driver types and the texts of the ECU description.
#include <functional>
#include <string>
#include <vector>

#include "BroskFixture.h"
#include "win32/CodePage.h"

namespace {

// The extra members are spliced in after a comma only when given, so Open("") yields an ECU with
// no id block at all. Example: extra "bus": {...} gives ..."resources": [...], "bus": {...} } }.
std::string EcuWith(const std::string& extra) {
    return R"({ "ecu": { "name": "MCM21T", "longName": "Motor Control Module",
                "resources": [ {"pin": 14, "driverType": 4} ])" +
           (extra.empty() ? std::string() : ", " + extra) + " } }";
}

// Buffers as ReadIdBlock's caller passes them. part has room for 13 characters and a terminator,
// shortId and diag for 3, date and sw for 4. all() reads each as a terminated string, in the order
// the cases list them.
struct IdTexts {
    wchar_t part[14];
    wchar_t shortId[4];
    wchar_t diag[4];
    wchar_t date[5];
    wchar_t sw[5];
    std::vector<std::wstring> all() const { return {part, shortId, diag, date, sw}; }
};

}  // namespace

class IdentificationTest : public BroskTest {
protected:
    // Destroys any session, resets the simulator and starts a new one whose ECU carries extra,
    // then opens slot 1 and clears the log. Each case sees only its own block and lines.
    void Open(const std::string& extra, int debugLevel = 1) {
        if (session) manager().DestroySgCom(session);
        session = nullptr;
        dorvex::sim::Reset();
        StartSession(debugLevel, "", EcuWith(extra));
        OpenChannel(1);
        ClearLog();
    }

    // Reads slot 1. pair and apply drive the part-number substitution and default to no list and
    // no substitution.
    int Read(IdTexts& texts, CStringArray* pair = nullptr, int apply = 0) {
        return manager().ReadIdBlock(session, texts.part, texts.shortId, texts.diag, texts.date, texts.sw, pair, apply,
                                     1, &log);
    }
};

// Each field left out of the block gets a dash placeholder that fills its buffer, and one MISSING
// message. The date needs both year and week: the third case gives only the year and still gets
// the date message. A present part number is written with a leading "A".
TEST_F(IdentificationTest, FieldsTheBlockDoesNotCarryGetTheirPlaceholdersAndAMessage) {
    struct Case {
        const char* block;
        std::vector<std::wstring> texts;
        std::vector<std::wstring> messages;
    };
    const std::wstring date = L"MISSING PBC_ManufacturingYear && PBC_ManufacturingWeek";
    const Case cases[] = {
        {R"("idBlock": {"qzNumber": "0014460102"})",
         {L"A0014460102", L"---", L"---", L"----", L"----"},
         {L"MISSING PBC_DiagVersion", L"MISSING PBC_ShortIDCAN", date, L"MISSING PBC_SWVersionNumber"}},
        {R"("idBlock": {"diagVersion": 3, "swVersion": 412, "manufacturingYear": 35, "manufacturingWeek": 7,
                         "qzNumber": "0014460102", "shortIdCan": "M2T"})",
         {L"A0014460102", L"M2T", L"003", L"0723", L"412"},
         {}},
        {R"("idBlock": {"manufacturingYear": 35, "shortIdCan": "M2T", "swVersion": 7})",
         {L"-------------", L"M2T", L"---", L"----", L"007"},
         {L"MISSING PBC_QZNumber", L"MISSING PBC_DiagVersion", date}},
        {"", {L"-------------", L"---", L"---", L"----", L"----"},
         {L"MISSING PBC_QZNumber", L"MISSING PBC_DiagVersion", L"MISSING PBC_ShortIDCAN", date,
          L"MISSING PBC_SWVersionNumber"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        Open(c.block);
        IdTexts texts;
        EXPECT_EQ(Read(texts), 1);
        EXPECT_EQ(texts.all(), c.texts);
        EXPECT_EQ(Messages(), c.messages);
        // The id block is freed exactly once per read, whether or not fields were missing.
        EXPECT_EQ(Calls("DMFreeECUIDBlock"), 1u);
    }
}

// "A" plus 14 digits is 15 characters, past the 13 that fit. The read returns 0 and the part keeps
// its placeholder, while the other fields are still filled and the block is still freed.
TEST_F(IdentificationTest, APartNumberLongerThanItsBufferFailsTheReadInsteadOfBeingCut) {
    Open(R"("idBlock": {"qzNumber": "00144601029999", "diagVersion": 3, "swVersion": 412, "shortIdCan": "M2T"})");
    IdTexts texts;
    EXPECT_EQ(Read(texts), 0);
    EXPECT_EQ(texts.all(), (std::vector<std::wstring>{L"-------------", L"M2T", L"003", L"----", L"412"}));
    const auto messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         L"Die Daten können nicht gespeichert werden, da nur '14' Byte zur Verfügung stehen."),
              1);
    EXPECT_EQ(Calls("DMFreeECUIDBlock"), 1u);
}

// At the edge of the part number's buffer: 13 characters ("A" and 12 digits) are whole, one
// more fails the read; the shown fields do not change that.
TEST_F(IdentificationTest, APartNumberIsWholeUpToItsBufferAndFailsOneBeyond) {
    // With the "A" prefix, 11 and 12 digits give 12 and 13 characters and fit. 13 and 14 digits
    // give 14 and 15 and fail. Diag 1000 and sw 10000 overflow their fields, which are only cut,
    // so they do not change the result.
    const std::pair<std::string, int> cases[] = {
        {"00144601021", 1}, {"001446010212", 1}, {"0014460102123", 0}, {"00144601021234", 0}};
    for (const auto& [qz, read] : cases) {
        SCOPED_TRACE(qz);
        Open(R"("idBlock": {"qzNumber": ")" + qz + R"(", "diagVersion": 1000, "swVersion": 10000, "shortIdCan": "M2T"})");
        IdTexts texts;
        EXPECT_EQ(Read(texts), read);
        EXPECT_EQ(texts.all().front(), read ? L"A" + std::wstring(qz.begin(), qz.end()) : L"-------------");
    }
}

// The versions are 16-bit values that real ECUs fill beyond three or four digits; nothing
// decides on them, so they are kept as far as their buffers go and the log has them whole.
TEST_F(IdentificationTest, ShownFieldsWiderThanTheirBuffersAreKeptCutAndLoggedWhole) {
    struct Case {
        int diagVersion;
        int swVersion;
        std::wstring diag;
        std::wstring sw;
        std::vector<std::wstring> logged;
    };
    // The diag field keeps the first 3 characters and the sw field the first 4. 999 and 9999 fit
    // exactly. 1000 becomes "100" and 10000 becomes "1000". 65535 becomes "655" and "6553", and
    // each cut logs the whole value.
    const Case cases[] = {
        {999, 9999, L"999", L"9999", {}},
        {1000, 10000, L"100", L"1000",
         {L"PBC_DiagVersion '1000' hat mehr als 3 Zeichen und wird als '100' gespeichert.",
          L"PBC_SWVersionNumber '10000' hat mehr als 4 Zeichen und wird als '1000' gespeichert."}},
        {65535, 65535, L"655", L"6553",
         {L"PBC_DiagVersion '65535' hat mehr als 3 Zeichen und wird als '655' gespeichert.",
          L"PBC_SWVersionNumber '65535' hat mehr als 4 Zeichen und wird als '6553' gespeichert."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swVersion);
        Open(R"("idBlock": {"qzNumber": "0014460102", "diagVersion": )" + std::to_string(c.diagVersion) +
             R"(, "swVersion": )" + std::to_string(c.swVersion) +
             R"(, "shortIdCan": "M2T", "manufacturingYear": 35, "manufacturingWeek": 7})");
        IdTexts texts;
        EXPECT_EQ(Read(texts), 1);
        EXPECT_EQ(texts.all(), (std::vector<std::wstring>{L"A0014460102", L"M2T", c.diag, L"0723", c.sw}));
        EXPECT_EQ(Messages(), c.logged);
        EXPECT_EQ(Error(), L"");   // nothing failed
    }
}

// pair holds the ECU's long name and the replacement number. Only with apply set to 1 is the part
// changed to "A" plus the replacement, with a warning line giving the old and new numbers.
TEST_F(IdentificationTest, ThePartNumberIsReplacedOnlyForTheNamedEcu) {
    Open(R"("idBlock": {"qzNumber": "0014460102"})", 1);
    CStringArray pair;
    pair.Add(L"Motor Control Module");
    pair.Add(L"0001112223");
    IdTexts texts;
    EXPECT_EQ(Read(texts, &pair, 0), 1);   // the flag decides, not the list
    EXPECT_EQ(std::wstring(texts.part), L"A0014460102");
    EXPECT_EQ(Read(texts, &pair, 1), 1);
    EXPECT_EQ(std::wstring(texts.part), L"A0001112223");
    EXPECT_NE(std::find(LogLines().begin(), LogLines().end(),
                        Time() + L":ACHTUNG: Die QZ-Sachnummer wird von der Applikation von A0014460102 nach "
                                 L"0001112223 umgesetzt!"),
              LogLines().end());
    // The name as the runtime takes it: in any letters it is the ECU, a name a letter off or
    // a letter that only looks alike (the Kelvin sign, the long s, the dotless i) is another.
    const std::pair<const wchar_t*, const wchar_t*> names[] = {
        {L"motor control module", L"A0001112223"},   {L"MOTOR CONTROL MODULE", L"A0001112223"},
        {L"Motor Control Modul", L"A0014460102"},    {L"Motor Control Modules", L"A0014460102"},
        {L"Motor Control Module ", L"A0014460102"},  {L"Motor Control \u212Aodule", L"A0014460102"},
        {L"Motor Control Module", L"A0001112223"},   {L"Motor Contro\u0131 Module", L"A0014460102"},
        {L"Motor Control Modu\u017Fe", L"A0014460102"},
    };
    // The same texts are read again each time, so part always shows the latest read: the
    // replacement when the name matched, the ECU's own number when it did not.
    for (const auto& [name, part] : names) {
        pair.SetAt(0, name);
        EXPECT_EQ(Read(texts, &pair, 1), 1);
        EXPECT_EQ(std::wstring(texts.part), part) << win32::WideToUtf8(name);
    }
}

// Each single value from 1 to 512 that is listed has a name. 3, a mix of 1 and 2, and 1024 give
// UNBEKANNT, as does any value without its own entry.
TEST_F(IdentificationTest, DriverTypesHaveTheirNames) {
    const std::pair<std::uint32_t, const wchar_t*> names[] = {
        {0, L"DRIVER_TYPE_NULL"},   {1, L"DRIVER_TYPE_KLINE"},  {2, L"DRIVER_TYPE_CANLS"},   {3, L"UNBEKANNT"},
        {4, L"DRIVER_TYPE_CANHS"},  {8, L"DRIVER_TYPE_D2B"},    {16, L"DRIVER_TYPE_J1708"},  {32, L"DRIVER_TYPE_MOST"},
        {64, L"DRIVER_TYPE_J1850"}, {128, L"DRIVER_TYPE_CCD"},  {256, L"DRIVER_TYPE_SCIENG"},
        {512, L"DRIVER_TYPE_SCITRANS"}, {1024, L"UNBEKANNT"},
    };
    for (const auto& [code, name] : names) {
        wchar_t text[255];
        DriverTypeToName(code, text);
        EXPECT_EQ(std::wstring(text), name) << code;
    }
    // The connector comes from the resource's driverType 4, and gateway 1 and member 2 are named
    // the same way, giving CANHS, KLINE and CANLS.
    Open(R"("bus": {"gateway": 1, "member": 2})");
    wchar_t connector[255], gateway[255], member[255];
    ASSERT_EQ(manager().GetBUSInfo(session, connector, gateway, member, 1, &log), 1);
    EXPECT_EQ(std::wstring(connector) + L" " + gateway + L" " + member,
              L"DRIVER_TYPE_CANHS DRIVER_TYPE_KLINE DRIVER_TYPE_CANLS");
}

TEST_F(IdentificationTest, TheEcuDescriptionsFileVersionsAndProtocol) {
    Open(R"("cbfVersion": "2.14.3", "descriptionDataVersion": 513, "gpdVersion": "1.4.0", "protocol": "KWP2000")");
    wchar_t file[255] = {}, version[255] = {}, sgml[255] = {}, gpd[255] = {}, protocol[255] = {};
    // 255 is the buffer size in characters. nullptr means the caller cannot be told a needed size,
    // and the last test sweeps that parameter.
    ASSERT_EQ(manager().GetCBFInfo(session, file, version, sgml, 255, nullptr, 1, &log), 1) << Error();
    EXPECT_EQ(std::wstring(file), (dir / "data/CBF/MCM21T.cbf").wstring());
    EXPECT_EQ(std::wstring(version), L"2.14.3");
    // The numeric description data version comes back as text, and its line is the last one
    // logged.
    EXPECT_EQ(std::wstring(sgml), L"513");
    EXPECT_EQ(LogLines().back(), Time() + L":SGML-Version: 513");
    ASSERT_EQ(manager().GetGPDVersion(session, gpd, 1, &log), 1);
    EXPECT_EQ(std::wstring(gpd), L"1.4.0");
    ASSERT_EQ(manager().GetProtocolName(session, protocol, 1, &log), 1);
    EXPECT_EQ(std::wstring(protocol), L"KWP2000");

    // Without a channel at the index: 0 at once, without a message.
    ClearLog();
    dorvex::sim::ClearTrace();
    wchar_t connector[255], gateway[255], member[255];
    EXPECT_EQ(manager().GetCBFInfo(session, file, version, sgml, 255, nullptr, 2, &log), 0);
    EXPECT_EQ(manager().GetGPDVersion(session, gpd, 2, &log), 0);
    EXPECT_EQ(manager().GetProtocolName(session, protocol, 2, &log), 0);
    EXPECT_EQ(manager().GetBUSInfo(session, connector, gateway, member, 2, &log), 0);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(dorvex::sim::Trace().empty());
}

TEST_F(IdentificationTest, EachFailingStepOfTheInformationCallsLogsItsRow) {
    wchar_t a[255], b[255], c[255];
    IdTexts texts;
    CStringArray pair;
    pair.Add(L"Motor Control Module");
    pair.Add(L"0001112223");
    using Operation = std::function<int()>;
    // The lambdas capture the shared buffers by reference, so rows that reuse a, b and c overwrite
    // each other's output.
    const Operation cbfInfo = [&] { return manager().GetCBFInfo(session, a, b, c, 255, nullptr, 1, &log); };
    const Operation gpd = [&] { return manager().GetGPDVersion(session, a, 1, &log); };
    struct Row {
        const char* function;   // fails with a runtime error
        Operation operation;
        int result;
        const wchar_t* lastLine;
    };
    const Row rows[] = {
        {"DIECUGetFileName", cbfInfo, 0, L"Der Name des verwendeten CBF-Files konnte nicht ermittelt werden."},
        {"DIGetCBFVersionString", cbfInfo, 0, L"Die Version des verwendeten CBF-Files konnte nicht ermittelt werden."},
        {"DIGetECUDescriptionDataVersion", cbfInfo, 0, L"Die SGML-Version konnte nicht ermittelt werden."},
        {"CHECUHandle", gpd, 0, L"Das Steuergeräte-Handle konnte nicht ermittelt werden."},
        {"DIGetGPDVersionString", gpd, 0, L"Die GPD-Version konnte nicht ermittelt werden."},
        {"DIGetProtocolName", [&] { return manager().GetProtocolName(session, a, 1, &log); }, 0,
         L"Der Protokollname konnte nicht ermittelt werden."},
        {"CHBusInfo", [&] { return manager().GetBUSInfo(session, a, b, c, 1, &log); }, 0,
         L"Der verwendete DORVEX-Treiber konnte nicht ermittelt werden."},
        {"CNGetDORVEXLibraryVersion", [&] { return manager().GetDORVEXLibVersion(session, a, b, &log); }, 0,
         L"Die DORVEX Lib-Version konnte nicht ermittelt werden."},
        {"CNVersionNumberToVersionString", [&] { return manager().GetDORVEXLibVersion(session, a, b, &log); }, 0,
         L"Die DORVEX Lib-Version konnte nicht ausgewertet werden."},
        {"DMFreeECUIDBlock", [&] { return Read(texts); }, 0, L"Die ID-Block-Struktur konnte nicht freigegeben werden."},
        // Without the ECU's long name the part number stays the ECU's own; the read goes on.
        {"DIGetECULongName", [&] { return Read(texts, &pair, 1); }, 1,
         L"Der Steuergeräte-Name konnte nicht ermittelt werden."},
    };
    // The session is opened once for all rows. Each row only clears the earlier fault and the log,
    // so one row's fault cannot reach the next.
    Open(R"("idBlock": {"diagVersion": 3, "swVersion": 412, "manufacturingYear": 35, "manufacturingWeek": 7,
                         "qzNumber": "0014460102", "shortIdCan": "M2T"})");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        dorvex::sim::ClearFaults();
        ClearLog();
        // Each row fails exactly one runtime function. The result and the last message then show
        // that step's own row.
        Inject(row.function, dorvex::sim::FaultKind::GlobalError, 1070, "weg", 1, true);
        EXPECT_EQ(row.operation(), row.result);
        const auto messages = Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), row.lastLine);
    }
    // After all rows the part is still the ECU's own, because the substituting read ran only in
    // the row where the long name could not be read.
    EXPECT_EQ(std::wstring(texts.part), L"A0014460102");
}

TEST_F(IdentificationTest, ADescriptionTextLongerThanTheCallersBufferFailsTheCall) {
    const std::string longVersion(300, '9');
    Open(R"("cbfVersion": ")" + longVersion + R"(", "gpdVersion": ")" + longVersion + R"(")");
    // The "-" preset shows that a text too long for its buffer leaves the buffer untouched rather
    // than cut.
    wchar_t file[255] = {}, version[255] = {L'-', 0}, sgml[255] = {}, gpd[255] = {L'-', 0};
    EXPECT_EQ(manager().GetCBFInfo(session, file, version, sgml, 255, nullptr, 1, &log), 0);
    EXPECT_EQ(std::wstring(version), L"-");
    // The error text names the buffer size of 255, while the log ends with the step that could not
    // get its text.
    EXPECT_EQ(Error(), L"Die Daten können nicht gespeichert werden, da nur '255' Byte zur Verfügung stehen.");
    EXPECT_EQ(LogLines().back(), Time() + L":Die Version des verwendeten CBF-Files konnte nicht ermittelt werden.");
    EXPECT_EQ(manager().GetGPDVersion(session, gpd, 1, &log), 0);
    EXPECT_EQ(std::wstring(gpd), L"-");
    EXPECT_EQ(LogLines().back(), Time() + L":Die GPD-Version konnte nicht ermittelt werden.");
}

// The description's path grows with the workshop's folders. Swept over the caller's buffer size
// around the path's length: a buffer that holds it gets it whole; one that does not is never
// written, and the call tells the size to ask again with, or, where the caller cannot ask
// again, fails with a message naming the path and the size it needs.
TEST_F(IdentificationTest, ADescriptionPathIsGivenWholeOrItsSizeIsToldNeverCut) {
    // length excludes the terminator, so a buffer needs length + 1 characters to hold the path.
    const std::wstring path = (dir / "data/CBF/MCM21T.cbf").wstring();
    const int length = static_cast<int>(path.size());
    // The sizes sweep below, at and above the path. At exactly length there is no room for the
    // terminator, so length + 1 is the first size that works.
    for (const int chars : {1, 8, length - 1, length, length + 1, length + 40}) {
        SCOPED_TRACE(chars);
        for (const bool canGrow : {true, false}) {
            SCOPED_TRACE(canGrow);
            Open(R"("cbfVersion": "2.14.3", "descriptionDataVersion": 513)");
            // version and sgml are copied from file while it is still all zeros, and only then is
            // file[0] set to "-". Both markers show whether anything was written.
            std::vector<wchar_t> file(static_cast<std::size_t>(chars), L'\0'), version = file, sgml = file;
            file[0] = L'-';
            int needed = 0;
            // canGrow decides whether a place for the needed size is passed at all.
            const int done = manager().GetCBFInfo(session, file.data(), version.data(), sgml.data(), chars,
                                                  canGrow ? &needed : nullptr, 1, &log);
            // More characters than length leave room for the terminator, so all three texts come
            // back whole.
            if (chars > length) {
                EXPECT_EQ(done, 1) << Error();
                EXPECT_EQ(std::wstring(file.data()), path);
                EXPECT_EQ(std::wstring(version.data()), L"2.14.3");
                EXPECT_EQ(std::wstring(sgml.data()), L"513");
                continue;
            }
            EXPECT_EQ(done, 0);
            EXPECT_EQ(file[0], L'-');
            EXPECT_EQ(version[0], L'\0');
            // A caller that can grow gets length + 1 in needed, with no error and no message, and
            // is expected to call again.
            if (canGrow) {
                EXPECT_EQ(needed, length + 1);
                EXPECT_EQ(Error(), L"");
                EXPECT_TRUE(Messages().empty());
            } else {
                EXPECT_EQ(Error(), L"Die Daten können nicht gespeichert werden, da nur '" + std::to_wstring(chars) +
                                       L"' Byte zur Verfügung stehen.");
                EXPECT_EQ(Messages(), (std::vector<std::wstring>{
                                          Error(), L"'" + path + L"' braucht " + std::to_wstring(length + 1) + L" Zeichen.",
                                          L"Der Name des verwendeten CBF-Files konnte nicht ermittelt werden."}));
            }
        }
    }
}
