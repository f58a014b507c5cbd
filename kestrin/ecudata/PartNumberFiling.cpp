// Filing a part-number entry into the emission run's record by the classification that the
// program's [DCFlash] settings give each kind of part number.
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

enum class Filing { Parameter, CFF, Hardware, HardwareSubECU, CBF, SDLLanguage, SDLBitmap, SDLMenu, SDLStructure };

struct FilingKey {
    const wchar_t* key;
    Filing filing;
};

// In the order the settings are read; filing follows kFilingOrder.
constexpr FilingKey kFilingKeys[] = {
    {L"HardwarePartNumberSubECU", Filing::HardwareSubECU},
    {L"HardwarePartNumber", Filing::Hardware},
    {L"CBFPartNumber", Filing::CBF},
    {L"ParameterPartNumber", Filing::Parameter},
    {L"CFFPartNumber", Filing::CFF},
    {L"SDL_INS_LanguageFile", Filing::SDLLanguage},
    {L"SDL_INS_BitmapFile", Filing::SDLBitmap},
    {L"SDL_INS_MenuFile", Filing::SDLMenu},
    {L"SDL_INS_StrukturFile", Filing::SDLStructure},
};

constexpr Filing kFilingOrder[] = {Filing::Parameter,   Filing::CFF,         Filing::Hardware,
                                   Filing::HardwareSubECU, Filing::CBF,      Filing::SDLLanguage,
                                   Filing::SDLBitmap,   Filing::SDLMenu,     Filing::SDLStructure};

// Files the entry where the kind says. A replaced hardware or description entry is kept
// among the unfiled ones so that the record still frees it.
void File(DCFlashStruct& record, Filing filing, PartNumberEntry* entry) {
    const auto replace = [&](PartNumberEntry*& slot) {
        if (slot && slot != entry) record.m_UnfiledEntries.Add(slot);
        slot = entry;
    };
    switch (filing) {
        case Filing::Parameter: record.m_ParameterPartNumbers.Add(entry); break;
        case Filing::CFF: record.m_CFFPartNumbers.Add(entry); break;
        case Filing::Hardware: replace(record.m_pHardwarePartNumber); break;
        case Filing::HardwareSubECU: record.m_HardwarePartNumbersSubECU.Add(new SubECUPartNumber{entry, CString()}); break;
        case Filing::CBF: replace(record.m_pCBFPartNumber); break;
        case Filing::SDLLanguage: record.m_SDLLanguageFiles.Add(entry); break;
        case Filing::SDLBitmap: record.m_SDLBitmapFiles.Add(entry); break;
        case Filing::SDLMenu: record.m_SDLMenuFiles.Add(entry); break;
        case Filing::SDLStructure: record.m_SDLStructureFiles.Add(entry); break;
    }
}

}  // namespace

int CDCFlashData::AddPartNumberToDCFlashStruct_New(CStdioFile* log, DCFlashStruct* record, PartNumberEntry* entry) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"AddPartNumberToDCFlashStruct_New()", log);
    // A missing key reads as "ERROR", which is also what an entry of a missing key is
    // classified as; it must file nothing, or such an entry would land under every missing key.
    const CString missing(L"ERROR");
    CString values[std::size(kFilingKeys)];
    for (std::size_t i = 0; i < std::size(kFilingKeys); ++i) {
        values[i] = KestrinApp()->m_Properties.GetValue(L"DCFlash", kFilingKeys[i].key);
    }
    bool filed = false;
    for (const Filing filing : kFilingOrder) {
        for (std::size_t i = 0; i < std::size(kFilingKeys); ++i) {
            if (kFilingKeys[i].filing == filing && values[i] != missing && entry->m_strClassification == values[i]) {
                File(*record, filing, entry);
                filed = true;
            }
        }
    }
    if (!filed) record->m_UnfiledEntries.Add(entry);
    if (filed && !entry->m_strEntryECUName.IsEmpty()) return 1;

    CString text;
    method.Write(L"-------------");
    method.WriteRow(33557, entry->m_strPartNumber);
    method.Write(*FormatMessageText(&text, L"@64499", entry->m_strPartNumber));
    method.Write(*FormatMessageText(&text, L"@1662", entry->m_strZGS));
    method.WriteRow(34358, entry->m_strEntryECUName);
    method.WriteRow(34359, entry->m_strClassification);
    method.WriteRow(34360, entry->m_strFreightCarrier);
    method.Write(L"-------------");
    return 0;
}

int CDCFlashData::ReleaseDCFlashStruct() {
    FreeDCFlashStruct(m_pDCFlashStruct);
    m_pDCFlashStruct = nullptr;
    return 1;
}
