/*
 * Three UDS requests on the application's session: a diagnostic session change (0x10), an ECU
 * reset (0x11) and a RoutineControl start of routine 0x0223. An exception passes through the
 * method's frame on to the caller.
 */
#include "kestrin/ecudata/CommonData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

// A two-byte service whose positive answer, whatever it carries, is all the caller needs.
UDSService AnyPositiveAnswer(BYTE service, BYTE parameter) { return {{service, parameter}, 0, LengthRule::AtLeast}; }

}  // namespace

int CCommonData::UDSSessionControl(int channel, BYTE session, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSSessionControl()", log);
    return method.Frame(OnException::PassOn, [&] {
        return UDSRequest(method, KestrinApp()->m_pSession, channel, AnyPositiveAnswer(0x10, session));
    });
}

int CCommonData::UDSResetECU(int channel, BYTE resetType, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSResetECU()", log);
    return method.Frame(OnException::PassOn, [&] {
        return UDSRequest(method, KestrinApp()->m_pSession, channel, AnyPositiveAnswer(0x11, resetType));
    });
}

int CCommonData::UDSReloadSupplierConfiguration(int channel, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSReloadSupplierConfiguration()", log);
    return method.Frame(OnException::PassOn, [&] {
        // Unlike the other two, this request spells out all four bytes itself; the 0 length with
        // AtLeast accepts a positive answer of any length.
        const UDSService reload{{0x31, 0x01, 0x02, 0x23}, 0, LengthRule::AtLeast};
        return UDSRequest(method, KestrinApp()->m_pSession, channel, reload);
    });
}
