#pragma once
// The services run before or after a coding, in array order: DiagserviceStruct*
// elements that the program makes and frees.
#include "afx/Collections.h"
#include "common/DiagserviceStruct.h"

using JobGroup = CPtrArray;
