// What the run logs and keeps of the diagnostic runtime and the ECU description once the
// channel is open. The protocol name decides between the UDS and the KWP2000 paths.
#include <array>
#include <vector>

#include "kestrin/ecudata/CommonData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/Brosk.h"

namespace {

// One per library output, zero-filled: the library writes only on success, so a failed
// read leaves the empty text (and a failed protocol read never reads as "UDS").
using InfoText = std::array<wchar_t, 255>;

}  // namespace

int CCommonData::GetDORVEXInfo(CSgCom25* session, int channel, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"GetDORVEXInfo()", log);
    return method.Frame(OnException::ReturnZero, [&] {
        CCommonData::ReadDORVEXLibVersion(session, channel, log);
        ReadBUSInfo(session, channel, log);
        ReadCBFInfo(session, channel, log);
        ReadGPDVersion(session, channel, log);
        ReadProtocolName(session, channel, log);
        return 1;
    });
}

int CCommonData::ReadDORVEXLibVersion(CSgCom25* session, int, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"ReadDORVEXLibVersion()", log);
    return method.Frame(OnException::PassOn, [&] {
        InfoText version{};
        InfoText date{};
        if (BroskGetDORVEXLibVersion(session, version.data(), date.data(), log)) {
            method.WriteRow(1289, version.data(), date.data());
        }
        return 1;
    });
}

int CCommonData::ReadBUSInfo(CSgCom25* session, int channel, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"ReadBUSInfo()", log);
    return method.Frame(OnException::PassOn, [&] {
        InfoText connector{};
        InfoText gateway{};
        InfoText member{};
        if (BroskGetBUSInfo(session, connector.data(), gateway.data(), member.data(), channel, log)) {
            method.WriteRow(1290, connector.data());
            method.WriteRow(1291, gateway.data());
            method.WriteRow(1292, member.data());
        }
        return 1;
    });
}

int CCommonData::ReadCBFInfo(CSgCom25* session, int channel, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"ReadCBFInfo()", log);
    return method.Frame(OnException::PassOn, [&] {
        // The description's path grows with the workshop's folders: asked again once with the
        // size the library needs; a text that still does not fit fails with the library's message.
        int chars = static_cast<int>(InfoText().size());
        std::vector<wchar_t> fileName, version, sgmlVersion;
        const auto read = [&](int* needed) {
            for (auto* text : {&fileName, &version, &sgmlVersion}) text->assign(static_cast<std::size_t>(chars), L'\0');
            return BroskGetCBFInfo(session, fileName.data(), version.data(), sgmlVersion.data(), chars, needed,
                                   channel, log);
        };
        int needed = 0;
        int done = read(&needed);
        if (!done && needed > chars) {
            chars = needed;
            done = read(nullptr);
        }
        if (done) method.WriteRow(1293, fileName.data(), version.data());
        m_strCBFVersion = version.data();
        m_strSGMLVersion = sgmlVersion.data();
        return 1;
    });
}

int CCommonData::ReadGPDVersion(CSgCom25* session, int channel, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"ReadGPDVersion()", log);
    return method.Frame(OnException::PassOn, [&] {
        InfoText version{};
        if (BroskGetGPDVersion(session, version.data(), channel, log)) method.WriteRow(1294, version.data());
        return 1;
    });
}

int CCommonData::ReadProtocolName(CSgCom25* session, int channel, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"ReadProtocolName()", log);
    return method.Frame(OnException::ReturnZero, [&] {
        InfoText name{};
        if (BroskGetProtocolName(session, name.data(), channel, log)) method.WriteRow(1287, name.data());
        m_strProtocol = name.data();
        return 1;
    });
}
