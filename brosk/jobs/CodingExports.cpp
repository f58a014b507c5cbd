// Exports of the variant coding: the coding run and its upload, the varcoding mode of a
// channel, and one fragment read or set by name.
#include "brosk/jobs/Brosk.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/GuardedMethod.h"

extern "C" {

int BroskDoVarcoding(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* partNumbers, CString* ccfFile,
                     CString* unusedText, CPtrArray* before, CPtrArray* after, CString* variant, int unused1,
                     int unused2, int perDomain, RepeatRecord* repeat, ConfigCRC8Data* crc, ConfigZKBData* key,
                     XMLData* tree, int nameOption, CPtrArray* onlyDomains, CPtrArray* leftOutDomains) {
    // ccfFile, unusedText and variant are dereferenced here, so none of the three may be null; the
    // pointer arrays and records go through unchanged.
    return Manager().DoVarcoding(session, channel, log, partNumbers, *ccfFile, *unusedText, before, after, *variant,
                                 unused1, unused2, perDomain, repeat, crc, key, tree, nameOption, onlyDomains,
                                 leftOutDomains);
}

int BroskDoVarcodingUpload(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* partNumbers, CString* ccfFile,
                           CString* unusedText, CPtrArray* before, CPtrArray* after, CString* variant, int unused1,
                           int unused2, int perDomain) {
    // Same dereference rule as DoVarcoding; the upload takes no repeat, CRC, key, tree, name
    // option or domain filter.
    return Manager().DoVarcodingUpload(session, channel, log, partNumbers, *ccfFile, *unusedText, before, after,
                                       *variant, unused1, unused2, perDomain);
}

// Calls the same manager method as BroskDVXAPIVCInit, but with no GuardedMethod around it, so
// whatever the call throws is not caught here; the same holds for BroskExitVarcoding.
int BroskInitVarcoding(CSgCom25* session, int channel, CStdioFile* log) {
    return Manager().DVXAPIVCInit(session, channel, log);
}

int BroskExitVarcoding(CSgCom25* session, int channel, CStdioFile* log) {
    return Manager().DVXAPIVCExit(session, channel, log);
}

int BroskDVXAPIVCInit(CSgCom25* session, int channel, CStdioFile* log) {
    static const wchar_t* const kMethod = L"BroskDVXAPIVCInit()";
    // The one name serves as both method texts of GuardedMethod, with "Global" as class label; 0
    // is what the export returns when the body throws.
    return GuardedMethod(session, log, L"Global", kMethod, kMethod, 0,
                         [&] { return Manager().DVXAPIVCInit(session, channel, log); });
}

int BroskDVXAPIVCExit(CSgCom25* session, int channel, CStdioFile* log) {
    static const wchar_t* const kMethod = L"BroskDVXAPIVCExit()";
    return GuardedMethod(session, log, L"Global", kMethod, kMethod, 0,
                         [&] { return Manager().DVXAPIVCExit(session, channel, log); });
}

int BroskGetVarcodeFragmentValue(CSgCom25* session, const CString& fragment, int channel, CStdioFile* log,
                                 DiagData* value) {
    // The read goes straight to the manager with no guard, while the matching set below is wrapped
    // in GuardedMethod; value is the record the fragment's value is exchanged through.
    return Manager().GetVarcodeFragmentValue(session, fragment, channel, log, value);
}

int BroskSetVarcodeFragmentValue(CSgCom25* session, const CString& fragment, int channel, CStdioFile* log,
                                 DiagData* value) {
    static const wchar_t* const kMethod = L"BroskSetVarcodeFragmentValue()";
    return GuardedMethod(session, log, L"Global", kMethod, kMethod, 0,
                         [&] { return Manager().SetVarcodeFragmentValue(session, fragment, channel, log, value); });
}

}  // extern "C"
