// The coding model's rule that selects what the vehicle's part numbers ask for, and the
// coding log tables.
#include "BroskFixture.h"
#include "brosk/jobs/Varcoding.h"

namespace {

// One meaning as a test case gives it: Fill copies partNumber, both flags and version into a
// CodingMeaning, and zero in either flag turns that check off.
struct MeaningSpec {
    const wchar_t* partNumber;
    int partNumberFlag;
    int versionFlag;
    int version;
};

}  // namespace

class CodingModelTest : public BroskTest {
protected:
    // The coding object lives in the application returned by BroskApp(), so its part number list
    // is cleared here so that one test's vehicle is not seen by the next.
    void TearDown() override {
        coding().ClearPartNumberList();
        BroskTest::TearDown();
    }
    static CVarcoding& coding() { return BroskApp().m_Varcoding; }

    // Replaces the vehicle's part numbers, adding each pair through AddPartNumberInArray so
    // duplicates get the same check and log lines that ThePartNumberListKeepsOneCopyOfEach
    // expects.
    void Vehicle(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> parts) {
        coding().ClearPartNumberList();
        for (const auto& [number, zgs] : parts) {
            PartNumberEntry entry;
            entry.m_strPartNumber = number;
            entry.m_strZGS = zgs;
            coding().AddPartNumberInArray(session, &entry, &log);
        }
    }

    // Appends one new meaning per spec in the given order, so position i in a case's selected
    // vector refers to the i-th spec.
    static void Fill(CodingFragment& fragment, std::initializer_list<MeaningSpec> meanings) {
        for (const MeaningSpec& wanted : meanings) {
            auto* meaning = new CodingMeaning;
            meaning->m_sPartNumber = wanted.partNumber;
            meaning->m_nPartNumberFlag = wanted.partNumberFlag;
            meaning->m_nVersionFlag = wanted.versionFlag;
            meaning->m_nPartVersion = wanted.version;
            fragment.m_Meanings.Add(meaning);
        }
    }

    // Reads m_bSelected of every meaning in fragment order, giving a vector that compares directly
    // with a case's expected selection.
    static std::vector<int> Selected(const CodingFragment& fragment) {
        std::vector<int> selected;
        for (void* m : fragment.m_Meanings) selected.push_back(static_cast<CodingMeaning*>(m)->m_bSelected);
        return selected;
    }
};

// Each case gives the fragment's meanings, the vehicle's part numbers, the allowed flag, and the
// expected return and per-meaning selection; for example, two P meanings flagged with versions 3
// and 5 select only the second, giving {0, 1}.
TEST_F(CodingModelTest, APartNumberSelectsItsMeaningsOfTheHighestVersion) {
    StartSession(1);
    struct Case {
        const char* name;
        std::initializer_list<MeaningSpec> meanings;
        std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> vehicle;
        int allowed;
        int result;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {"the highest version wins", {{L"P", 1, 1, 3}, {L"P", 1, 1, 5}}, {{L"P", L"001"}}, 1, 1, {0, 1}},
        {"without versions all are selected", {{L"P", 1, 0, 3}, {L"P", 1, 0, 5}}, {{L"P", L"001"}}, 1, 1, {1, 1}},
        {"only a flagged version counts", {{L"P", 1, 0, 3}, {L"P", 1, 1, 5}}, {{L"P", L"001"}}, 1, 1, {0, 1}},
        {"the vehicle's ZGS plays no part", {{L"P", 1, 1, 3}, {L"P", 1, 1, 5}}, {{L"P", L"003"}}, 1, 1, {0, 1}},
        {"no part-number flag, never selected", {{L"P", 0, 0, 0}}, {{L"P", L"001"}}, 1, 0, {0}},
        {"another part number", {{L"P", 1, 0, 0}}, {{L"Q", L"001"}}, 1, 0, {0}},
        {"a domain not allowed changes nothing", {{L"P", 1, 0, 0}}, {{L"P", L"001"}}, 0, 0, {0}},
    };
    // Vehicle clears the list first and each case gets a fresh fragment, so no case's part numbers
    // or selections carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vehicle(c.vehicle);
        CodingFragment fragment;
        Fill(fragment, c.meanings);
        EXPECT_EQ(coding().SelectMeanings(&fragment, c.allowed), c.result);
        EXPECT_EQ(Selected(fragment), c.selected);
    }
}

TEST_F(CodingModelTest, ThePartNumberListKeepsOneCopyOfEach) {
    StartSession(1);
    ClearLog();
    // A1 comes twice with different ZGS values; only the first entry, with ZGS 001, stays, and the
    // second is reported by two log lines.
    Vehicle({{L"A1", L"001"}, {L"A2", L"002"}, {L"A1", L"009"}});
    ASSERT_EQ(coding().m_PartNumbers.GetSize(), 2);
    EXPECT_EQ(static_cast<PartNumberEntry*>(coding().m_PartNumbers[0])->m_strZGS.str(), L"001");
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"Die QZ-Sachnummer 'A1' existiert schon.",
                                                     L"Die QZ-Sachnummer 'A1' wird nur einmal verarbeitet."}));
    // RemovePartNumber returns 0 for a number not in the list and 1 for one it removed.
    EXPECT_EQ(coding().RemovePartNumber(L"A3"), 0);
    EXPECT_EQ(coding().RemovePartNumber(L"A1"), 1);
    ClearLog();
    // After A1 is removed, A2 is still in the list, so the check returns 0 and its message names
    // A2 with its ZGS 002.
    EXPECT_EQ(coding().CheckPartNumberListAfterPara(session, &log), 0);
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{
                              L"Die Parameter-QZ-Sachnummern 'A2' mit ZGS '002' konnten nicht gesetzt werden."}));
}

// Level 1 writes one line each for the meaning and the default string and nothing for the
// fragment; level 2 writes a pipe-separated row for all three plus the name index.
TEST_F(CodingModelTest, TheLogTablesFollowTheDebugLevel) {
    struct Case {
        int debugLevel;
        std::vector<std::wstring> lines;
    };
    // 41 characters is one too many for the 40-wide text column: the row keeps 33 characters and
    // adds "... 01)" (33 + 7 = 40), and LogNameIndex then prints "01) " with the full name.
    const std::wstring longName(41, L'N');
    const Case cases[] = {
        {1,
         {L"Meaning       A0020002    ZGS 005 Retarder -> on", L"+1:DefaultString nv          ZGS  nv Standard"}},
        {2,
         {L"Fragment     |           |   |nv|nv|    3|    4|    2|" + longName.substr(0, 33) + L"... 01)|" +
              std::wstring(30, L' ') + L"|",
          L"Meaning      |A0020002   |005| 2|  |     |     |     |" + std::wstring(L"Retarder") + std::wstring(32, L' ') +
              L"|on" + std::wstring(28, L' ') + L"|",
          L"DefaultString|nv         | nv| 0|  |     |     |     |Standard" + std::wstring(32, L' ') + L"|" +
              std::wstring(30, L' ') + L"|",
          L"01) " + longName}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debugLevel);
        // The old session is destroyed and a new one is created after WriteWorkshop, so the level
        // written for this case is the one the tables read.
        if (session) manager().DestroySgCom(session);
        session = nullptr;
        // The tables read the session's debug level; no runtime is needed.
        WriteWorkshop(c.debugLevel);
        ASSERT_NE(CreateSession(), nullptr);
        ClearLog();
        CodingFragment fragment;
        fragment.m_sName = CString(longName);
        fragment.m_nBytePosition = 3;
        fragment.m_nBitPosition = 4;
        fragment.m_nThirdPosition = 2;
        CodingMeaning meaning;
        meaning.m_sPartNumber = L"A0020002";
        meaning.m_nPartNumberFlag = 1;
        meaning.m_nVersionFlag = 1;
        meaning.m_nPartVersion = 5;
        meaning.m_nAccessLevel = 2;
        meaning.m_sFragmentText = L"Retarder";
        meaning.m_sName = L"on";
        CodingDefaultString defaultString;
        defaultString.m_sName = L"Standard";
        // The calls are made in table order, so the expected lines follow the same order:
        // fragment, meaning, default string, then the name index.
        coding().LogFragment(&fragment, session, &log);
        coding().LogMeaning(&meaning, session, &log);
        coding().LogDefaultString(&defaultString, session, &log);
        coding().LogNameIndex(session, &log);
        EXPECT_EQ(Messages(), c.lines);
    }
}

// Builds a tree of two domains that each hold Speed then XCP_CCP_Enable; for the three ACM
// variants, XCP_CCP_Enable is removed from the first domain only, and for MCM21T the tree is
// unchanged.
TEST_F(CodingModelTest, SomeEngineEcusLoseTheFirstCalibrationAccessFragmentOfTheTree) {
    StartSession(1);
    const auto build = [&] {
        XMLData* tree = coding().CreateXMLData(session, 1, &log);
        for (int d = 0; d < 2; ++d) {
            auto* domain = new XMLVarcodeDomain;
            coding().CreateXMLVarcodeDomain(session, domain, 1, &log);
            for (const wchar_t* name : {L"Speed", L"XCP_CCP_Enable"}) {
                auto* fragment = new XMLFragment;
                coding().CreateXMLFragment(session, fragment, 1, &log);
                fragment->m_sName = name;
                domain->m_Fragments.Add(fragment);
            }
            tree->m_Domains.m_Domains.Add(domain);
        }
        return tree;
    };
    // Fragment count of each domain, in tree order; {1, 2} means only the first domain lost a
    // fragment.
    const auto sizes = [](XMLData* tree) {
        std::vector<int> result;
        for (void* d : tree->m_Domains.m_Domains) result.push_back(static_cast<XMLVarcodeDomain*>(d)->m_Fragments.GetSize());
        return result;
    };
    for (const wchar_t* variant : {L"ACM02T", L"ACM21T", L"ACM301T", L"MCM21T"}) {
        SCOPED_TRACE(std::wstring(variant).size());
        ClearLog();
        XMLData* tree = build();
        // The call returns 1 whether or not it removes anything.
        EXPECT_EQ(coding().RemoveNotAllowedFragments(session, 1, &log, variant, tree), 1);
        const bool engine = std::wstring(variant) != L"MCM21T";
        EXPECT_EQ(sizes(tree), (engine ? std::vector<int>{1, 2} : std::vector<int>{2, 2}));
        EXPECT_EQ(Messages(), engine ? std::vector<std::wstring>{L"Das Fragment 'XCP_CCP_Enable' wird aus dem XML-Daten entfernt."}
                                     : std::vector<std::wstring>{});
        coding().DestroyXMLData(session, tree, 1, &log);
    }
}
