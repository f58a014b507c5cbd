// The emission documentation of a run: the channel opened again, the engine identification
// of the ECU's family, the XML record filled and written, the record freed, the channel closed.
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/emission/EngineIdentData.h"
#include "kestrin/emission/IdentEntryRead.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

using FamilyRead = int (CDCFlashData::*)(int);

// The identification read of the job's ECU; null for a name of no family.
FamilyRead FamilyReadOf(const CString& ecu) {
    if (IsEcu(ecu, L"MCM02T") || IsEcu(ecu, L"MCM21T") || IsEcu(ecu, L"NGT21T")) return &CDCFlashData::ReadEngineIdentDataMCM;
    if (IsEcu(ecu, L"ACM02T")) return &CDCFlashData::ReadEngineIdentDataACM;
    if (IsEcu(ecu, L"ACM21T") || IsEcu(ecu, L"ACM301T")) return &CDCFlashData::ReadEngineIdentDataACM21;
    if (IsEcu(ecu, L"CPC02T") || IsEcu(ecu, L"CPC04T")) return &CDCFlashData::ReadEngineIdentDataCPC2Plus;
    if (IsEcu(ecu, L"CPC301T")) return &CDCFlashData::ReadEngineIdentDataCPC3IES;
    return nullptr;
}

}  // namespace

int CDCFlashData::FreeXMLData(DCFlashStruct* record, int channel) {
    CKestrinApp* app = KestrinApp();
    if (record->m_pXMLData == nullptr) return 1;
    const int freed = BroskDestroyXMLData(app->m_pSession, record->m_pXMLData, channel, &app->m_LogFile);
    // Nothing may reach the freed record through the part-number record afterwards.
    record->m_pXMLData = nullptr;
    return freed;
}

int CDCFlashData::GenerateXMLData(DCFlashStruct* record, int channel, CString ecuName, HWND statusWindow, int pin,
                                  int initType, int driverType) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"GenerateXMLData()");
    bool opened = false;
    const auto closeChannel = [&] { return BroskCloseCh(app->m_pSession, channel, &app->m_LogFile); };
    try {
        return method.Frame(OnException::PassOn, [&] {
            CString text;
            method.Write(*FormatMessageText(&text, L"@11095", app->m_sEcuName));
            // A failed open has destroyed the array already.
            if (!OpenSgChannel(&m_ComParameterArray, &initType, channel, {ecuName, pin, driverType})) {
                method.Write(*FormatMessageText(&text, L"@64372", app->m_sEcuName));
                FreeXMLData(record, channel);
                return 0;
            }
            opened = true;
            // Every failure from here on frees the record and closes the channel again.
            const auto fail = [&](int row) {
                method.WriteRow(row);
                FreeXMLData(record, channel);
                closeChannel();
                return 0;
            };
            ClearEngineIdentData(&app->m_EngineIdent);
            if (const FamilyRead read = FamilyReadOf(app->m_sEcuName)) {
                if (!(this->*read)(channel)) return fail(1446);
                LogEngineIdentData(&app->m_EngineIdent, EngineIdentLogForm::Full);
            }
            if (!FillXMLHeaderData(record, channel)) return fail(34217);
            if (!FillXMLECUInformation(record, channel, ecuName)) return fail(34218);
            if (!CreateXMLFile(statusWindow, record, channel)) return fail(34206);
            if (!FreeXMLData(record, channel)) {
                method.WriteRow(34204);
                closeChannel();
                return 0;
            }
            if (!closeChannel()) {
                method.Write(*FormatMessageText(&text, L"@66253", app->m_sEcuName));
                return 0;
            }
            return 1;
        }, emission::kFatalRow);
    } catch (...) {
        if (opened) closeChannel();
        FreeXMLData(record, channel);
        return 0;
    }
}
