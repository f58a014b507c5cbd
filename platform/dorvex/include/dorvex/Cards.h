#pragma once
/* Interface cards, cable and ignition. */
#include "dorvex/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 937: a list of DorvexCardNode, the runtime's until RMUnlockCardList. */
DORVEX_API DorvexList* RMLockCardList(void);
DORVEX_API int16_t RMUnlockCardList(void);                                    /* 938 */
DORVEX_API uint32_t RMGetCardID(DorvexHandle card);                           /* 947 */
DORVEX_API const char* RMGetCardBootName(DorvexHandle card);                  /* 952 */
DORVEX_API uint16_t RMGetCardFirmwareVersion(DorvexHandle card);              /* 949 */
DORVEX_API uint16_t RMGetCardFirmwareRevision(DorvexHandle card);             /* 950 */
DORVEX_API const char* RMGetHardwareName(DorvexHandle card, DorvexErrorHandle errorHandle); /* 946 */
DORVEX_API uint16_t SIGetCableType(DorvexHandle card);                        /* 998 */

/* 992: 0 while the ignition is on, 1 while it is off (and for an unknown card). */
DORVEX_API int16_t DorvexCardIgnitionState(DorvexHandle card);
/* The interface card that serves a channel. */
DORVEX_API DorvexHandle DorvexChannelCard(DorvexHandle channel);

#ifdef __cplusplus
}
#endif
