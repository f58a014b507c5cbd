#include "backend/KeyRecord.h"

namespace {

// The record is ten texts in a fixed order: FIN, access mode, ECU name, variant, division,
// model line, seed-job name, key-job name, seed, key.
enum Field { kFin, kAccessMode, kEcuName, kVariant, kDivision, kModelLine, kSeedJob, kKeyJob, kSeed, kKey, kFields };

}  // namespace

KeyRequestFields KeyRequestFieldsOf(const void* configZKBData) {
    const CString* fields = static_cast<const CString*>(configZKBData);
    return KeyRequestFields{fields[kFin],      fields[kAccessMode], fields[kEcuName], fields[kVariant],
                            fields[kSeed],     fields[kDivision],   fields[kModelLine]};
}
