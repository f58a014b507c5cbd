/*
 * Runs one named job of the diagnostic runtime and hands back its single result. Inputs are built
 * into a list of library records, UWORD inputs as numbers and all others as ANSI text, while a
 * second list holds one result record. With framed logging the job is bracketed by tilde lines and
 * start and failure rows. The result's data comes back as wide text, and for a dump also as raw
 * bytes.
 */
#include "kestrin/ecudata/SingleResultJob.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/DiagserviceParam.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/ecudata/NumericOption.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/CodePage.h"

namespace {

// A text parameter's bytes with their terminating zero.
constexpr std::size_t kInputTextBytes = DIAG_DATA_CAPACITY;

const CString kFrameLine(std::wstring(126, L'~').c_str());

const wchar_t* InputTypeName(int type) {
    switch (type) {
        case DSP_TYPE_UBYTEP: return L"DSP_TYPE_UBYTEP";
        case DSP_TYPE_CHOICE: return L"DSP_TYPE_CHOICE";
        case DSP_TYPE_STRING: return L"DSP_TYPE_STRING";
        case DSP_TYPE_UWORD: return L"DSP_TYPE_UWORD";
        default: return L"";
    }
}

// A parameter list of the library's records, freed through the library however the job ends.
class RecordList {
public:
    RecordList() = default;
    // Freed through the library on every return path, including the early failures after some
    // inputs were already added.
    ~RecordList() { BroskDestroyPrepPresArray(&m_list); }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    DiagData* Add(int type) {
        DiagData* record = nullptr;
        BroskAllocData(&record);
        m_list.Add(record);
        if (record != nullptr) record->type = type;
        return record;
    }
    PrepPresArray* List() { return &m_list; }
    const DiagData* Record() const { return static_cast<const DiagData*>(m_list[0]); }

private:
    PrepPresArray m_list;
};

// The input's ANSI text, cut to what a record carries, zero-terminated.
bool PutText(DiagData* record, const CString& value) {
    if (record == nullptr || record->data == nullptr) return false;
    const std::string narrow = win32::WideToAnsi(value.GetString());
    // At most the capacity less one byte, leaving room for the terminating zero written next.
    const std::size_t length = std::min(narrow.size(), kInputTextBytes - 1);
    std::memcpy(record->data, narrow.data(), length);
    record->data[length] = 0;
    record->length = static_cast<int>(length);
    return true;
}

}  // namespace

int RunSingleResultJob(const EngineMethod& method, const wchar_t* job, int channel, JobResult* result,
                       const JobCall& call) {
    CKestrinApp* app = KestrinApp();
    const bool framed = call.log == JobLog::Framed;
    CString name(job);
    if (framed) {
        method.Write(kFrameLine);
        method.WriteRow(1346, name, app->m_sEcuName);
    }
    const auto fail = [&] {
        if (framed) {
            method.WriteRow(1348, name, app->m_sEcuName);
            method.Write(kFrameLine);
        }
        return 0;
    };

    RecordList inputs;
    if (call.inputs != nullptr) {
        for (const JobInput& input : *call.inputs) {
            if (framed) {
                method.WriteRow(1443, InputTypeName(input.type));
                // When the caller sets a logged text, that text goes to the log instead of the
                // value, which keeps a key out of it.
                method.WriteRow(1444, input.logged != nullptr ? CString(input.logged) : input.value);
            }
            DiagData* record = inputs.Add(input.type);
            if (input.type == DSP_TYPE_UWORD) {
                if (record == nullptr || record->data == nullptr) return fail();
                DiagserviceParam parameter;
                parameter.m_nType = input.type;
                parameter.m_strValue = input.value;
                SetNumericOption(record, &parameter);
            } else if (!PutText(record, input.value)) {
                return fail();
            }
        }
    }
    RecordList results;
    // Type 0 for the single result record that BroskDoJob fills; only the first entry of this list
    // is read.
    results.Add(0);
    CSgCom25* session = call.session != nullptr ? call.session : app->m_pSession;
    // Without inputs the library gets no list at all, rather than an empty one.
    if (!BroskDoJob(session, &name, call.inputs != nullptr ? inputs.List() : nullptr, results.List(), 0, 0,
                    nullptr, channel, method.LogFile())) {
        return fail();
    }
    const DiagData* record = results.Record();
    if (record == nullptr || record->data == nullptr) return fail();
    if (framed) method.Write(kFrameLine);
    result->type = record->type;
    result->text.Empty();
    result->bytes.clear();
    const char* data = reinterpret_cast<const char*>(record->data);
    // The text stops at the first zero or at the buffer's end, so data without a terminating zero
    // is not read past the buffer.
    result->text = CString(win32::AnsiToWide(std::string(data, strnlen(data, DIAG_DATA_BUFFER_BYTES))));
    if (record->type == DSP_TYPE_DUMP) {
        // Clamped so that a negative or oversized length reported by the record never copies
        // outside its buffer.
        const int length = std::clamp(record->length, 0, DIAG_DATA_BUFFER_BYTES);
        result->bytes.assign(record->data, record->data + length);
    }
    return 1;
}
