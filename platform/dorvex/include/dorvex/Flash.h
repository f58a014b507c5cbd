#pragma once
/* Flashing an ECU from flash-ware (CFF) files. */
#include "dorvex/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

DORVEX_API int16_t DMFlashAddCFFs(DorvexHandle channel, const char* file, int32_t reserved,
                                  DorvexErrorHandle* errorHandle);                              /* 882 */
DORVEX_API int16_t DMFlashRemoveCFFs(DorvexHandle channel, const char* file, int32_t reserved,
                                     DorvexErrorHandle* errorHandle);                           /* 883 */
DORVEX_API int16_t DMFlashInit(DorvexHandle channel);                                           /* 857 */
DORVEX_API int16_t DMFlashExit(DorvexHandle channel);                                           /* 858 */
DORVEX_API int32_t DMFlashGetNumberOfAreas(DorvexHandle channel);                               /* 859 */
DORVEX_API const char* DMFlashGetAreaName(DorvexHandle channel, int32_t area);                  /* 861 */
DORVEX_API DorvexHandle DMFlashGetAreaHandleByIndex(DorvexHandle channel, int32_t area);        /* 864 */
DORVEX_API int32_t DMFlashAreaNumberOfMeanings(DorvexHandle channel, DorvexHandle area);        /* 866 */
DORVEX_API const char* DMFlashAreaGetMeaning(DorvexHandle channel, DorvexHandle area, int32_t meaning); /* 867 */
DORVEX_API const char* DMFlashAreaMeaningGetFlashKeyByIndex(DorvexHandle channel, DorvexHandle area,
                                                            int32_t meaning);                   /* 869 */
DORVEX_API int32_t DMFlashGetPriorityByFlashKey(DorvexHandle channel, const char* flashKey);     /* 871 */
/* 874 and 875: the meaning of the area is named by its flash key. */
DORVEX_API int32_t DMFlashAreaMeaningGetNumberOfSegments(DorvexHandle channel, DorvexHandle area,
                                                         const char* flashKey);                 /* 874 */
DORVEX_API int16_t DMFlashAreaMeaningGetSegmentInfo(DorvexHandle channel, DorvexHandle area, const char* flashKey,
                                                    int32_t segment, uint32_t* start, uint32_t* length); /* 875 */
/* 873: chooses every meaning with the flash key for the next coding. */
DORVEX_API int16_t DMFlashSetMeaningByFlashKey(DorvexHandle channel, const char* flashKey);      /* 873 */
/* 881: returns when the flash coding has ended; the progress may be asked meanwhile from
   another thread. A failure of the coding is a global error of the coding's thread. */
DORVEX_API int16_t DMFlashDoCoding(DorvexHandle channel);
/* 880: percent (0 to 100) of the running or last coding of the channel. */
DORVEX_API float DMFlashGetDownloadProgress(DorvexHandle channel, DorvexErrorHandle* errorHandle);

#ifdef __cplusplus
}
#endif
