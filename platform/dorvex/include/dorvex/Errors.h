#pragma once
/* Error state of the runtime: the global error, the error of each channel and of
   each varcoding, and the fatal error. */
#include "dorvex/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * An error source is the address of a variable that holds an error handle: the
 * library's global error handle (the address that the runtime calls take as their
 * last argument), or a variable that holds a handle from CHErrorHandle or
 * VCErrorHandle. A null address or a handle of 0 names the global error.
 *
 * The global error is one per calling thread: a thread reads, takes and resets only
 * the global errors that its own calls raised. The error readers raise no error of
 * their own: asked about an unknown source, channel or varcoding (or handle 0 for a
 * channel or varcoding) they answer "not set", 0 or an empty text.
 */
DORVEX_API int16_t DorvexIsErrorSet(const DorvexErrorHandle* source);       /* 29: 1 set, 0 not */
DORVEX_API uint16_t DorvexErrorNumber(const DorvexErrorHandle* source);     /* 27: 0 when none */
DORVEX_API char* DorvexErrorTextAlloc(const DorvexErrorHandle* source);     /* 26: free with DorvexFree */
DORVEX_API int16_t DorvexResetError(const DorvexErrorHandle* source);       /* 30 */
DORVEX_API void DorvexFree(void* memory);                                   /* 166 */

DORVEX_API int16_t CHIsErrorSet(DorvexHandle channel);                      /* 85 */
DORVEX_API DorvexErrorHandle CHErrorHandle(DorvexHandle channel);           /* 87 */
DORVEX_API int16_t CHResetError(DorvexHandle channel);                      /* 86 */

DORVEX_API int16_t VCIsErrorSet(DorvexHandle varcoding);                    /* 1073 */
DORVEX_API DorvexErrorHandle VCErrorHandle(DorvexHandle varcoding);         /* 1072 */

/* 28: the callback replaces the one before; null switches it off. */
DORVEX_API void DorvexSetFatalErrorCallback(DorvexFatalErrorCallback callback);

#ifdef __cplusplus
}
#endif
