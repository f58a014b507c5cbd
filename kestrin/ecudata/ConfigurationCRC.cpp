// The configuration CRCs that the checks compare: the ECU's, asked with its configuration-CRC
// routine or computed over the coding read back, and the program's own over the coded data.
#include <algorithm>
#include <vector>

#include "kestrin/ecudata/ConfigCRC8Domains.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/DiagData.h"
#include "kestrin/shell/KestrinApp.h"
#include "sumtor/Sumtor.h"
#include "win32/Clock.h"

namespace {

// RoutineControl, start, routine 022A: the ECU's CRC over the domains whose DIDs follow.
const std::vector<BYTE> kCrcRoutine{0x31, 0x01, 0x02, 0x2A};
// The echo 71 01 02 2A occupies bytes 0 to 3, and the CRC is byte 4, which is kCrcAnswerByte.
constexpr int kCrcAnswerLength = 5;   // the echo 71 01 02 2A and the CRC
constexpr int kCrcAnswerByte = 4;
// The DIDs that one request of at most 4098 bytes holds after the routine's four bytes.
constexpr int kMostDomainsPerRequest = (DIAG_DATA_CAPACITY - 4) / 2;
// Ties the limit to the library's buffer size, so a change of DIAG_DATA_CAPACITY shows up at build
// time.
static_assert(kMostDomainsPerRequest == 2047);

constexpr int kReadHeaderLength = 3;   // 62 and the DID
constexpr DWORD kPauseAfterReadBackMs = 300;

// Every call starts from the bare four routine bytes, so DIDs appended for one request never carry
// over into the next.
UDSService CrcRoutine() { return {kCrcRoutine, kCrcAnswerLength}; }

// High byte first, then low byte: DID 036A is appended as 03 6A.
void AppendDid(UDSService& service, const ConfigCRC8DomainData& domain) {
    service.request.insert(service.request.end(), {domain.m_DID[0], domain.m_DID[1]});
}

// Bytes separated by one blank, with none in front; for example {0x01, 0xA2, 0xFF} gives "01 A2
// FF", and an empty vector gives an empty text.
CString HexBytes(const std::vector<BYTE>& bytes) {
    CString text;
    for (std::size_t i = 0; i < bytes.size(); ++i) text.AppendFormat(i == 0 ? L"%02X" : L" %02X", bytes[i]);
    return text;
}

// These are compared against DidText's upper-case form exactly, so "036a" would match nothing.
constexpr std::wstring_view kEbsLeftOut[] = {L"0369", L"036A"};
constexpr std::wstring_view kTpm02tLeftOut[] = {L"0305", L"030B"};

BYTE Crc8(const BYTE* data, int count) { return static_cast<BYTE>(CRC8GetCRCByte(data, count) & 0xFF); }

}  // namespace

// One request holds the routine followed by two bytes per included domain; two included domains
// 0369 and 036A give 31 01 02 2A 03 69 03 6A. With no domain included, the bare routine is still
// sent. Exceptions pass on to the caller.
int CCommonData::UDSCalculateConfigurationCRC(int channel, CStdioFile* log, ConfigCRC8Data* record) {
    const EngineMethod method(*this, m_strClassName, L"UDSCalculateConfigurationCRC()", log);
    return method.Frame(OnException::PassOn, [&] {
        UDSService service = CrcRoutine();
        int included = 0;
        ForEachDomain(*record, [&](const ConfigCRC8DomainData& domain, int) {
            if (!domain.m_bInclude) {
                method.WriteRow(34702, domain.m_strName);
                return;
            }
            ++included;
            AppendDid(service, domain);
        });
        // Checked before anything is sent, since 2048 DIDs would not fit into one request.
        if (included > kMostDomainsPerRequest) {
            method.WriteRow(1990, FormatText(L"%d", included));
            return 0;
        }
        return UDSRequest(method, KestrinApp()->m_pSession, channel, service,
                          [&](std::span<const BYTE> answer, int) { record->m_nCRCEcu = answer[kCrcAnswerByte]; });
    });
}

// One request per included domain. The loop stops at the first failed request, and CRCs stored for
// earlier domains stay in the record.
int CCommonData::UDSCalculateConfigurationCRC_SingleDomain(int channel, CStdioFile* log, ConfigCRC8Data* record) {
    const EngineMethod method(*this, m_strClassName, L"UDSCalculateConfigurationCRC_SingleDomain()", log);
    return method.Frame(OnException::PassOn, [&] {
        for (int i = 0; i < record->m_Domains.GetSize(); ++i) {
            ConfigCRC8DomainData& domain = *DomainAt(*record, i);
            if (!domain.m_bInclude) {
                method.WriteRow(34700, domain.m_strName);
                continue;
            }
            UDSService service = CrcRoutine();
            AppendDid(service, domain);
            if (!UDSRequest(method, KestrinApp()->m_pSession, channel, service,
                            [&](std::span<const BYTE> answer, int) { domain.m_nCRCEcu = answer[kCrcAnswerByte]; })) {
                return 0;
            }
        }
        return 1;
    });
}

// Reads each included domain's coding with 22 and its DID, then computes the CRC over the bytes
// after the three-byte header. A failed read ends the whole method with 0.
int CCommonData::UDSCalculateConfigurationCRC_SingleDomain_CodeString(int channel, CStdioFile* log,
                                                                     ConfigCRC8Data* record) {
    const EngineMethod method(*this, m_strClassName, L"UDSCalculateConfigurationCRC_SingleDomain_CodeString()", log);
    return method.Frame(OnException::PassOn, [&] {
        method.WriteRow(34704);
        const CString rule(L'-', 125);
        for (int i = 0; i < record->m_Domains.GetSize(); ++i) {
            ConfigCRC8DomainData& domain = *DomainAt(*record, i);
            if (!domain.m_bInclude) {
                method.WriteRow(34700, domain.m_strName);
                continue;
            }
            // An answer without its three header bytes carries no coding: a failed read.
            const UDSService read{{0x22, domain.m_DID[0], domain.m_DID[1]}, kReadHeaderLength, LengthRule::AtLeast};
            std::vector<BYTE> coding;
            const auto take = [&](std::span<const BYTE> answer, int length) {
                // The end is bounded by both the reported length and the span, so a length larger
                // than the span cannot read past it; a length of 7 gives the four coding bytes at
                // positions 3 to 6.
                const std::size_t end = std::min(static_cast<std::size_t>(length), answer.size());
                coding.assign(answer.begin() + kReadHeaderLength, answer.begin() + static_cast<std::ptrdiff_t>(end));
            };
            if (!UDSRequest(method, KestrinApp()->m_pSession, channel, read, take)) {
                method.WriteRow(34705, domain.m_strName);
                return 0;
            }
            // A blank separates the block of every domain after the record's first.
            if (i != 0) method.Write(L" ");
            method.Write(rule);
            method.WriteRow(34706, domain.m_strName);
            method.Write(rule);
            method.WriteRow(34707, HexBytes(coding));
            method.Write(rule);
            domain.m_nCRCEcu = Crc8(coding.data(), static_cast<int>(coding.size()));
            Sleep(kPauseAfterReadBackMs);
        }
        return 1;
    });
}

int CDCFlashData::CalculateConfiguarationCRC() {
    return ApplicationCRC(L"CalculateConfiguarationCRC()", {});
}

int CDCFlashData::CalculateConfiguarationCRC_EBS() {
    return ApplicationCRC(L"CalculateConfiguarationCRC_EBS()", kEbsLeftOut);
}

int CDCFlashData::CalculateConfiguarationCRC_TPM02T() {
    return ApplicationCRC(L"CalculateConfiguarationCRC_TPM02T()", kTpm02tLeftOut);
}

// Copies the coded bytes of each kept domain, in coding order, into the record's buffer. Left-out
// domains are marked excluded and their length is taken off the total. For example, with lengths
// 4, 4 and 4 and the second left out, the total drops from 12 to 8, bytes 0 to 7 are filled, and
// the CRC covers 8 bytes.
int CDCFlashData::ApplicationCRC(const wchar_t* name, DidList leftOut) {
    const EngineMethod method(*this, m_strDCFlashClassName, name);
    return method.Frame(OnException::PassOn, [&] {
        ConfigCRC8Data& record = *m_pConfigCRC8Data;
        // The library sized the buffer to the sum of the domains' lengths; never write past it.
        const int capacity = record.m_pData ? record.m_nLength : 0;
        int filled = 0;
        ForEachDomain(record, [&](ConfigCRC8DomainData& domain, int) {
            if (DidListed(domain, leftOut)) {
                method.WriteRow(34700, domain.m_strName);
                domain.m_bInclude = 0;
                record.m_nLength -= domain.m_nCount;
                return;
            }
            // Bounded to the space still left, so a domain longer than the rest of the buffer is
            // cut short, and a negative count copies nothing.
            const int count = std::clamp(domain.m_nCount, 0, capacity - filled);
            if (count > 0 && domain.m_pBytes) std::copy_n(domain.m_pBytes, count, record.m_pData + filled);
            filled += count;
        });
        // The reduced total is bounded by the original capacity, so the CRC never reads beyond the
        // buffer.
        record.m_nCRCComputed = Crc8(record.m_pData, std::min(record.m_nLength, capacity));
        method.WriteRow(1359, FormatText(L"%02X", record.m_nCRCComputed));
        return 1;
    });
}
