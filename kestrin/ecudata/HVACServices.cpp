// The sub-station services of the air-conditioning ECUs: one raw request each (or, for the
// newer generation's unlock, one named job) on the caller's channel. The two generations
// differ in their requests, in their catalogue rows and in how an exception ends them.
#include <vector>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/ecudata/SingleResultJob.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

constexpr int kHvacSubStations = 8;

struct Generation {
    int lengthRow;          // "Länge der Antwort enthält %1% Byte, muß aber %2% Byte haben."
    int firstAddressRow;    // "Substation mit Adresse 0: %1%"; the rows of addresses 1 to 7 follow it
    int presentRow;         // "aktiviert"
    int absentRow;          // "deaktiviert"
    OnException onException;
    int fatalRow;           // "Fatal-Error in '%1%'."
};

// The older generation passes an exception on; the newer one ends with 0.
constexpr Generation kHvac{1301, 1376, 1374, 1375, OnException::PassOn, kFatalErrorRow};
constexpr Generation kHvacNG{33885, 34406, 34415, 34414, OnException::ReturnZero, 33742};

// One request of the generation, its answer of the given length handed to take.
int SubStationRequest(CDCFlashData& engine, const EngineMethod& method, const Generation& generation, int channel,
                      std::vector<BYTE> request, int length, const AnswerTaker& take = {}) {
    const UDSService service{std::move(request), length, LengthRule::Exact, generation.lengthRow};
    return engine.UDSRequest(method, KestrinApp()->m_pSession, channel, service, take);
}

// The mask is the answer's last byte; one line per address tells whether its sub-station is there.
int ReadMask(CDCFlashData& engine, const Generation& generation, const wchar_t* name, std::vector<BYTE> request,
             int length, BYTE* mask, int channel) {
    const EngineMethod method(engine, engine.m_strDCFlashClassName, name);
    return method.Frame(
        generation.onException,
        [&] {
            BYTE read = 0;
            const auto take = [&](std::span<const BYTE> answer, int) {
                read = answer[static_cast<std::size_t>(length - 1)];
            };
            if (!SubStationRequest(engine, method, generation, channel, std::move(request), length, take)) return 0;
            *mask = read;
            for (int address = 0; address < kHvacSubStations; ++address) {
                const bool present = (read >> address & 1) != 0;
                const CString state(LoadCatalogueRow(present ? generation.presentRow : generation.absentRow));
                method.WriteRow(generation.firstAddressRow + address,
                                FormatText(present ? L"%s [0x1]" : L"%s [0x0]", state.GetString()));
            }
            return 1;
        },
        generation.fatalRow);
}

}  // namespace

int CDCFlashData::HVACGetNumberOfSubStation(BYTE* mask, int channel) {
    return ReadMask(*this, kHvac, L"HVACGetNumberOfSubStation()", {0x22, 0x03, 0x01}, 7, mask, channel);
}

int CDCFlashData::HVACNGGetNumberOfSubStation(BYTE* mask, int channel) {
    return ReadMask(*this, kHvacNG, L"HVACNGGetNumberOfSubStation()", {0x22, 0x09, 0x00}, 4, mask, channel);
}

int CDCFlashData::HVACCalculateChecksumOfSubStation(BYTE address, BYTE number, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"HVACCalculateChecksumOfSubStation()");
    return method.Frame(kHvac.onException, [&] {
        BYTE high = 0;
        BYTE low = 0;
        const auto take = [&](std::span<const BYTE> answer, int) {
            high = answer[4];
            low = answer[5];
        };
        if (!SubStationRequest(*this, method, kHvac, channel, {0x31, 0x01, 0x03, 0x00, number, address}, 6, take)) {
            return 0;
        }
        method.WriteRow(1388, FormatText(L"0x%02X%02X [0x%02X 0x%02X]", high, low, high, low));
        return 1;
    });
}

int CDCFlashData::HVACNGCalculateChecksumOfSubStation(BYTE address, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"HVACNGCalculateChecksumOfSubStation()");
    return method.Frame(
        kHvacNG.onException,
        [&] { return SubStationRequest(*this, method, kHvacNG, channel, {0x31, 0x01, 0x03, 0x00, address}, 4); },
        kHvacNG.fatalRow);
}

int CDCFlashData::HVACDownloadParameterInSubStation(BYTE selector, int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"HVACDownloadParameterInSubStation()");
    return method.Frame(kHvac.onException, [&] {
        bool echoed = false;
        const auto take = [&](std::span<const BYTE> answer, int) { echoed = answer[4] == selector; };
        // A wrong echo fails without a line: the caller reports the failed download.
        return SubStationRequest(*this, method, kHvac, channel, {0x31, 0x01, 0x03, 0x01, selector}, 5, take) && echoed
                   ? 1
                   : 0;
    });
}

int CDCFlashData::HVACNGSecurityAccessRoutine(int channel) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"HVACNGSecurityAccessRoutine()");
    return method.Frame(
        kHvacNG.onException,
        [&] {
            method.ShowAndWriteRow(33612);
            JobResult result;
            if (!RunSingleResultJob(method, L"DJ_SecurityAccess_RoutineIO", channel, &result)) {
                method.ShowAndWriteRow(33611);
                return 0;
            }
            return 1;
        },
        kHvacNG.fatalRow);
}
