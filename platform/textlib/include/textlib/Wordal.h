#pragma once
// The text library: thesaurus texts for messages, the placeholders %1%, %2%, ... of a
// message, and the online data folder of a vehicle. It reads the same thesaurus file
// as the thesaurus library (see textlib/Glossik.h).
#include "afx/CString.h"

// Size of the message buffers that the callers pass, terminating zero included.
inline constexpr int kWordalBufferChars = 1000000;
// Size of the path buffer of WordalGetFlashPath, terminating zero included.
inline constexpr int kWordalPathChars = 1024;
// Placeholders are %1% to %99%.
inline constexpr int kWordalMaxPlaceholder = 99;

// Opens the thesaurus of the program ini (a relative ini path counts from the program
// folder). 1 on success, 0 when an argument is missing or the thesaurus file cannot
// be read. The test flag is accepted as the program passes it; it changes nothing here.
int WordalCreate(const CString* programFolder, const CString* iniPath, int testFlag);
void WordalDestroy();

// Fills the buffer (kWordalBufferChars) with thesaurus text `id`; "[Text <id>]" when
// there is none or the library is not created. 1 when the text was found, else 0.
int WordalGetThesaurusString(int id, wchar_t* buffer);

// Stores in *count the number of the highest placeholder %n% in the text, so that a
// caller filling %1% to %count% meets each one even when %2% stands before %1%.
// 0 without placeholders. Returns 1, or 0 for a null argument.
int WordalGetTokenCount(const CString* text, int* count);

// Replaces every occurrence of the placeholder in the buffer (kWordalBufferChars) with
// the replacement, in one pass from the left (a replacement is not searched again).
// A result longer than the buffer is cut so that it ends with its zero in the last
// character. A null replacement counts as empty. Returns 1, or 0 for a null buffer or
// an empty placeholder.
int WordalModifyText(wchar_t* buffer, const wchar_t* replacement, const CString* placeholder);

// The online data folder of the vehicle: the folder named after the FIN under
// [Online] FlashRoot of the program ini (relative to the ini's folder, or absolute),
// in the buffer (kWordalPathChars). 0, with an empty buffer, when the library is not
// created, the key is not set, the FIN is empty, ".", contains "/", "\\" or "..", or
// the path does not fit.
int WordalGetFlashPath(const CString* fin, wchar_t* buffer);
