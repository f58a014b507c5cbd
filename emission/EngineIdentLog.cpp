// The engine identification entries of a job: clearing, the two log forms and the coding
// status that an engine's locked fuel map stands for.
#include <iterator>

#include "ecudata/DCFlashData.h"
#include "emission/EngineIdentData.h"
#include "shell/KestrinApp.h"
#include "shell/MessageText.h"

namespace {

struct LoggedEntry {
    EngineIdentPosition position;
    int row;
};

// The short form logs three entries, each with its own catalogue row, which receives the entry's
// value and its second text.
constexpr LoggedEntry kShortForm[] = {
    {ENGINE_IDENT_MIN, 1333},
    {ENGINE_IDENT_CALID, 1334},
    {ENGINE_IDENT_CERTIFICATION_NUMBER, 1335},
};

// The full form adds CVN and coding status with rows of its own; the order of the array is the
// order of the log lines.
constexpr LoggedEntry kFullForm[] = {
    {ENGINE_IDENT_MIN, 34226},
    {ENGINE_IDENT_CALID, 34229},
    {ENGINE_IDENT_CVN, 34232},
    {ENGINE_IDENT_CERTIFICATION_NUMBER, 34620},
    {ENGINE_IDENT_CODING_STATUS, 34621},
};

}  // namespace

// Leaves every entry empty and invalid, so no entry is logged until a read sets it again.
int CDCFlashData::ClearEngineIdentData(EngineIdentData* data) {
    for (EngineIdentEntry& entry : data->entries) {
        entry.m_strValue.Empty();
        entry.m_strHex.Empty();
        entry.m_bValid = 0;
    }
    return 1;
}

int CDCFlashData::LogEngineIdentData(EngineIdentData* data, EngineIdentLogForm form) {
    CKestrinApp* app = KestrinApp();
    const CString method(L"LogEngineIdentData()");
    try {
        const bool full = form == EngineIdentLogForm::Full;
        const LoggedEntry* begin = full ? std::begin(kFullForm) : std::begin(kShortForm);
        const LoggedEntry* end = full ? std::end(kFullForm) : std::end(kShortForm);
        for (const LoggedEntry* logged = begin; logged != end; ++logged) {
            const EngineIdentEntry& entry = (*data)[logged->position];
            // Entries not marked valid are skipped without a line, so a cleared entry never
            // reaches the log.
            if (!entry.m_bValid) continue;
            CString message;
            FormatMessageText(&message, LoadCatalogueRow(logged->row), entry.m_strValue, entry.m_strHex);
            WriteLog(&app->m_LogFile, 1, m_strDCFlashClassName, method, message);
        }
        return 1;
    } catch (...) {
        // Any exception, whatever its type, is logged with row 1288 and the class and method name.
        CString message;
        FormatMessageText(&message, LoadCatalogueRow(1288), m_strDCFlashClassName + L"::" + method);
        WriteLog(&app->m_LogFile, 1, m_strDCFlashClassName, method, message);
        // Only the short form passes the exception on to its caller after logging it; the full
        // form answers 0.
        if (form == EngineIdentLogForm::Short) throw;
        return 0;
    }
}

int CDCFlashData::ApplyCodingStatusRule(int fuelmapStatusValid, const CString& fuelmapStatus, EngineIdentData* data) {
    EngineIdentEntry& codingStatus = (*data)[ENGINE_IDENT_CODING_STATUS];
    // The blank in front belongs to the ECU's text; without it the map is not locked.
    if (fuelmapStatusValid && fuelmapStatus.CompareNoCase(L" ECU is in EURO LOCKED state") == 0) {
        // Only a valid status whose text equals the locked text, in any letter case, sets X6;
        // otherwise the coding status entry is left as it stood.
        codingStatus.m_strValue = L"X6";
        codingStatus.m_bValid = 1;
    }
    return 1;
}
