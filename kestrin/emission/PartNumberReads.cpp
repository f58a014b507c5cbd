// The software and data-set part numbers that the ECU data XML lists for the engine,
// aftertreatment and CPC301T families, read through named jobs as 13-character texts.
#include <string_view>

#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/emission/IdentEntryRead.h"
#include "kestrin/ecudata/SingleResultJob.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/CodePage.h"

namespace {

constexpr int kTextLength = 13;   // ten characters of part number, three of ZGS

// One job name per family; JobFor picks the field from the ECU name.
struct PartNumberJobs {
    const wchar_t* cpc301t;
    const wchar_t* acm;    // ACM02T, ACM21T
    const wchar_t* mcm;    // MCM02T, MCM21T, NGT21T
};

struct PartNumberRead {
    const wchar_t* name;        // the method's name
    int openingRow;
    int closingRow;             // %1% the part number, %2% the ZGS
    PartNumberJobs jobs;
    bool dataSet;               // characters above 0x80 become '?'
};

constexpr PartNumberRead kSoftware = {
    L"ReadSWSachnummerACM()", 33528, 33530,
    {L"DT_STO_ID_Vorlan_Truck_Software_Part_Number",
     L"DT_STO_ID_Vorlan_Truck_Software_ACM_Software_Part_Number_Firmware",
     L"DT_STO_ID_Vorlan_Truck_Software_Part_Number_Current_Firmware"},
    false};
constexpr PartNumberRead kDataSet = {
    L"ReadFuelmappSachnummerACM()", 34222, 34223,
    {L"DT_STO_ID_Vorlan_Truck_Software_Dataset_Partnumber",
     L"DT_STO_ID_Vorlan_Truck_Software_ACM_Software_Part_Number_Fuelmap",
     L"DT_STO_ID_Vorlan_Truck_Software_Part_Number_Fuelmap"},
    true};
constexpr const wchar_t* kEduSoftwareJob = L"DT_STO_ID_Vorlan_Truck_Software_EDU_Software_Part_Number_Firmware";
// The EDU reads name the same job for all three families, so only JobFor's family test still
// decides whether a job is run.
constexpr PartNumberRead kEduSoftware = {L"ReadSWSachnummerACM_EDU()", 34626, 34625,
                                         {kEduSoftwareJob, kEduSoftwareJob, kEduSoftwareJob}, false};
constexpr const wchar_t* kEduDataSetJob = L"DT_STO_ID_Vorlan_Truck_Software_EDU_Software_Part_Number_Fuelmap";
constexpr PartNumberRead kEduDataSet = {L"ReadFuelmappSachnummerACM_EDU()", 34627, 34628,
                                        {kEduDataSetJob, kEduDataSetJob, kEduDataSetJob}, false};

// The job of the job's ECU; null for an ECU outside the three families.
const wchar_t* JobFor(const PartNumberJobs& jobs, const CString& ecu) {
    // CPC301T is tested first. A name outside the six listed ECUs gives null, and ReadPartNumber
    // reports that like a failed job.
    if (IsEcu(ecu, L"CPC301T")) return jobs.cpc301t;
    if (IsEcu(ecu, L"ACM02T") || IsEcu(ecu, L"ACM21T")) return jobs.acm;
    if (IsEcu(ecu, L"MCM02T") || IsEcu(ecu, L"MCM21T") || IsEcu(ecu, L"NGT21T")) return jobs.mcm;
    return nullptr;
}

// A character whose code page byte lies above 0x80 (0x80 itself stays).
bool AboveHex80(wchar_t ch) {
    // The character is converted to the code page; a result that is not exactly one byte counts as
    // not above 0x80.
    const std::string byte = win32::WideToAnsi(std::wstring_view(&ch, 1));
    return byte.size() == 1 && static_cast<unsigned char>(byte[0]) > 0x80;
}

int ReadPartNumber(CDCFlashData& engine, const CString& classColumn, const PartNumberRead& read,
                   PartNumberEntry* entry, int channel) {
    const EngineMethod method(engine, classColumn, read.name);
    return method.Frame(OnException::ReturnZero, [&] {
        method.WriteRow(read.openingRow);
        const wchar_t* job = JobFor(read.jobs, KestrinApp()->m_sEcuName);
        JobResult result;
        // A null job and a failed job share the @78020 message, and the entry is left untouched in
        // both cases.
        if (job == nullptr || !RunSingleResultJob(method, job, channel, &result)) {
            CString text;
            method.Write(*FormatMessageText(&text, L"@78020"));
            return 0;
        }
        CString text = result.text;
        // A wrong length is logged with row 34220. A longer text is cut to 13 characters; a
        // shorter one, empty included, becomes thirteen dashes, which gives the part number
        // "A----------" and the ZGS "---".
        if (text.GetLength() != kTextLength) {
            method.WriteRow(34220);
            text = text.GetLength() > kTextLength ? text.Left(kTextLength) : CString(L"-------------");
        }
        // The text "1234567890123" gives the part number "A1234567890" and, below, the ZGS "123".
        CString partNumber = L"A" + text.Left(10);
        if (read.dataSet) {
            // The leading "A" is tested too but is never above 0x80. The ZGS is never replaced.
            for (int i = 0; i < partNumber.GetLength(); ++i) {
                if (AboveHex80(partNumber[i])) partNumber.SetAt(i, L'?');
            }
        }
        entry->m_strPartNumber = partNumber;
        entry->m_strZGS = text.Right(3);
        // The closing row gets the stored part number and ZGS, so it shows any '?' replacements.
        method.WriteRow(read.closingRow, entry->m_strPartNumber, entry->m_strZGS);
        return 1;
    }, emission::kFatalRow);
}

}  // namespace

// Each of the four public reads is ReadPartNumber with one table, differing only in jobs, rows and
// the data-set replacement.
int CDCFlashData::ReadSWSachnummerACM(PartNumberEntry* entry, int channel) {
    return ReadPartNumber(*this, m_strDCFlashClassName, kSoftware, entry, channel);
}

int CDCFlashData::ReadFuelmappSachnummerACM(PartNumberEntry* entry, int channel) {
    return ReadPartNumber(*this, m_strDCFlashClassName, kDataSet, entry, channel);
}

int CDCFlashData::ReadSWSachnummerACM_EDU(PartNumberEntry* entry, int channel) {
    return ReadPartNumber(*this, m_strDCFlashClassName, kEduSoftware, entry, channel);
}

int CDCFlashData::ReadFuelmappSachnummerACM_EDU(PartNumberEntry* entry, int channel) {
    return ReadPartNumber(*this, m_strDCFlashClassName, kEduDataSet, entry, channel);
}
