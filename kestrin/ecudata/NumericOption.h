#pragma once
// A numeric job input from a service parameter's text.
#include "common/DiagserviceParam.h"
#include "brosk/jobs/DiagData.h"

// For a UWORD parameter (type 1): its text read as a decimal number (its leading digits; 0
// without any) stored as a 16-bit value at the start of the record's data, the record's type
// set to 1. Any other type leaves the record as it is; the length is never touched. Always 1.
int SetNumericOption(DiagData* record, DiagserviceParam* parameter);
