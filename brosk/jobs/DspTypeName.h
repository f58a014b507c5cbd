#pragma once
// The library's names of the DSP_TYPE codes, as its log lines and messages show them.

// The name of a code; nullptr for a code the library has no name for (23 and any code
// outside 0 to 24).
const wchar_t* DspTypeName(int type);
