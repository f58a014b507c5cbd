#pragma once
/* Named diagnostic services (IO objects with preparation and presentation
   parameters), the ECU's fault memory and identification block. */
#include "dorvex/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

DORVEX_API DorvexHandle DMCreateDiagServiceIO(DorvexHandle channel, const char* service);  /* 719 */
DORVEX_API int16_t DMDeleteDiagServiceIO(DorvexHandle io);                                  /* 720 */
DORVEX_API int16_t DMDoDiagService(DorvexHandle io, int32_t flags);
DORVEX_API int16_t DMDiagServiceIOIsNegativeResponse(DorvexHandle io);
/* 801: the request bytes that the service sends; they stay the runtime's. */
DORVEX_API int16_t DMDiagServiceIOGetRequestBytes(DorvexHandle io, const uint8_t** bytes, uint16_t* length);

/* Preparation parameters (764, 765, 769, 770, 786, 778, 777, 773, 787, 784). */
DORVEX_API uint16_t DMDiagServiceIOGetNumberOfPrepParams(DorvexHandle io);
DORVEX_API int32_t DMDiagServiceIOGetPrepParamType(DorvexHandle io, int32_t index);
DORVEX_API uint16_t DMDiagServiceIOGetPrepParamNumberOfChoices(DorvexHandle io, int32_t index);
DORVEX_API const char* DMDiagServiceIOGetPrepParamChoiceName(DorvexHandle io, int32_t index, int32_t choice);
DORVEX_API int16_t DMDiagServiceIOSetChoicePrepParam(DorvexHandle io, int32_t index, int32_t choice);
DORVEX_API int16_t DMDiagServiceIOSetUBytePrepParam(DorvexHandle io, int32_t index, uint8_t value);
DORVEX_API int16_t DMDiagServiceIOSetUWordPrepParam(DorvexHandle io, int32_t index, uint16_t value);
DORVEX_API int16_t DMDiagServiceIOSetULongPrepParam(DorvexHandle io, int32_t index, uint32_t value);
DORVEX_API int16_t DMDiagServiceIOSetSBytePrepParam(DorvexHandle io, int32_t index, int8_t value);
DORVEX_API int16_t DMDiagServiceIOSetSWordPrepParam(DorvexHandle io, int32_t index, int16_t value);
DORVEX_API int16_t DMDiagServiceIOSetSLongPrepParam(DorvexHandle io, int32_t index, int32_t value);
DORVEX_API int16_t DMDiagServiceIOSetFloatPrepParam(DorvexHandle io, int32_t index, double value);
DORVEX_API int16_t DMDiagServiceIOSetStringPrepParam(DorvexHandle io, int32_t index, const char* text);
DORVEX_API int32_t DMDiagServiceIOGetPrepParamDumpLength(DorvexHandle io, int32_t index);
DORVEX_API int16_t DMDiagServiceIOSetDumpPrepParam(DorvexHandle io, int32_t index, const uint8_t* data,
                                                   uint16_t length);

/* Presentation parameters (743, 744, 757, 756, 755, 761, 753, 754, 747, 762). */
DORVEX_API uint16_t DMDiagServiceIOGetNumberOfPresParams(DorvexHandle io);
DORVEX_API int32_t DMDiagServiceIOGetPresParamType(DorvexHandle io, int32_t index);
DORVEX_API uint8_t DMDiagServiceIOGetUBytePresParam(DorvexHandle io, int32_t index);
DORVEX_API uint16_t DMDiagServiceIOGetUWordPresParam(DorvexHandle io, int32_t index);
DORVEX_API uint32_t DMDiagServiceIOGetULongPresParam(DorvexHandle io, int32_t index);
DORVEX_API int8_t DMDiagServiceIOGetSBytePresParam(DorvexHandle io, int32_t index);
DORVEX_API int16_t DMDiagServiceIOGetSWordPresParam(DorvexHandle io, int32_t index);
DORVEX_API int32_t DMDiagServiceIOGetSLongPresParam(DorvexHandle io, int32_t index);
DORVEX_API int16_t DMDiagServiceIOGetBoolPresParam(DorvexHandle io, int32_t index);
DORVEX_API double DMDiagServiceIOGetFloatPresParam(DorvexHandle io, int32_t index);
DORVEX_API const char* DMDiagServiceIOGetStringPresParam(DorvexHandle io, int32_t index);
DORVEX_API int32_t DMDiagServiceIOGetPresParamDumpLength(DorvexHandle io, int32_t index);
/* *data receives the runtime's bytes; *length is the count the caller expects and
   receives the dump's true length. A caller that expects more than the dump holds
   gets an error and nothing. */
DORVEX_API int16_t DMDiagServiceIOGetDumpPresParam(DorvexHandle io, int32_t index, const uint8_t** data,
                                                   int32_t* length);
/* The unit text of a presentation parameter, or null. */
DORVEX_API const char* DMDiagServiceIOGetPresParamUnit(DorvexHandle io, int32_t index);

/* Fault memory and identification block (819, 728, 729). */
DORVEX_API int16_t DMClearErrors(DorvexHandle channel);
DORVEX_API const DorvexECUIDBlock* DMReadECUIDBlock(DorvexHandle channel);
DORVEX_API int16_t DMFreeECUIDBlock(const DorvexECUIDBlock* block);

#ifdef __cplusplus
}
#endif
