// The job groups around a coding: each service of a group run as a named job with its
// typed inputs; the seed job of the caller's key record fills the seed and has the key
// fetched, the key job takes the key as an extra input.
#include <cstring>
#include <cwchar>

#include "brosk/jobs/Brosk.h"
#include "brosk/jobs/Varcoding.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

namespace {

constexpr const wchar_t* kDiagJobMethod = L"DoDiagJob()";
// Bytes of a parameter text in a record, before its terminating zero.
constexpr std::size_t kParameterTextBytes = 1023;

DiagData* NewRecord(PrepPresArray& list, int type) {
    DiagData* record = nullptr;
    BroskAllocData(&record);
    record->type = type;
    list.Add(record);
    return record;
}

void PutText(DiagData* record, const CString& text) {
    const std::string narrow = Narrow(text);
    const std::size_t length = std::min(narrow.size(), kParameterTextBytes);
    std::memcpy(record->data, narrow.data(), length);
    record->data[length] = 0;
}

}  // namespace

int CVarcoding::DoJobGroup(CSgCom25* session, CPtrArray* group, CStdioFile* log, RepeatRecord* repeat,
                           ConfigZKBData* key) {
    for (void* service : *group) {
        if (!DoDiagJob(session, static_cast<DiagserviceStruct*>(service), log, repeat, key)) return 0;
    }
    return 1;
}

int CVarcoding::DoDiagJob(CSgCom25* session, DiagserviceStruct* service, CStdioFile* log, RepeatRecord* repeat,
                          ConfigZKBData* key) {
    const auto line = [&](int level, const CString& text) { session->TraceLog(level, m_sClassName, kDiagJobMethod, text, log); };
    line(1, ResText(52, service->m_strName));
    PrepPresArray inputs, outputs;
    // The records go back to the library however the job ends, the runtime's fatal error included.
    struct Records {
        PrepPresArray& inputs;
        PrepPresArray& outputs;
        ~Records() {
            BroskDestroyPrepPresArray(&inputs);
            BroskDestroyPrepPresArray(&outputs);
        }
    } records{inputs, outputs};

    for (void* entry : service->m_Params) {
        const auto* param = static_cast<DiagserviceParam*>(entry);
        switch (param->m_nType) {
            case DSP_TYPE_CHOICE:
                line(2, ResText(172, L"DSP_TYPE_CHOICE"));
                line(2, ResText(174, param->m_strValue));
                PutText(NewRecord(inputs, DSP_TYPE_CHOICE), param->m_strValue);
                break;
            case DSP_TYPE_UWORD: {
                line(2, ResText(172, L"DSP_TYPE_UWORD"));
                line(2, ResText(174, param->m_strValue));
                const auto value = static_cast<WORD>(std::wcstoul(param->m_strValue.GetString(), nullptr, 10));
                DiagData* record = NewRecord(inputs, DSP_TYPE_UWORD);
                record->data[0] = static_cast<unsigned char>(value & 0xFF);
                record->data[1] = static_cast<unsigned char>(value >> 8);
                break;
            }
            case DSP_TYPE_UBYTEP:
            case DSP_TYPE_DUMP:
                break;
            default:
                line(1, ResText(172, FormatText(L"%d -> %s", param->m_nType, ResText(173).GetString())));
        }
    }
    if (key != nullptr && key->m_strKeyService == service->m_strName) {
        PutText(NewRecord(inputs, DSP_TYPE_UBYTEP), key->m_strKey);
        line(1, ResText(172, L"DSP_TYPE_UBYTEP"));
        // The key is a secret: the log shows that it went, not what it is.
        line(1, ResText(174, L"****"));
    }
    NewRecord(outputs, 0);

    CString name = service->m_strName;
    const int delay = repeat ? repeat->m_nDelay : 0;
    const int timeout = repeat ? repeat->m_nAttempts * repeat->m_nDelay : 0;
    if (!BroskDoJob(session, &name, &inputs, &outputs, delay, timeout, repeat ? &repeat->m_ToleratedErrors : nullptr,
                    1, log)) {
        return 0;
    }
    if (key != nullptr && key->m_strSeedService == service->m_strName) {
        const auto* result = static_cast<DiagData*>(outputs[0]);
        if (result->type == DSP_TYPE_UBYTEP) {
            CString seed = FromAnsi(reinterpret_cast<const char*>(result->data));
            seed.Remove(L' ');
            key->m_strSeed = seed;
        } else if (result->type == DSP_TYPE_DUMP) {
            CString seed;
            for (int i = 0; i < result->length; ++i) seed.AppendFormat(L"%02X", result->data[i]);
            key->m_strSeed = seed;
        } else {
            // No seed was read: a key asked for the seed the record held would be of no use.
            line(1, ResText(900, service->m_strName, FormatText(L"%d", result->type)));
            return 0;
        }
        if (!BroskApp().FetchZKBKeyFromBackend(session, log, key)) return 0;
    }
    return 1;
}
