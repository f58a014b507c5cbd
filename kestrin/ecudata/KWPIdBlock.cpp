// The identification block of a KWP2000 ECU, read through the ECU communication library.
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

// Formats the catalogue text for `id` with no arguments and returns it by value, dereferencing the
// result of FormatMessageText.
CString FormattedMessage(const wchar_t* id) {
    CString text;
    return *FormatMessageText(&text, id);
}

}  // namespace

// Returns 1 once the ECU answered and its texts are copied into the application's id block and
// logged; returns 0 after logging the failure, with the part number, diagnostic version, short id
// and manufacturing date emptied.
int CDCFlashData::ReadIdBlock_KW2x2N() {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadIdBlock_KW2x2N()");
    method.Write(FormattedMessage(L"@64529") + L"...");

    // The library's buffers: the texts and their terminating zero.
    wchar_t partNumber[14] = {};
    wchar_t shortId[4] = {};
    wchar_t diagVersion[4] = {};
    wchar_t manufacturingDate[5] = {};
    wchar_t swVersion[5] = {};
    CStringArray substitution;
    CSGIdBlock& block = app->m_IdBlock;
    // The application's log file goes to the library too, so its own lines pass through the same
    // masking writer.
    if (!BroskReadIdBlockFromSG(app->m_pSession, partNumber, shortId, diagVersion, manufacturingDate, swVersion,
                                &substitution, 0, 1, &app->m_LogFile)) {
        method.Write(FormattedMessage(L"@64530"));
        block.m_strKWPPartNumber.Empty();
        block.m_strKWPDiagVersion.Empty();
        block.m_strKWPShortId.Empty();
        block.m_strKWPManufacturingDate.Empty();
        return 0;
    }
    // The buffers start zeroed, so a field the library left untouched becomes an empty text here
    // rather than stale data.
    block.m_strKWPPartNumber = partNumber;
    block.m_strKWPDiagVersion = diagVersion;
    block.m_strKWPShortId = shortId;
    block.m_strKWPManufacturingDate = manufacturingDate;
    block.m_strKWPSWVersion = swVersion;

    CString line;
    // The part number is an argument of the catalogue text, while the other lines append their
    // value after a label.
    method.Write(*FormatMessageText(&line, L"@64499", block.m_strKWPPartNumber));
    method.Write(FormattedMessage(L"@31026") + L": " + block.m_strKWPDiagVersion);
    method.Write(FormattedMessage(L"@5682") + L" " + block.m_strKWPShortId);
    method.Write(FormattedMessage(L"@12107") + L": " + block.m_strKWPManufacturingDate);
    method.Write(FormattedMessage(L"@64531"));
    return 1;
}
