// The engine identification entries of a job: clearing, the two log forms and the coding
// status that an engine's locked fuel map stands for.
#include <span>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/emission/EngineIdentData.h"

namespace {

struct LoggedEntry {
    EngineIdentPosition position;
    int row;
};

constexpr LoggedEntry kShortForm[] = {
    {ENGINE_IDENT_MIN, 1333},
    {ENGINE_IDENT_CALID, 1334},
    {ENGINE_IDENT_CERTIFICATION_NUMBER, 1335},
};

constexpr LoggedEntry kFullForm[] = {
    {ENGINE_IDENT_MIN, 34226},
    {ENGINE_IDENT_CALID, 34229},
    {ENGINE_IDENT_CVN, 34232},
    {ENGINE_IDENT_CERTIFICATION_NUMBER, 34620},
    {ENGINE_IDENT_CODING_STATUS, 34621},
};

}  // namespace

int CDCFlashData::ClearEngineIdentData(EngineIdentData* data) {
    for (EngineIdentEntry& entry : data->entries) entry.Clear();
    return 1;
}

int CDCFlashData::LogEngineIdentData(EngineIdentData* data, EngineIdentLogForm form) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"LogEngineIdentData()");
    const bool full = form == EngineIdentLogForm::Full;
    // The short form belongs to the identification step, which decides about the error.
    return method.Frame(full ? OnException::ReturnZero : OnException::PassOn, [&] {
        const std::span<const LoggedEntry> entries = full ? std::span<const LoggedEntry>(kFullForm) : kShortForm;
        for (const LoggedEntry& logged : entries) {
            const EngineIdentEntry& entry = (*data)[logged.position];
            if (entry.m_bValid) method.WriteRow(logged.row, entry.m_strValue, entry.m_strHex);
        }
        return 1;
    });
}

int CDCFlashData::ApplyCodingStatusRule(EngineIdentData* data) {
    EngineIdentEntry& codingStatus = (*data)[ENGINE_IDENT_CODING_STATUS];
    // The blank in front belongs to the ECU's text; without it the map is not locked.
    if (m_UDSIdentData.m_bFuelmapStatusValid &&
        m_UDSIdentData.m_strFuelmapStatus.CompareNoCase(L" ECU is in EURO LOCKED state") == 0) {
        codingStatus.m_strValue = L"X6";
        codingStatus.m_bValid = 1;
    }
    return 1;
}
