#pragma once
/* Construction and destruction of the runtime and of its communication layer,
   debug output and the runtime library's version. */
#include "dorvex/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the gateway and ECU description files (null-terminated lists of paths);
   channelCapacity is the number of channels that may be open at once. 1 = ok. */
DORVEX_API int16_t DorvexConstruct(const DorvexConstructRecord* record, const char* language,
                                   int32_t reserved1, int32_t reserved2,
                                   const char* const* gatewayFiles, const char* const* ecuFiles,
                                   int32_t reserved3, int32_t reserved4, int32_t reserved5,
                                   int32_t channelCapacity, DorvexErrorHandle* errorHandle);
DORVEX_API int16_t DorvexDestruct(void);                                      /* 32 */

/* Loads the interface from the driver file. firmwareMode 3 loads the slave
   firmware; the callback, when given, receives the interface list before the
   interface starts. cableCheck 1 refuses an interface without a cable. */
DORVEX_API int16_t DorvexComConstruct(int32_t* driverValue, int16_t responseTimeout, int32_t firmwareMode,
                                      const char* driverPath, DorvexNodeCallback callback,
                                      int32_t cableCheck, int32_t reserved1, int32_t reserved2,
                                      DorvexErrorHandle* errorHandle);
DORVEX_API int16_t DorvexComDestruct(void);                                   /* 48: closes open channels */

/* 206: driver code (2, 4, 5, 6, 8, 9, 10, 11) to the driver value of DorvexComConstruct; 0 unknown. */
DORVEX_API int32_t DorvexDriverValue(int32_t driverCode);

/* 969-972: settings of one node of the interface list, inside the construction callback. */
DORVEX_API int16_t DorvexNodeSetLoadMode(DorvexInterfaceNode* node, int32_t mode);
DORVEX_API int16_t DorvexNodeSetFirmwareName(DorvexInterfaceNode* node, const char* name);
DORVEX_API int16_t DorvexNodeSetResetMode(DorvexInterfaceNode* node, int32_t mode);
DORVEX_API int16_t DorvexNodeSetEnabled(DorvexInterfaceNode* node, int32_t enabled);

/* 117, 118 */
DORVEX_API int16_t CMGetMoreDorvexResources(DorvexErrorHandle* errorHandle);
DORVEX_API int16_t CMGetMoreDorvexTLResources(DorvexErrorHandle* errorHandle);

/* Debug output (233, 232, 234, 235; channel 89, 88, 90). With the switch on (non-zero)
   level 1 passes errors to the error callback, level 2 and above every call to the
   info callback; calls on a channel go to the channel callbacks. */
DORVEX_API void DorvexSetDebugLevel(int32_t level);
DORVEX_API void DorvexSetDebugInfoCallback(DorvexDebugCallback callback);
DORVEX_API void DorvexSetDebugErrorCallback(DorvexDebugCallback callback);
DORVEX_API void DorvexSetDebugSwitch(int32_t on);
DORVEX_API void DorvexSetChannelDebugLevel(int32_t level);
DORVEX_API void DorvexSetChannelDebugInfoCallback(DorvexChannelDebugCallback callback);
DORVEX_API void DorvexSetChannelDebugErrorCallback(DorvexChannelDebugCallback callback);

/* Version of the runtime library (171, 192, 172); answered also before construction. */
DORVEX_API int32_t CNGetDORVEXLibraryVersion(void);
/* Writes "major.minor.patch" into buffer (at least DORVEX_VERSION_TEXT_SIZE bytes). */
DORVEX_API int16_t CNVersionNumberToVersionString(int32_t number, char* buffer);
DORVEX_API const char* CNGetDORVEXLibraryCompilationDate(void);

#ifdef __cplusplus
}
#endif
