// Flashing an ECU from flash-ware files by the flash keys of its part numbers.
#include "brosk/jobs/Flashing.h"

#include <memory>

#include "common/PartNumberEntry.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/SgCom25.h"

namespace {

// Width in characters of the = and - separator lines in the flash table log.
constexpr int kRulerWidth = 125;

void Log(CSgCom25* session, CStdioFile* log, const CString& className, const wchar_t* method, const CString& text) {
    session->TraceLog(1, className, method, text, log);
}

CString Ruler(wchar_t c) { return CString(std::wstring(kRulerWidth, c)); }

// The flash key of a part number: without its leading letter, joined to the ZGS.
CString FlashKeyOf(const PartNumberEntry& entry) {
    // Drops the first character of the part number, e.g. part number "A1234567890" with ZGS "001"
    // gives "1234567890_001".
    return FormatText(L"%s_%s", entry.m_strPartNumber.Mid(1).GetString(), entry.m_strZGS.GetString());
}

}  // namespace

CFlashing::CFlashing() : m_sClassName(L"CFlashing") {}

// Releases whatever table is still held, including one left after a failure.
CFlashing::~CFlashing() { FreeAreas(); }

// Each area and meaning is built in a unique_ptr whose deleter is FreeArea or FreeMeaning, so a
// failed read releases the partly built record; areas already added to m_Areas stay there until
// FreeAreas, which DoFlashing runs on failure.
int CFlashing::GetFlashInformation(CSgCom25* session, int channel, CStdioFile* log, const CString& wantedKey) {
    static const wchar_t* const kMethod = L"GetFlashInformation()";
    // The runtime calls go through the application's manager, while session is only passed along
    // to it.
    CSgCom25& manager = BroskApp().m_Manager;
    const auto fail = [&](UINT row, const auto&... args) {
        Log(session, log, m_sClassName, kMethod, ResText(row, args...));
        return 0;
    };
    int areaCount = 0;
    if (!manager.DVXAPIDMFlashGetNumberOfAreas(session, channel, log, &areaCount)) return fail(239);
    bool anySelected = false;
    for (int i = 0; i < areaCount; ++i) {
        // Records not yet in the table are released on a failure; the table is FreeAreas'.
        const auto releaseArea = [this](CFlashArea* a) { FreeArea(a); };
        std::unique_ptr<CFlashArea, decltype(releaseArea)> area(new CFlashArea, releaseArea);
        if (!manager.DVXAPIDMFlashGetAreaName(session, channel, log, i, &area->m_sName)) return fail(240);
        if (!manager.DVXAPIDMFlashGetAreaName(session, channel, log, i, &area->m_sExtendedName)) return fail(241);
        std::uint32_t areaHandle = 0;
        if (!manager.DVXAPIDMFlashGetAreaHandleByIndex(session, channel, log, i, &areaHandle)) return fail(244);
        int meaningCount = 0;
        if (!manager.DVXAPIDMFlashAreaNumberOfMeanings(session, channel, log, areaHandle, &meaningCount)) {
            return fail(245, area->m_sExtendedName);
        }
        for (int j = 0; j < meaningCount; ++j) {
            const auto releaseMeaning = [this](CFlashMeaning* m) { FreeMeaning(m); };
            std::unique_ptr<CFlashMeaning, decltype(releaseMeaning)> meaning(new CFlashMeaning, releaseMeaning);
            if (!manager.DVXAPIDMFlashAreaGetMeaning(session, channel, log, areaHandle, j, &meaning->m_sName)) {
                return fail(246, area->m_sExtendedName);
            }
            if (!manager.DVXAPIDMFlashAreaMeaningGetFlashKeyByIndex(session, channel, log, areaHandle, j,
                                                                    &meaning->m_sFlashKey)) {
                return fail(247, meaning->m_sName);
            }
            if (!manager.DVXAPIDMFlashGetPriorityByFlashKey(session, channel, log, meaning->m_sFlashKey,
                                                            &meaning->m_nPriority)) {
                return fail(250, meaning->m_sFlashKey);
            }
            int segmentCount = 0;
            if (!manager.DVXAPIDMFlashAreaMeaningGetNumberOfSegments(session, channel, log, areaHandle,
                                                                     meaning->m_sFlashKey, &segmentCount)) {
                return fail(248, meaning->m_sName);
            }
            for (int k = 0; k < segmentCount; ++k) {
                auto segment = std::make_unique<CFlashSegment>();
                if (!manager.DVXAPIDMFlashAreaMeaningGetSegmentInfo(session, channel, log, areaHandle,
                                                                    meaning->m_sFlashKey, k, &segment->m_nStart,
                                                                    &segment->m_nLength)) {
                    return fail(249, meaning->m_sName);
                }
                meaning->m_Segments.Add(segment.release());
            }
            // Handed to the area before the select call, so if that call fails the meaning is
            // released together with the area.
            CFlashMeaning* kept = meaning.release();
            area->m_Meanings.Add(kept);
            // Every meaning whose key matches is chosen and set in the runtime, so several
            // meanings in several areas can be selected for one key.
            kept->m_bSelected = kept->m_sFlashKey == wantedKey ? 1 : 0;
            if (kept->m_bSelected) {
                anySelected = true;
                if (!manager.DVXAPIDMFlashSetMeaningByFlashKey(session, channel, log, kept->m_sFlashKey)) {
                    return fail(253, kept->m_sFlashKey, kept->m_sName);
                }
            }
        }
        m_Areas.Add(area.release());
    }
    LogCFFData(session, log);
    // The table is logged whether or not a meaning was chosen; with none chosen, two rows are
    // logged and the runtime never flashes.
    if (!anySelected) {
        Log(session, log, m_sClassName, kMethod, ResText(257));
        return fail(256);
    }
    Log(session, log, m_sClassName, kMethod, ResText(254));
    // Flashing starts only after the whole table has been read and logged and its chosen meanings
    // set.
    if (!manager.DVXAPIDMFlashDoCoding(session, channel, log)) return fail(255);
    return 1;
}

void CFlashing::LogCFFData(CSgCom25* session, CStdioFile* log) {
    static const wchar_t* const kMethod = L"LogCFFData()";
    const auto line = [&](const CString& text) { Log(session, log, m_sClassName, kMethod, text); };
    for (void* a : m_Areas) {
        const auto* area = static_cast<const CFlashArea*>(a);
        line(Ruler(L'='));
        line(FormatText(L"Area: %s", area->m_sExtendedName.GetString()));
        for (void* m : area->m_Meanings) {
            const auto* meaning = static_cast<const CFlashMeaning*>(m);
            line(Ruler(L'-'));
            // Name, flash key and priority in fixed-width columns of 50, 15 and 10 characters,
            // each closed by a bar.
            line(FormatText(L"%-50s|%-15s|%-10d|", meaning->m_sName.GetString(), meaning->m_sFlashKey.GetString(),
                            meaning->m_nPriority));
            int number = 0;
            for (void* s : meaning->m_Segments) {
                const auto* segment = static_cast<const CFlashSegment*>(s);
                // "0X" also before a start of 0, which the alternate form would leave bare.
                line(FormatText(L"Segment %-42d|0X%08X     |%-10d|", ++number, segment->m_nStart, segment->m_nLength));
            }
            // Each meaning's block ends with one of two rows, chosen by whether it was selected.
            line(ResText(meaning->m_bSelected ? 251 : 252));
        }
        line(Ruler(L'='));
        line(CString());
    }
}

// Null is accepted; the segments are deleted before the meaning that lists them, and 1 is returned
// in every case.
int CFlashing::FreeMeaning(CFlashMeaning* meaning) {
    if (meaning == nullptr) return 1;
    for (void* segment : meaning->m_Segments) delete static_cast<CFlashSegment*>(segment);
    delete meaning;
    return 1;
}

void CFlashing::FreeArea(CFlashArea* area) {
    if (area == nullptr) return;
    for (void* meaning : area->m_Meanings) FreeMeaning(static_cast<CFlashMeaning*>(meaning));
    delete area;
}

// The list is emptied after the records are freed, so a second call, as from the destructor, frees
// nothing twice.
int CFlashing::FreeAreas() {
    for (void* area : m_Areas) FreeArea(static_cast<CFlashArea*>(area));
    m_Areas.RemoveAll();
    return 1;
}

// Works through the entries in order, each with its own file: add the CFF, open flash mode, read
// and flash the table by the entry's key, close, free the table and remove the file. The first
// failure stops the loop with 0 after undoing what that entry had set up; entries before it stay
// flashed. A null or empty list gives 1.
int CSgCom25::DoFlashing(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* entries) {
    static const wchar_t* const kMethod = L"DoFlashing()";
    if (entries == nullptr) return 1;
    CFlashing& flashing = BroskApp().m_Flashing;
    const auto fail = [&](UINT row, const auto&... args) {
        Log(session, log, session->m_sClassName, kMethod, ResText(row, args...));
        return 0;
    };
    for (void* e : *entries) {
        const auto* entry = static_cast<const PartNumberEntry*>(e);
        const CString& file = entry->m_strFlashFileName;
        // Each entry is logged with its part number, ZGS and file before anything is tried on it.
        Log(session, log, session->m_sClassName, kMethod, ResText(233, entry->m_strPartNumber, entry->m_strZGS, file));
        if (!DVXAPIDMFlashAddCFFs(session, channel, file, log)) return fail(232, file);
        if (!DVXAPIDMFlashInit(session, channel, log)) {
            fail(237);
            // Only the file is removed here, since flash mode never opened.
            DVXAPIDMFlashRemoveCFFs(session, channel, file, log);
            return 0;
        }
        if (!flashing.GetFlashInformation(session, channel, log, FlashKeyOf(*entry))) {
            fail(243);
            // Cleanup runs in reverse of setup: close the mode, remove the file, then drop the
            // partly read table.
            DVXAPIDMFlashExit(session, channel, log);
            DVXAPIDMFlashRemoveCFFs(session, channel, file, log);
            flashing.FreeAreas();
            return 0;
        }
        if (!DVXAPIDMFlashExit(session, channel, log)) {
            fail(238);
            DVXAPIDMFlashRemoveCFFs(session, channel, file, log);
            flashing.FreeAreas();
            return 0;
        }
        if (!flashing.FreeAreas()) {
            fail(242);
            DVXAPIDMFlashRemoveCFFs(session, channel, file, log);
            return 0;
        }
        // Removing the file is the last step, and its failure still ends the loop with 0 although
        // the entry was flashed.
        if (!DVXAPIDMFlashRemoveCFFs(session, channel, file, log)) return fail(236, file);
    }
    return 1;
}
