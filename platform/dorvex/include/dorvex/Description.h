/*
 * Declares the C calls that read the loaded description data. An ECU handle gives a varcode handle
 * for a domain, and that handle opens fragments by index. A fragment together with its ECU gives a
 * preparation, whose choice items and enumeration entries list the values the fragment can take.
 * CBF and CCF files are added and removed by path and listed by index. An opened CCF handle
 * answers the CCF text readers until DICloseCCF.
 */
#pragma once
/* The description data: runtime lists, variants, coding descriptions, the loaded
   ECU description (CBF) and coding (CCF) files. */
#include "dorvex/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 97: makes *list an empty list; a list that a DI call filled is released first. */
DORVEX_API int16_t DorvexANewList(DorvexList* list);
/* 312: fills list with DorvexVariantNode nodes. */
DORVEX_API int16_t DIListVariants(DorvexHandle ecu, DorvexList* list, DorvexErrorHandle* errorHandle);

/* Coding descriptions (684, 693, 685, 694, 695, 696, 705, 714, 660, 300, 717, 718, 638, 687). */
DORVEX_API DorvexHandle DIGetVarCodeHandle(DorvexHandle ecu, const char* domain, DorvexErrorHandle* errorHandle);
/* The count bounds the index that DIOpenVarCodeFrag accepts for this varcode handle. */
DORVEX_API int32_t DIGetNumberOfVarCodeFrags(DorvexHandle varcode);
/* Gives back a handle from DIGetVarCodeHandle; each coding handle left open still shows in the
   simulator's OpenCodingHandleCount. */
DORVEX_API int16_t DIFreeVarCodeHandle(DorvexHandle varcode);
/* The name of the service that writes the domain of a varcode handle. */
DORVEX_API const char* DIGetVarCodeWriteServiceName(DorvexHandle varcode);
DORVEX_API DorvexHandle DIOpenVarCodeFrag(DorvexHandle varcode, int32_t index, DorvexErrorHandle* errorHandle);
/* Closes a fragment from DIOpenVarCodeFrag. */
DORVEX_API int16_t DICloseVarCodeFrag(DorvexHandle fragment);
DORVEX_API const char* DIGetVarCodeFragName(DorvexHandle fragment, const void* reserved);
DORVEX_API const char* DIGetVarCodeFragQualifier(DorvexHandle fragment);
/* Needs both the ECU and the fragment; the preparation is given back with
   DIDiagServiceClosePreparation. */
DORVEX_API DorvexHandle DIGetVCFPreparation(DorvexHandle ecu, DorvexHandle fragment, DorvexErrorHandle* errorHandle);
DORVEX_API int32_t DIGetPreparationType(DorvexHandle preparation);
DORVEX_API int16_t DIDiagServiceClosePreparation(DorvexHandle preparation);
/* The count bounds the index of DIVCFPreparationGetItemByIndex, which takes the ECU handle again. */
DORVEX_API int16_t DIVCFPreparationNumberOfChoiceItems(DorvexHandle preparation);
DORVEX_API const char* DIVCFPreparationGetItemByIndex(DorvexHandle ecu, DorvexHandle preparation, int32_t index);
/* Value, name and description come back through the out pointers, and the texts stay the
   runtime's. */
DORVEX_API int16_t DIPreparationGetEnumerationEntry(DorvexHandle ecu, DorvexHandle preparation, uint16_t index,
                                                    int32_t* value, const char** name, const char** description);

/* Description files (249, 250, 251, 252, 1068, 1069, 352, 356, 353, 355). */
DORVEX_API int16_t DIAddCBF_Files(const char* file, int32_t reserved, DorvexErrorHandle* errorHandle);
DORVEX_API int16_t DIRemoveCBF_Files(const char* file, int32_t reserved, DorvexErrorHandle* errorHandle);
/* The count bounds the index of DIGetNameAndPathOfCBF_FileByIndex. */
DORVEX_API int32_t DIGetNumberOfCBF_Files(void);
DORVEX_API const char* DIGetNameAndPathOfCBF_FileByIndex(int32_t index);
/* CCF files are added and removed with VC calls but counted, listed and opened with DI calls. */
DORVEX_API int16_t VCAddCCF_Files(const char* file, int32_t reserved, DorvexErrorHandle* errorHandle);
DORVEX_API int16_t VCRemoveCCF_Files(const char* file, int32_t reserved, DorvexErrorHandle* errorHandle);
DORVEX_API int32_t DIGetNumberOfCCF_Files(void);
DORVEX_API const char* DIGetNameAndPathOfCCF_FileByIndex(int32_t index);
/* The index follows the numbering of DIGetNameAndPathOfCCF_FileByIndex; the handle is given back
   with DICloseCCF. */
DORVEX_API DorvexHandle DIOpenCCF(int32_t index, DorvexErrorHandle* errorHandle);
DORVEX_API int16_t DICloseCCF(DorvexHandle ccf);

/* Information of an opened CCF file (361, 360, 362, 365, 366, 367, 368, 370). */
DORVEX_API const char* DIGetCCFName(DorvexHandle ccf, int32_t reserved);
/* The texts stay the runtime's and live only as long as the CCF handle, so copy them before
   DICloseCCF. */
DORVEX_API const char* DIGetCCFTrafoArguments(DorvexHandle ccf);
DORVEX_API const char* DIGetCCFDescription(DorvexHandle ccf, int32_t reserved);
DORVEX_API const char* DIGetCCFVarCodeAuthor(DorvexHandle ccf);
DORVEX_API const char* DIGetCCFVarCodeDate(DorvexHandle ccf);
DORVEX_API const char* DIGetCCFVarCodeVersion(DorvexHandle ccf);
DORVEX_API const char* DIGetCCFTrafoVersionString(DorvexHandle ccf);
DORVEX_API const char* DIGetCCFVersionString(DorvexHandle ccf);

/* The ECU description of a channel (266, 236, 310, 237, 263, 259). */
DORVEX_API const char* DIECUGetFileName(DorvexHandle ecu);
/* These texts belong to the ECU handle's description and live as long as it does. */
DORVEX_API const char* DIGetCBFVersionString(DorvexHandle ecu);
DORVEX_API int32_t DIGetECUDescriptionDataVersion(DorvexHandle ecu);
DORVEX_API const char* DIGetGPDVersionString(DorvexHandle ecu);
DORVEX_API const char* DIGetProtocolName(DorvexHandle ecu);
DORVEX_API const char* DIGetECULongName(DorvexHandle ecu, int32_t reserved);

#ifdef __cplusplus
}
#endif
