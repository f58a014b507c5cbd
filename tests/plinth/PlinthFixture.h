#pragma once
// A test workshop whose workshop-system ini points the back-end client at the loopback
// back-end, a log file lent to the client, the clock and the computer name fixed, and the
// client's calls in the order its callers make them. Each test is a job of its own, as each job
// is a process of its own: it starts with none of the secrets an earlier test's answers gave,
// which every later answer of the program would otherwise mask again.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "LoopbackBackend.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "Workshop.h"
#include "afx/JobSecrets.h"
#include "afx/StdioFile.h"
#include "plinth/Plinth.h"
#include "common/ConfigZKBData.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/Computer.h"
#include "seedkey/SeedKey.h"

// The caller's key record, as the ECU communication library makes it.
struct KeyRecord {
    KeyRecord() {
        m_record.m_strFIN = L"WDB62812345678901";
        m_record.m_strAccessMode = L"0B";
        m_record.m_strECUName = L"MCM21T";
        m_record.m_strVariant = L"MCM21T_A";
        m_record.m_strDivision = L"BUS";
        m_record.m_strModelLine = L"Tourismo/Citaro";
        m_record.m_strSeedService = L"Seed_Lesen";
        m_record.m_strKeyService = L"Key_Senden";
        m_record.m_strSeed = L"1A2B";
    }
    CString& fin() { return m_record.m_strFIN; }
    CString& variant() { return m_record.m_strVariant; }
    CString& seed() { return m_record.m_strSeed; }
    void* get() { return &m_record; }

private:
    ConfigZKBData m_record;
};

class PlinthTest : public ::testing::Test {
protected:
    // 14 March 2026, 09:26:53 UTC.
    static constexpr std::time_t kFixedTime = 1773480413;

    void SetUp() override {
        afx::ForgetJobSecrets();
        m_tz.Set("UTC");
        tzset();
        win32::SetClockForTesting([] { return kFixedTime; });
        win32::SetComputerNameForTesting(L"WERKSTATT-PC");
        m_backend.Configure(m_shop);
        ASSERT_NE(m_backend.port(), 0);
        ASSERT_TRUE(m_log.Open(Workshop::Wide(m_logDir / "job.log").c_str(),
                               CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
    }
    void TearDown() override {
        m_log.Close();
        afx::ForgetJobSecrets();
        win32::SetClockForTesting({});
        win32::SetComputerNameForTesting({});
        tzset();
    }

    int Create(int online = 1, int fallbackAllowed = 1, int logLevel = 1, int logAsText = 1) {
        CString folder = Workshop::Wide(m_shop.root() / "Veld").c_str();
        CString ini = Workshop::Wide(m_shop.programIni()).c_str();
        return PlinthCreateDLL(&folder, &ini, &m_log, logAsText, logLevel, online, 0, fallbackAllowed);
    }

    struct Outcome {
        int created = 0;     // PlinthCreateXMLData_KeyCalculation
        int sent = 0;        // PlinthSendXMLData_KeyCalculation_ToDBL (0 when not called)
        CString key;         // PlinthGetZKBKey after a success
    };

    // The whole key calculation as the callers run it, from PlinthCreateDLL to PlinthDestroyDLL;
    // beforeSend runs between building the key request and sending it.
    Outcome FetchKey(KeyRecord& record, int online = 1, int fallbackAllowed = 1,
                     const std::function<void()>& beforeSend = {}) {
        Outcome outcome;
        if (!Create(online, fallbackAllowed)) return outcome;
        outcome.created = PlinthCreateXMLData_KeyCalculation(record.get());
        if (outcome.created == 1) {
            if (beforeSend) beforeSend();
            outcome.sent = PlinthSendXMLData_KeyCalculation_ToDBL(record.get());
            if (outcome.sent >= 0) outcome.key = PlinthGetZKBKey();
        }
        PlinthDestroyDLL();
        return outcome;
    }

    // What the client wrote into the lent log (UTF-16LE, as the program keeps it).
    std::wstring Log() {
        m_log.Flush();
        return win32::Utf16leToWide(TempDir::read(m_logDir / "job.log"));
    }

    ScopedEnv m_tz{"TZ"};
    Workshop m_shop;
    LoopbackBackend m_backend;
    TempDir m_logDir;
    CStdioFile m_log;
};
