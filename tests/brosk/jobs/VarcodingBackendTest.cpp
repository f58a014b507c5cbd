// The coding run whose job group before holds the seed job of its key record: the key of the
// ECU's seed comes from the loopback back-end, unlocks the simulated ECU and the ECU is coded.
#include "LoopbackBackend.h"
#include "VarcodingFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class VarcodingBackendTest : public VarcodingTest {
protected:
    void SetUp() override {
        Prepare(EcuJson());
        // The session's property file names the workshop system's ini, as the program's ini does.
        dir.write("Brosk.ini", TempDir::read(dir / "Brosk.ini") +
                                   "[Setting]\r\nPathToVeldHarvelInf=.\\Veld\r\nVELDinfName=VELD.INF\r\n");
        dir.write("Veld/VELD.INF", "[HARVEL]\r\n");
        backend.Configure(dir / "Veld" / "VELD.INF", 1);
        BroskApp().m_nBackendFlag = 1;
        before.Add(Service(L"DJ_SecurityAccess_RequestSeed"));
        before.Add(Service(L"DJ_SecurityAccess_SendKey"));
    }

    std::wstring LogText() {
        log.Flush();
        return win32::Utf16leToWide(TempDir::read(dir / "brosk.log"));
    }

    virtual std::string EcuJson() const { return kCodingEcuJson; }

    LoopbackBackend backend;
};

// The same ECU handing its seed out as text: its bytes in hexadecimal with a blank between them.
class TextSeedBackendTest : public VarcodingBackendTest {
protected:
    std::string EcuJson() const override {
        std::string json = kCodingEcuJson;
        const std::string dump = R"("presentations": [ {"type": "dump", "answer": 2} ])";
        json.replace(json.find(dump), dump.size(), R"("presentations": [ {"type": "ubytep", "answer": 2, "hex": true} ])");
        return json;
    }
};

TEST_F(VarcodingBackendTest, TheKeyOfTheEcusSeedComesFromTheBackEndAndTheEcuIsCoded) {
    ASSERT_EQ(Run(), 1) << Error();

    // The back-end saw the seed that the ECU handed out, and its key opened the ECU.
    const auto requests = backend.server().ReceivedOf(backend::RequestKind::KeyCalculation);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(key->m_strSeed.GetLength(), 8);
    const std::string seed = win32::WideToAnsi(key->m_strSeed.str());
    EXPECT_NE(requests[0].find("<data type=\"string\" id=\"seed\">" + seed + "</data>"), std::string::npos) << requests[0];
    EXPECT_EQ(key->m_strKey.str(), win32::AnsiToWide(*seedkey::KeyTextForSeedText(seed)));
    EXPECT_EQ(Read(0x01, 0x0A), (Bytes{0x62, 0x01, 0x0A, 0x20, 0x00, 0x5A, 0x01}));
    EXPECT_EQ(Read(0x01, 0x0B), (Bytes{0x62, 0x01, 0x0B, 0xAB, 0xCD, 0x41, 0x42, 0x43, 0x44}));
    EXPECT_EQ(LogText().find(key->m_strKey.str()), std::wstring::npos) << "key in the log";
}

TEST_F(VarcodingBackendTest, WithTheBackEndDownTheGroupFailsAndNothingIsCoded) {
    backend.server().Stop();
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(key->m_strKey.IsEmpty());
    EXPECT_TRUE(Logged(L"Ausführung Dienst: DJ_SecurityAccess_RequestSeed"));
    EXPECT_TRUE(Logged(L"[Text 55291]"));
    EXPECT_FALSE(Logged(L"Ausführung Dienst: DJ_SecurityAccess_SendKey"));
    EXPECT_EQ(Read(0x01, 0x0A), (Bytes{0x62, 0x01, 0x0A, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Read(0x01, 0x0B), (Bytes{0x62, 0x01, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

// The seed goes to the back-end without its blanks, and the key of that seed opens the ECU.
TEST_F(TextSeedBackendTest, TheSeedTextLosesItsBlanksAndItsKeyOpensTheEcu) {
    ASSERT_EQ(Run(), 1) << Error();
    const std::string seed = win32::WideToAnsi(key->m_strSeed.str());
    EXPECT_EQ(seed.size(), 8u) << seed;
    EXPECT_EQ(seed.find_first_not_of("0123456789ABCDEF"), std::string::npos) << seed;
    const auto requests = backend.server().ReceivedOf(backend::RequestKind::KeyCalculation);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("<data type=\"string\" id=\"seed\">" + seed + "</data>"), std::string::npos) << requests[0];
    EXPECT_EQ(Read(0x01, 0x0A), (Bytes{0x62, 0x01, 0x0A, 0x20, 0x00, 0x5A, 0x01}));
}

}  // namespace
