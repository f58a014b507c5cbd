#pragma once
// The loopback back-end started in-process for one test, on 127.0.0.1 and a free port, and
// the workshop system's ini of a test workshop pointed at it. The server runs on its own
// thread; it stops when the object goes.
#include <filesystem>
#include <string>

#include "BackendServer.h"
#include "Workshop.h"
#include "win32/Profile.h"

class LoopbackBackend {
public:
    LoopbackBackend() { m_port = m_server.Start(); }

    backend::BackendServer& server() { return m_server; }
    int port() const { return m_port; }

    // Writes the back-end keys into a workshop system's ini: both addresses 127.0.0.1, the
    // server's port, the time-out in seconds (0: the client's default) and empty memo texts.
    void Configure(const std::filesystem::path& veldIni, int timeoutSeconds = 5) const {
        const std::wstring file = Workshop::Wide(veldIni);
        ForEachKey(timeoutSeconds, [&](const wchar_t* key, const wchar_t* value) {
            WritePrivateProfileString(L"HARVEL", key, value, file.c_str());
        });
    }
    void Configure(const Workshop& shop, int timeoutSeconds = 5) const {
        ForEachKey(timeoutSeconds, [&](const wchar_t* key, const wchar_t* value) { shop.SetVeldSetting(L"HARVEL", key, value); });
    }

private:
    template <typename Write>
    void ForEachKey(int timeoutSeconds, Write write) const {
        const std::wstring port = std::to_wstring(m_port);
        const std::wstring timeout = std::to_wstring(timeoutSeconds);
        const wchar_t* const keys[][2] = {
            {L"DBLAdress", L"127.0.0.1"},    {L"DBLAdressPlinth", L"127.0.0.1"},
            {L"DBLPortPlinth", port.c_str()}, {L"DBLTimeoutPlinth", timeout.c_str()},
            {L"DBLMemosend", L""},            {L"DBLMemoret", L""},
            {L"DBLMemosendPlinth", L""},      {L"DBLMemoretPlinth", L""},
        };
        for (const auto& key : keys) write(key[0], key[1]);
    }

    backend::BackendServer m_server;
    int m_port = 0;
};
