/*
 * Frees a part-number record: gathers every entry pointer from its two single fields, its lists
 * and its sub-ECU items into one set, so an entry filed under several keys is deleted once, then
 * deletes the set's entries and the record.
 */
#include "kestrin/ecudata/DCFlashStruct.h"

#include <set>

#include "common/PartNumberEntry.h"

int FreeDCFlashStruct(DCFlashStruct* record) {
    // A null record is accepted and still reports 1.
    if (!record) return 1;
    // One entry may be filed under several keys: collect them first so each is deleted once.
    std::set<PartNumberEntry*> entries{record->m_pCBFPartNumber, record->m_pHardwarePartNumber};
    for (const PartNumberList* list :
         {&record->m_ParameterPartNumbers, &record->m_CFFPartNumbers, &record->m_SDLLanguageFiles,
          &record->m_SDLBitmapFiles, &record->m_SDLMenuFiles, &record->m_SDLStructureFiles, &record->m_UnfiledEntries}) {
        entries.insert(list->begin(), list->end());
    }
    for (SubECUPartNumber* item : record->m_HardwarePartNumbersSubECU) {
        if (!item) continue;
        entries.insert(item->m_pPartNumber);
        delete item;
    }
    // Empty single fields or null list slots put a null into the set; removing it leaves only real
    // entries to delete.
    entries.erase(nullptr);
    for (PartNumberEntry* entry : entries) delete entry;
    delete record;
    return 1;
}
