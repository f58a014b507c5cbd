// Exports of the records that the variant coding shares with the program: the
// configuration-CRC and key records and the ECU data XML tree.
#include "brosk/jobs/Brosk.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/GuardedMethod.h"

namespace {

// Every export here catches what its operation lets pass and answers with failure.
template <typename Result, typename Body>
Result GuardedExport(CSgCom25* session, CStdioFile* log, const wchar_t* method, Result failure, Body&& body) {
    // The method name is passed twice with "Global" as class label; failure is what the export
    // returns when the body throws.
    return GuardedMethod(session, log, L"Global", method, method, failure, std::forward<Body>(body));
}

}  // namespace

extern "C" {

ConfigCRC8Data* BroskCreateConfigCRC8Data(CSgCom25* session, int channel, CStdioFile* log) {
    // The null failure is cast to the record pointer type so that Result is deduced as
    // ConfigCRC8Data* and matches the body's return type; a bare nullptr would be deduced as
    // std::nullptr_t.
    return GuardedExport(session, log, L"BroskCreateConfigCRC8Data()", static_cast<ConfigCRC8Data*>(nullptr),
                         [&] { return Coding().CreateConfigCRC8Data(session, channel, log); });
}

int BroskDestroyConfigCRC8Data(CSgCom25* session, ConfigCRC8Data* record, int channel, CStdioFile* log) {
    // Destroy answers 0 if the body throws; record is passed on unchecked, so a null record
    // reaches DestroyConfigCRC8Data.
    return GuardedExport(session, log, L"BroskDestroyConfigCRC8Data()", 0,
                         [&] { return Coding().DestroyConfigCRC8Data(session, record, channel, log); });
}

ConfigZKBData* BroskCreateConfigZKBData(CSgCom25* session, CString* fin, CString* unused, CString* seedService,
                                        CString* keyService, CString* ecuName, int channel, CStdioFile* log) {
    return GuardedExport(session, log, L"BroskCreateConfigZKBData()", static_cast<ConfigZKBData*>(nullptr), [&] {
        // The six string pointers go on unchanged; dereferencing them, if at all, is left to
        // CreateConfigZKBData.
        return Coding().CreateConfigZKBData(session, fin, unused, seedService, keyService, ecuName, channel, log);
    });
}

int BroskDestroyConfigZKBData(CSgCom25* session, ConfigZKBData* record, int channel, CStdioFile* log) {
    return GuardedExport(session, log, L"BroskDestroyConfigZKBData()", 0,
                         [&] { return Coding().DestroyConfigZKBData(session, record, channel, log); });
}

// The seed and key setters take no session or log and have no guard; seed and key are dereferenced
// here, so they must not be null.
int BroskSetZKBSeed(ConfigZKBData* record, CString* seed) { return CBroskApp::SetZKBSeed(record, *seed); }

int BroskSetZKBKey(ConfigZKBData* record, CString* key) { return CBroskApp::SetZKBKey(record, *key); }

XMLData* BroskCreateXMLData(CSgCom25* session, int channel, CStdioFile* log) {
    // The tree made here is the XMLData that BroskDoVarcoding takes as its tree argument and
    // BroskDestroyXMLData frees.
    return GuardedExport(session, log, L"BroskCreateXMLData()", static_cast<XMLData*>(nullptr),
                         [&] { return Coding().CreateXMLData(session, channel, log); });
}

int BroskDestroyXMLData(CSgCom25* session, XMLData* document, int channel, CStdioFile* log) {
    return GuardedExport(session, log, L"BroskDestroyXMLData()", 0,
                         [&] { return Coding().DestroyXMLData(session, document, channel, log); });
}

// Unlike the other record exports this one takes no channel, only the log; the strings arrive by
// reference and go to the list unchanged.
int BroskCreateXML_SW_PartNumber(CSgCom25* session, XML_SW_PartNumber_List* list, const CString& numberElement,
                                 const CString& zgsElement, const CString& partNumber, const CString& zgs,
                                 int unused, CStdioFile* log) {
    return GuardedExport(session, log, L"BroskCreateXML_SW_PartNumber()", 0, [&] {
        // Answers 0 if the body throws, otherwise the result of CreateXML_SW_PartNumber.
        return Coding().CreateXML_SW_PartNumber(session, list, numberElement, zgsElement, partNumber, zgs, unused,
                                                log);
    });
}

}  // extern "C"
