// The coding run's key fetch: the ECU communication library asks the back-end client, which
// reads its settings through the session's property file, for the key of the record's seed.
#include <gtest/gtest.h>

#include "BroskFixture.h"
#include "LoopbackBackend.h"
#include "brosk/jobs/Brosk.h"
#include "seedkey/SeedKey.h"

namespace {

class BackendKeyTest : public BroskTest {
protected:
    // The workshop and its ini are written and the back-end is configured before CreateSession, so
    // the session's property file already names the workshop's VELD.INF.
    void SetUp() override {
        BroskTest::SetUp();
        WriteWorkshop(1);
        // The property file names the workshop system's ini, as the program's ini does.
        dir.write("Brosk.ini", TempDir::read(dir / "Brosk.ini") +
                                   "[Setting]\r\nPathToVeldHarvelInf=.\\Veld\r\nVELDinfName=VELD.INF\r\n");
        dir.write("Veld/VELD.INF", "[HARVEL]\r\n");
        backend.Configure(dir / "Veld" / "VELD.INF", 1);
        ASSERT_NE(CreateSession(), nullptr);
        // The variant stored for channel 1 is what the key request is expected to carry as
        // "variante".
        session->m_sChannelVariant[1] = L"MCM21T_A";
        // The third test sets this flag to 0 and expects no key request when the release
        // information is garbage.
        BroskApp().m_nBackendFlag = 1;
        CString fin(L"WDB9634031L123456"), none, seedJob(L"DJ_Seed"), keyJob(L"DJ_Key"), ecu(L"MCM21T");
        // The record takes the FIN, an empty second string, the seed and key job names, the ECU
        // name and channel 1.
        record = BroskCreateConfigZKBData(session, &fin, &none, &seedJob, &keyJob, &ecu, 1, &log);
        ASSERT_NE(record, nullptr);
        CString seed(L"C0FFEE42");
        BroskSetZKBSeed(record, &seed);
    }
    void TearDown() override {
        // record stays null when an ASSERT in SetUp stopped early, so there is nothing to destroy.
        if (record) BroskDestroyConfigZKBData(session, record, 1, &log);
        BroskTest::TearDown();
    }

    std::wstring LogText() {
        // The log is flushed before the file is read, otherwise buffered lines could be missing;
        // the file is read as UTF-16LE text.
        log.Flush();
        return win32::Utf16leToWide(TempDir::read(dir / "brosk.log"));
    }

    LoopbackBackend backend;
    ConfigZKBData* record = nullptr;
};

TEST_F(BackendKeyTest, TheKeyOfTheSeedComesFromTheBackEndAndStaysOutOfTheLog) {
    ASSERT_EQ(BroskApp().FetchZKBKeyFromBackend(session, &log, record), 1);
    // The expected key is computed locally from the same seed text, so the record must hold
    // exactly that key.
    const std::string key = *seedkey::KeyTextForSeedText("C0FFEE42");
    EXPECT_EQ(record->m_strKey, CString(win32::AnsiToWide(key)));

    const auto requests = backend.server().ReceivedOf(backend::RequestKind::KeyCalculation);
    // Exactly one key-calculation request must reach the server, and it must carry the FIN, ECU
    // name, variant, seed and access mode 0B.
    ASSERT_EQ(requests.size(), 1u);
    for (const char* element : {"id=\"fin\">WDB9634031L123456<", "id=\"pelgrinName\">MCM21T<",
                                "id=\"variante\">MCM21T_A<", "id=\"seed\">C0FFEE42<", "id=\"accessmode\">0B<"}) {
        EXPECT_NE(requests[0].find(element), std::string::npos) << element;
    }
    // The key text must not appear anywhere in the log.
    EXPECT_EQ(LogText().find(win32::AnsiToWide(key)), std::wstring::npos) << "key in the log";
}

TEST_F(BackendKeyTest, WithTheBackEndDownNoKeyIsSet) {
    // With the server stopped, the fetch fails and leaves the key empty, and the log names the
    // socket that could not reach 127.0.0.1.
    backend.server().Stop();
    EXPECT_EQ(BroskApp().FetchZKBKeyFromBackend(session, &log, record), 0);
    EXPECT_TRUE(record->m_strKey.IsEmpty());
    EXPECT_NE(LogText().find(L"Der Socket konnte nicht mit dem Port 127.0.0.1:"), std::wstring::npos);
}

TEST_F(BackendKeyTest, WithoutReleaseInformationOrFallbackNoKeyIsAsked) {
    BroskApp().m_nBackendFlag = 0;
    // The release-information request gets a garbage reply; with the flag at 0 the fetch stops
    // there and never sends a key request.
    backend.server().ScriptFault(backend::RequestKind::ReleaseInfo, 0, backend::Fault::Garbage);
    EXPECT_EQ(BroskApp().FetchZKBKeyFromBackend(session, &log, record), 0);
    EXPECT_TRUE(record->m_strKey.IsEmpty());
    EXPECT_TRUE(backend.server().ReceivedOf(backend::RequestKind::KeyCalculation).empty());
}

}  // namespace
