// The parameter part numbers of the run filed into the emission run's part-number record.
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/DCFlashData.h"

int CDCFlashData::FillDCFlashSgStructs(CStdioFile* log, CPtrArray* entries) {
    int result = 1;
    for (int i = 0; i < entries->GetSize(); ++i) {
        // A failing entry does not keep the later ones from being filed.
        if (!FillDCFlashSgStruct_New(log, static_cast<PartNumberEntry*>(entries->GetAt(i)))) result = 0;
    }
    return result;
}
