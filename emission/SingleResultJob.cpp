/*
 * Runs one named job and copies its single result record out. ResultList makes the record through
 * the library and frees the list in its destructor, so every return releases it. The record's data
 * is read as ANSI text for every type, and as raw bytes only for dumps.
 */
#include "emission/SingleResultJob.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ecudata/EngineMethod.h"
#include "ecujobs/Brosk.h"
#include "shell/KestrinApp.h"
#include "win32/CodePage.h"

namespace {

// The result list with its one record, freed through the library however the job ends.
class ResultList {
public:
    ResultList() {
        DiagData* record = nullptr;
        BroskAllocData(&record);
        m_list.Add(record);
    }
    ~ResultList() { BroskDestroyPrepPresArray(&m_list); }
    ResultList(const ResultList&) = delete;
    ResultList& operator=(const ResultList&) = delete;

    PrepPresArray* List() { return &m_list; }
    const DiagData* Record() const { return static_cast<const DiagData*>(m_list[0]); }

private:
    PrepPresArray m_list;
};

}  // namespace

int RunSingleResultJob(const EngineMethod& method, const wchar_t* job, int channel, JobResult* result) {
    CKestrinApp* app = KestrinApp();
    CString name(job);
    ResultList list;
    if (!BroskDoJob(app->m_pSession, &name, nullptr, list.List(), 0, 0, nullptr, channel, method.LogFile())) return 0;
    const DiagData* record = list.Record();
    // A failed job, a record the library could not make, or a record without a buffer answers 0
    // and leaves *result untouched.
    if (record == nullptr || record->data == nullptr) return 0;
    result->type = record->type;
    result->text.Empty();
    result->bytes.clear();
    const char* data = reinterpret_cast<const char*>(record->data);
    result->text = CString(win32::AnsiToWide(std::string(data, strnlen(data, DIAG_DATA_BUFFER_BYTES))));
    if (record->type == DSP_TYPE_DUMP) {
        // A negative length gives no bytes, and a length beyond the buffer is cut to the buffer's
        // size.
        const int length = std::clamp(record->length, 0, DIAG_DATA_BUFFER_BYTES);
        result->bytes.assign(record->data, record->data + length);
    }
    return 1;
}
