/*
 * Maps a DSP_TYPE code to the library's name for it by indexing a table laid out in code order.
 */
#include "brosk/jobs/DspTypeName.h"

#include "brosk/jobs/DiagData.h"

const wchar_t* DspTypeName(int type) {
    static const wchar_t* const kNames[] = {
        L"DSP_TYPE_UBYTE",   L"DSP_TYPE_UWORD",  L"DSP_TYPE_ULONG",   L"DSP_TYPE_SBYTE",   L"DSP_TYPE_SWORD",
        L"DSP_TYPE_SLONG",   L"DSP_TYPE_FLOAT",  L"DSP_TYPE_UBYTEP",  L"DSP_TYPE_UWORDP",  L"DSP_TYPE_ULONGP",
        L"DSP_TYPE_SBYTEP",  L"DSP_TYPE_SWORDP", L"DSP_TYPE_SLONGP",  L"DSP_TYPE_FLOATP",  L"DSP_TYPE_BOOL",
        L"DSP_TYPE_DUMP",    L"DSP_TYPE_APTR",   L"DSP_TYPE_STRING",  L"DSP_TYPE_CHOICE",  L"DSP_TYPE_SPECIAL",
        L"DSP_TYPE_UNKNOWN", L"DSP_TYPE_STRINGID", L"DSP_TYPE_UNICODE", nullptr,           L"DSP_TYPE_MAX",
    };
    static_assert(sizeof kNames / sizeof kNames[0] == DSP_TYPE_MAX + 1);
    // Checked before indexing, so a negative code or one above DSP_TYPE_MAX gives nullptr instead
    // of a read outside the table.
    if (type < 0 || type > DSP_TYPE_MAX) return nullptr;
    return kNames[type];
}
