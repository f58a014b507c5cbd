// The results of a named job: each record receives the type the service reports and the
// value read by that type, and the value is logged; types without a reader are reported
// and leave their record as it was.
#include "brosk/jobs/DspTypeName.h"
#include "brosk/jobs/JobParameters.h"
#include "brosk/binding/DataBytes.h"
#include "brosk/binding/ResString.h"

namespace {

using Reader = int (CSgCom25::*)(CSgCom25*, CStdioFile*, std::uint32_t, int, int, DiagData*);

// Two upper-case hex digits per byte over the record's length; for example, bytes 0A FF give
// "0AFF", and a length of 0 or below gives an empty text.
CString HexDigits(const DiagData* record) {
    CString text;
    for (int i = 0; i < record->length; ++i) text.AppendFormat(L"%02X", record->data[i]);
    return text;
}

// The reader of a type and how the value it leaves in the record is logged; no reader for
// the types a job cannot return.
Reader ReaderOf(int type) {
    // FLOAT and FLOATP share one reader, and UBYTEP and STRING share another. Every other type,
    // choice included, gets none and is only reported.
    switch (type) {
        case DSP_TYPE_UBYTE: return &CSgCom25::DVXAPIDMDiagServiceIOGetUBytePresParam;
        case DSP_TYPE_UWORD: return &CSgCom25::DVXAPIDMDiagServiceIOGetUWordPresParam;
        case DSP_TYPE_ULONG: return &CSgCom25::DVXAPIDMDiagServiceIOGetULongPresParam;
        case DSP_TYPE_FLOAT:
        case DSP_TYPE_FLOATP: return &CSgCom25::DVXAPIDMDiagServiceIOGetFloatPresParam;
        case DSP_TYPE_UBYTEP:
        case DSP_TYPE_STRING: return &CSgCom25::DVXAPIDMDiagServiceIOGetStringPresParam;
        case DSP_TYPE_BOOL: return &CSgCom25::DVXAPIDMDiagServiceIOGetBoolPresParam;
        case DSP_TYPE_DUMP: return &CSgCom25::DVXAPIDMDiagServiceIOGetDumpPresParam;
        default: return nullptr;
    }
}

// The value is decoded from the record's bytes for the log. For example, a UWORD stored as 34 12
// logs 4660, and ULONG and BOOL are read as signed 32-bit, so FF FF FF FF logs -1.
CString ValueText(int type, const DiagData* record) {
    switch (type) {
        case DSP_TYPE_UBYTE: return FormatText(L"%02X", record->data[0]);
        case DSP_TYPE_UWORD: return FormatText(L"%d", static_cast<int>(LoadLittleEndian(record->data, 2)));
        case DSP_TYPE_ULONG:
        case DSP_TYPE_BOOL: return FormatText(L"%d", static_cast<std::int32_t>(LoadLittleEndian(record->data, 4)));
        case DSP_TYPE_FLOAT:
        case DSP_TYPE_FLOATP: return FormatText(L"%f", static_cast<double>(LoadFloat(record->data)));
        case DSP_TYPE_DUMP: return HexDigits(record);
        default: return RecordText(record);
    }
}

bool ReadPresentation(const JobContext& job, int index, int type, DiagData* record) {
    const Reader read = ReaderOf(type);
    const wchar_t* name = DspTypeName(type);
    // Without a reader the message still becomes the error text, but the job continues and the
    // record keeps its previous type and data.
    if (read == nullptr) {
        JobMessage(job, name ? ResText(21, name, job.service, L"DoJob()") : ResText(22, job.service, L"DoJob()"), true);
        return true;
    }
    // The type is stored before reading, so the record tells its caller how to interpret the data
    // the reader leaves.
    record->type = type;
    // For a dump, the length is fetched into the record first; the dump reader and HexDigits then
    // rely on it.
    if (type == DSP_TYPE_DUMP && !job.manager.DVXAPIDMDiagServiceIOGetPresParamDumpLength(
                                     job.session, job.log, job.io, job.channel, index, record)) {
        JobMessage(job, ResText(120, job.service), false);
        return false;
    }
    if (!(job.manager.*read)(job.session, job.log, job.io, job.channel, index, record)) {
        JobMessage(job, ResText(119, name, job.service), false);
        return false;
    }
    // The log line is the type name in angle brackets, then the value.
    const CString value = FormatText(L"<%s> %s", name, ValueText(type, record).GetString());
    JobMessage(job, TranslateText(CString(L"@22409"), value), false);
    return true;
}

}  // namespace

// Mirrors SetPreparations for the results side: rows 30 and 31, with no follow-up row on a count
// mismatch.
bool ReadPresentations(const JobContext& job, PrepPresArray* presentations) {
    WORD count = 0;
    if (!job.manager.DVXAPIDMDiagServiceIOGetNumberOfPresParams(job.session, job.log, job.io, job.channel, &count)) {
        JobMessage(job, ResText(117, job.service), false);
        return false;
    }
    if (!ListMatches(job, presentations, count, 30, 31, 0)) return false;
    for (int index = 0; index < count; ++index) {
        int type = 0;
        if (!job.manager.DVXAPIDMDiagServiceIOGetPresParamType(job.session, job.log, job.io, job.channel, index,
                                                               &type)) {
            JobMessage(job, ResText(118, job.service), false);
            return false;
        }
        // In range for the same reason as on the preparation side: ListMatches checked the size
        // against the count.
        if (!ReadPresentation(job, index, type, static_cast<DiagData*>(presentations->GetAt(index)))) return false;
    }
    return true;
}
