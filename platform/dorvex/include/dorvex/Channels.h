#pragma once
/* ECU resources, channels, communication parameters, the ECU variant of a channel
   and the collection messages of raw diagnostic requests. */
#include "dorvex/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Resources (107, 108, 113, 114, 958, 957). Resources are found per ECU name while locked. */
DORVEX_API int16_t CMLockResources(DorvexErrorHandle* errorHandle);
DORVEX_API int16_t CMUnlockResources(void);
DORVEX_API uint16_t CMGetNumberOfAvailableChannels(DorvexErrorHandle* errorHandle);
DORVEX_API uint16_t CMGetNumberOfAvailableEcuResources(const char* ecuName, DorvexErrorHandle* errorHandle);
DORVEX_API DorvexHandle CMGetAvailableEcuResource(const char* ecuName, int32_t index,
                                                  DorvexErrorHandle* errorHandle);
DORVEX_API uint16_t RMGetResourceNumber(DorvexHandle resource);              /* the diagnostic pin */
DORVEX_API int32_t RMGetResourceCode(DorvexHandle resource);                 /* the driver type */

/* Channels (121, 129, 130, 126). */
DORVEX_API DorvexHandle CMOpenChannel(const char* ecuName, DorvexHandle resource, int32_t reserved1,
                                      int32_t timeoutMs, int32_t reserved2, DorvexErrorHandle* errorHandle);
DORVEX_API int16_t CMInitChannel(DorvexHandle channel);
DORVEX_API int16_t CMExitChannel(DorvexHandle channel);
DORVEX_API int16_t CMCloseChannel(DorvexHandle channel);
/* Called before each diagnostic service on the channel. */
DORVEX_API int16_t CMPrepareChannel(DorvexHandle channel);

/* Communication parameters (67, 66). The reader writes one value whatever mode it gets;
   the setter takes the first of count values. */
DORVEX_API int16_t CCGetComParameter(DorvexHandle channel, const char* name, int32_t* value, int32_t mode);
DORVEX_API int16_t CCSetComParameter(DorvexHandle channel, const char* name, const int32_t* value,
                                     int32_t count, int32_t kind);

/* 79: driver types of connector, gateway and member. */
DORVEX_API int16_t CHBusInfo(DorvexHandle channel, int32_t* connector, int32_t* gateway, int32_t* member);
/* 83: the ECU description of the channel, for the DI functions. */
DORVEX_API DorvexHandle CHECUHandle(DorvexHandle channel);

/* ECU variant (135, 136, 142). */
DORVEX_API const char* CMGetVariantName(DorvexHandle channel);
/* 1 when the variant has a part number: *partNumber (the runtime's text) and *zgs. */
DORVEX_API int16_t CMGetVariantPartNumber(DorvexHandle channel, const char** partNumber, int32_t* zgs);
DORVEX_API int16_t CMSelectVariant(DorvexHandle channel, const char* variant);

/* Collection messages (55, 56, 57, 58). */
DORVEX_API int16_t CCCachedSendCollectionMessage(DorvexHandle channel, const RuntimeRequest* request,
                                                 int32_t option);
DORVEX_API int16_t CCCollectMessageStart(DorvexHandle channel);
/* 1 when *message holds a message, 0 when none is left. */
DORVEX_API int16_t CCCollectMessage(DorvexHandle channel, RuntimeMessage* message);
DORVEX_API int16_t CCCollectMessageEnd(DorvexHandle channel);

#ifdef __cplusplus
}
#endif
