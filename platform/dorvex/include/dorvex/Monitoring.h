#pragma once
/* Bus monitoring of a channel. */
#include "dorvex/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

DORVEX_API DorvexHandle MONOpenMonitoring(DorvexHandle channel, DorvexErrorHandle* errorHandle);  /* 917 */
/* 925: *frames receives the runtime's frame list, given back with MONFreeCANMonitoringData. */
DORVEX_API int16_t MONGetCANMonitoringData(DorvexHandle monitor, DorvexCanFrame** frames,
                                           DorvexErrorHandle* errorHandle);
DORVEX_API int16_t MONFreeCANMonitoringData(DorvexCanFrame* frames);                             /* 926 */
DORVEX_API int16_t MONCloseMonitoring(DorvexHandle monitor);                                     /* 918 */
/* 931: reads up to capacity records; returns the number read. */
DORVEX_API uint16_t MONLowLevelReadKLineMonitoring(DorvexHandle monitor, DorvexKLineEvent* events,
                                                   int32_t capacity);

#ifdef __cplusplus
}
#endif
