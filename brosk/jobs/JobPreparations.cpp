// The input parameters of a named job: each record must carry the type the service
// reports for its parameter; types without a setter are reported and left unset.
#include "brosk/jobs/DspTypeName.h"
#include "brosk/jobs/JobParameters.h"
#include "brosk/binding/DataBytes.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// The method name that JobMessage and the dump refusal put on each trace line, so every message of
// the preparation side reads as coming from DoJob().
constexpr const wchar_t* kMethod = L"DoJob()";

// Every choice whose name equals the record's text is set, in index order.
bool SetChoice(const JobContext& job, int index, DiagData* record) {
    // The runtime reports choices by index, so the record's text is compared with each choice name
    // in turn; a service with no choices matches nothing and fails.
    const CString wanted = RecordText(record);
    WORD count = 0;
    if (!job.manager.DVXAPIDMDiagServiceIOGetPrepParamNumberOfChoices(job.session, job.log, job.io, job.channel, index,
                                                                      &count)) {
        JobMessage(job, ResText(112, job.service), false);
        return false;
    }
    bool found = false;
    // The loop does not stop at the first match, so a name that appears twice has the set call
    // made for both indexes.
    for (int choice = 0; choice < count; ++choice) {
        CString name;
        if (!job.manager.DVXAPIDMDiagServiceIOGetPrepParamChoiceName(job.session, job.log, job.io, job.channel, index,
                                                                     choice, &name)) {
            JobMessage(job, ResText(113, job.service), false);
            return false;
        }
        if (name != wanted) continue;
        if (!job.manager.DVXAPIDMDiagServiceIOSetChoicePrepParam(job.session, job.log, job.io, job.channel, index,
                                                                 choice)) {
            JobMessage(job, ResText(114, name, job.service), false);
            return false;
        }
        found = true;
    }
    // With no match, the wanted text goes into the error text (row 44), followed by the trace-only
    // row 29.
    if (!found) {
        JobMessage(job, ResText(44, wanted, job.service), true);
        JobMessage(job, ResText(29, job.service), false);
    }
    return found;
}

// The dump must have exactly the length the service requires.
bool SetDump(const JobContext& job, int index, DiagData* record) {
    int required = 0;
    if (!job.manager.DVXAPIDMDiagServiceIOGetPrepParamDumpLength(job.session, job.log, job.io, job.channel, index,
                                                                 &required)) {
        JobMessage(job, ResText(116, job.service), false);
        return false;
    }
    // The required length is checked first. For example, a required length of 8 with a record
    // length of 6 fails here with row 26, which names the record text and 8.
    if (record->length != required) {
        JobMessage(job, ResText(26, RecordText(record), job.service, FormatText(L"%d", required)), false);
        return false;
    }
    // A length beyond the data block would let the runtime read past it.
    if (record->length < 0 || record->length > DIAG_DATA_BUFFER_BYTES) {
        job.session->RefuseOversizedAnswer(job.log, kMethod, DIAG_DATA_BUFFER_BYTES);
        JobMessage(job, ResText(115, L"DSP_TYPE_DUMP", job.service), false);
        return false;
    }
    if (!job.manager.DVXAPIDMDiagServiceIOSetDumpPrepParam(job.session, job.log, job.io, job.channel, index, record)) {
        JobMessage(job, ResText(115, L"DSP_TYPE_DUMP", job.service), false);
        return false;
    }
    return true;
}

// Picks the runtime setter as a member pointer by the type the service reports. Dump and choice
// have their own paths, and types without a setter return true so the job goes on.
bool SetPreparation(const JobContext& job, int index, int type, DiagData* record) {
    using Setter = int (CSgCom25::*)(CSgCom25*, CStdioFile*, std::uint32_t, int, int, DiagData*);
    Setter setter = nullptr;
    const wchar_t* setterType = nullptr;   // the type the set-failure message names
    switch (type) {
        case DSP_TYPE_UWORD:
            setter = &CSgCom25::DVXAPIDMDiagServiceIOSetUWordPrepParam;
            setterType = L"DSP_TYPE_UWORD";
            break;
        case DSP_TYPE_ULONG:
            setter = &CSgCom25::DVXAPIDMDiagServiceIOSetULongPrepParam;
            setterType = L"DSP_TYPE_ULONG";
            break;
        case DSP_TYPE_UBYTEP:
        case DSP_TYPE_STRING:
            setter = &CSgCom25::DVXAPIDMDiagServiceIOSetStringPrepParam;
            // UBYTEP shares the string setter, so a failed set names DSP_TYPE_STRING for both
            // types.
            setterType = L"DSP_TYPE_STRING";
            break;
        case DSP_TYPE_DUMP:
        case DSP_TYPE_CHOICE:
            break;
        default:
            // The service runs with this parameter unset.
            if (const wchar_t* name = DspTypeName(type)) {
                JobMessage(job, ResText(23, name, job.service, kMethod), true);
            } else {
                JobMessage(job, ResText(24, job.service, kMethod), true);
            }
            return true;
    }
    // The record must carry exactly the service's type; a UBYTEP record for a STRING parameter
    // fails here even though the setter is the same.
    if (record->type != type) {
        JobMessage(job, ResText(258, DspTypeName(type)), false);
        return false;
    }
    if (type == DSP_TYPE_DUMP) return SetDump(job, index, record);
    if (type == DSP_TYPE_CHOICE) return SetChoice(job, index, record);
    // The setter is non-null here, because every case that leaves it unset has already returned.
    if (!(job.manager.*setter)(job.session, job.log, job.io, job.channel, index, record)) {
        JobMessage(job, ResText(115, setterType, job.service), false);
        return false;
    }
    return true;
}

}  // namespace

CString RecordText(const DiagData* record) {
    // The block's full size is passed with its data, so the text is read within the record's
    // block.
    return FromAnsi(BlockText(record->data, DIAG_DATA_BUFFER_BYTES).c_str());
}

void JobMessage(const JobContext& job, const CString& message, bool errorText) {
    // The error text is set before the trace, so the session's error and the level-1 line carry
    // the same message.
    if (errorText) job.session->SetErrorText(message);
    job.session->TraceLog(1, job.session->m_sClassName, kMethod, message, job.log);
}

bool ListMatches(const JobContext& job, const PrepPresArray* list, WORD count, UINT missingRow, UINT countRow,
                 UINT afterCountRow) {
    // A count of 0 accepts anything, a null list included. For example, with a count of 3 and a
    // list of 2, countRow is filled with "3" and afterCountRow follows if it is not 0.
    if (count == 0) return true;
    if (list == nullptr) {
        JobMessage(job, ResText(missingRow, job.service), true);
        return false;
    }
    if (list->GetSize() == count) return true;
    JobMessage(job, ResText(countRow, FormatText(L"%d", count), job.service), true);
    if (afterCountRow != 0) JobMessage(job, ResText(afterCountRow, job.service), false);
    return false;
}

// Gets the parameter count, checks the list against it, then sets each index with the record at
// the same index; the first failure stops the loop with the IO object left for the caller.
bool SetPreparations(const JobContext& job, PrepPresArray* preparations) {
    WORD count = 0;
    if (!job.manager.DVXAPIDMDiagServiceIOGetNumberOfPrepParams(job.session, job.log, job.io, job.channel, &count)) {
        JobMessage(job, ResText(110, job.service), false);
        return false;
    }
    if (!ListMatches(job, preparations, count, 27, 28, 29)) return false;
    for (int index = 0; index < count; ++index) {
        int type = 0;
        if (!job.manager.DVXAPIDMDiagServiceIOGetPrepParamType(job.session, job.log, job.io, job.channel, index,
                                                               &type)) {
            JobMessage(job, ResText(111, job.service), false);
            return false;
        }
        // GetAt is in range because ListMatches confirmed that the list size equals the count.
        if (!SetPreparation(job, index, type, static_cast<DiagData*>(preparations->GetAt(index)))) return false;
    }
    return true;
}
