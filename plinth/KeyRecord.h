#pragma once
// What the key request takes of the caller's key record.
#include "plinth/PlinthApp.h"

// The FIN, access mode, ECU name, variant, seed, division and model line of a ConfigZKBData.
KeyRequestFields KeyRequestFieldsOf(const void* configZKBData);
