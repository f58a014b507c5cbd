/*
 * Declares the C interface for variant coding. VCInit turns an open channel into a varcoding
 * handle, every other function takes that handle as its first argument, and VCExit gives it back.
 * Fragment handles come from a count and an index or from a name, and the fragment, meaning and
 * value calls take them as their second argument. Meanings and default strings are reached by
 * index, and default strings and coding strings are looked up within a named domain.
 */
#pragma once
/* Variant coding on an open channel. */
#include "dorvex/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The varcoding belongs to its channel: CMCloseChannel removes every varcoding of that channel
   along with its error store, so after that the varcoding handle is no longer known. */
DORVEX_API DorvexHandle VCInit(DorvexHandle channel);                         /* 1062 */
DORVEX_API int16_t VCExit(DorvexHandle varcoding);                            /* 1064 */

/* Fragments (1007, 1010, 1009, 1008, 1055, 1050, 1018, 1012). */
DORVEX_API int32_t VCGetNumberOfFragments(DorvexHandle varcoding);
/* The index lookup and the name lookup give the same kind of fragment handle, which is what the
   fragment, meaning and value functions below take. */
DORVEX_API DorvexHandle VCGetFragmentHandleByIndex(DorvexHandle varcoding, int32_t index);
DORVEX_API DorvexHandle VCGetFragmentHandle(DorvexHandle varcoding, const char* name);
DORVEX_API const char* VCGetFragmentName(DorvexHandle varcoding, DorvexHandle fragment);
DORVEX_API const char* VCGetDomainNameOfFragment(DorvexHandle varcoding, DorvexHandle fragment);
/* Reports the fragment's place in the coding string through three output pointers: a byte
   position, a bit position and a length in bits. */
DORVEX_API int16_t VCGetByteAndBitPosByFragmentHandle(DorvexHandle varcoding, DorvexHandle fragment,
                                                      uint16_t* bytePosition, uint8_t* bitPosition,
                                                      uint16_t* bitLength);
DORVEX_API int16_t VCGetFragmentAccessLevel(DorvexHandle varcoding, DorvexHandle fragment,
                                            uint16_t* firstLevel, uint16_t* secondLevel);
DORVEX_API int32_t VCGetFragmentParamType(DorvexHandle varcoding, DorvexHandle fragment);

/* Meanings (1088, 1089, 1099, 1098, 1096). The texts a to e are the caller's to free
   with DorvexFree. */
DORVEX_API int32_t VCGetFragmentNumberOfMeanings(DorvexHandle varcoding, DorvexHandle fragment);
/* The index picks one of the meanings that VCGetFragmentNumberOfMeanings counts for the same
   fragment. */
DORVEX_API int16_t VCGetFragmentMeaningInformationByIndex(
    DorvexHandle varcoding, DorvexHandle fragment, int32_t index,
    char** fragmentText, int16_t* partNumberFlag, char** partNumber, int16_t* versionFlag,
    int32_t* partVersion, char** text3, char** extraText, char** meaningName);
DORVEX_API int16_t VCGetFragmentMeaningAccessLevelByIndex(DorvexHandle varcoding, DorvexHandle fragment,
                                                          int32_t index, uint16_t* level);
DORVEX_API int16_t VCCanSetFragmentMeaningByPartNumberAndPartVersion(DorvexHandle varcoding, const char* partNumber,
                                                                     int32_t reserved1, int32_t reserved2);
DORVEX_API int16_t VCSetFragmentMeaningByPartNumberAndPartVersion(DorvexHandle varcoding, const char* partNumber,
                                                                  int32_t partVersion);

/* Default strings (1075, 1076, 1086, 1083). The texts and the block are the caller's
   to free with DorvexFree. */
DORVEX_API int32_t VCGetNumberOfDefaultStrings(DorvexHandle varcoding, const char* domain);
/* block receives size bytes. Like the texts, it goes back through DorvexFree, which releases only
   memory the runtime handed out and refuses any other pointer. */
DORVEX_API int16_t VCGetDefaultStringInformationByIndex(
    DorvexHandle varcoding, const char* domain, int32_t index,
    char** name, int16_t* partNumberFlag, char** partNumber, int16_t* versionFlag,
    int32_t* partVersion, char** text3, char** extraText, uint8_t** block, int32_t* size);
DORVEX_API int16_t VCGetDefaultStringAccessLevelByIndex(DorvexHandle varcoding, const char* domain,
                                                        int32_t index, uint16_t* level);
DORVEX_API int16_t VCSetDefaultStringByPartNumberAndPartVersion(DorvexHandle varcoding, const char* partNumber,
                                                                int32_t partVersion);

/* Coding string and coding (1087, 1045, 1047, 1063). */
DORVEX_API int16_t VCEnableReadCodingStringFromECU(DorvexHandle varcoding, int32_t enable);
/* The coding string is bytes, not text, so its length comes from VCCurrentCodingStringLength for
   the same domain. */
DORVEX_API const uint8_t* VCCurrentCodingString(DorvexHandle varcoding, const char* domain);
DORVEX_API int32_t VCCurrentCodingStringLength(DorvexHandle varcoding, const char* domain);
DORVEX_API int16_t VCDoCoding(DorvexHandle varcoding);

/* Fragment values (1024, 1015, 1028, 1034, 1020, 1022, 1101, 1019, 1023, 1014, 1025). */
DORVEX_API int32_t VCGetFragmentChoiceValue(DorvexHandle varcoding, DorvexHandle fragment);  /* -1: none */
DORVEX_API const char* VCGetFragmentChoiceName(DorvexHandle varcoding, DorvexHandle fragment, int32_t choice);
DORVEX_API int16_t VCGetFragmentDumpValue(DorvexHandle varcoding, DorvexHandle fragment,
                                          const uint8_t** bytes, uint32_t* count);
DORVEX_API uint32_t VCGetFragmentULongValue(DorvexHandle varcoding, DorvexHandle fragment);
DORVEX_API float VCGetFragmentFloatValue(DorvexHandle varcoding, DorvexHandle fragment);
DORVEX_API const char* VCGetFragmentStringValue(DorvexHandle varcoding, DorvexHandle fragment);
DORVEX_API const char* VCGetFragmentUnit(DorvexHandle varcoding, DorvexHandle fragment);
DORVEX_API DorvexHandle VCGetDIVarcodeFragHandle(DorvexHandle varcoding, DorvexHandle fragment);
DORVEX_API int16_t VCSetFragmentStringValue(DorvexHandle varcoding, DorvexHandle fragment, const char* value);
DORVEX_API int32_t VCGetFragmentNumberOfChoices(DorvexHandle varcoding, DorvexHandle fragment);
/* Takes a choice number, as VCGetFragmentChoiceName does and as VCGetFragmentNumberOfChoices
   counts them. */
DORVEX_API int16_t VCSetFragmentChoiceValueByIndex(DorvexHandle varcoding, DorvexHandle fragment, int32_t choice);

#ifdef __cplusplus
}
#endif
