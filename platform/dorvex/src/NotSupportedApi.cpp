// Functions of the runtime that this simulation does not offer yet: each answers
// with the global error DORVEX_E_NOT_SUPPORTED and its empty value, and leaves
// every output untouched.
#include "Api.h"
#include "dorvex/Dorvex.h"

using namespace dorvex;

extern "C" {

// Flashing

int16_t DMFlashAddCFFs(DorvexHandle channel, const char* file, int32_t, DorvexErrorHandle* errorHandle) {
    return NotSupported<int16_t>("DMFlashAddCFFs", Args()("channel", channel)("file", file), {.channel = channel, .errorHandle = errorHandle});
}

int16_t DMFlashRemoveCFFs(DorvexHandle channel, const char* file, int32_t, DorvexErrorHandle* errorHandle) {
    return NotSupported<int16_t>("DMFlashRemoveCFFs", Args()("channel", channel)("file", file), {.channel = channel, .errorHandle = errorHandle});
}

int16_t DMFlashInit(DorvexHandle channel) {
    return NotSupported<int16_t>("DMFlashInit", Args()("channel", channel), {.channel = channel});
}

int16_t DMFlashExit(DorvexHandle channel) {
    return NotSupported<int16_t>("DMFlashExit", Args()("channel", channel), {.channel = channel});
}

int32_t DMFlashGetNumberOfAreas(DorvexHandle channel) {
    return NotSupported<int32_t>("DMFlashGetNumberOfAreas", Args()("channel", channel), {.channel = channel});
}

const char* DMFlashGetAreaName(DorvexHandle channel, int32_t area) {
    return NotSupported<const char*>("DMFlashGetAreaName", Args()("channel", channel)("area", area), {.channel = channel});
}

DorvexHandle DMFlashGetAreaHandleByIndex(DorvexHandle channel, int32_t area) {
    return NotSupported<DorvexHandle>("DMFlashGetAreaHandleByIndex", Args()("channel", channel)("area", area), {.channel = channel});
}

int32_t DMFlashAreaNumberOfMeanings(DorvexHandle channel, DorvexHandle area) {
    return NotSupported<int32_t>("DMFlashAreaNumberOfMeanings", Args()("channel", channel)("area", area), {.channel = channel});
}

const char* DMFlashAreaGetMeaning(DorvexHandle channel, DorvexHandle area, int32_t meaning) {
    return NotSupported<const char*>("DMFlashAreaGetMeaning", Args()("channel", channel)("area", area)("meaning", meaning), {.channel = channel});
}

const char* DMFlashAreaMeaningGetFlashKeyByIndex(DorvexHandle channel, DorvexHandle area, int32_t meaning) {
    return NotSupported<const char*>("DMFlashAreaMeaningGetFlashKeyByIndex", Args()("channel", channel)("area", area)("meaning", meaning), {.channel = channel});
}

int32_t DMFlashGetPriorityByFlashKey(DorvexHandle channel, const char* flashKey) {
    return NotSupported<int32_t>("DMFlashGetPriorityByFlashKey", Args()("channel", channel)("flashKey", flashKey), {.channel = channel});
}

int32_t DMFlashAreaMeaningGetNumberOfSegments(DorvexHandle channel, DorvexHandle area, const char* meaning) {
    return NotSupported<int32_t>("DMFlashAreaMeaningGetNumberOfSegments", Args()("channel", channel)("area", area)("meaning", meaning), {.channel = channel});
}

int16_t DMFlashAreaMeaningGetSegmentInfo(DorvexHandle channel, DorvexHandle area, const char* meaning, int32_t segment, uint32_t*, uint32_t*) {
    return NotSupported<int16_t>("DMFlashAreaMeaningGetSegmentInfo", Args()("channel", channel)("area", area)("meaning", meaning)("segment", segment), {.channel = channel});
}

int16_t DMFlashSetMeaningByFlashKey(DorvexHandle channel, const char* flashKey) {
    return NotSupported<int16_t>("DMFlashSetMeaningByFlashKey", Args()("channel", channel)("flashKey", flashKey), {.channel = channel});
}

int16_t DMFlashDoCoding(DorvexHandle channel) {
    return NotSupported<int16_t>("DMFlashDoCoding", Args()("channel", channel), {.channel = channel});
}

float DMFlashGetDownloadProgress(DorvexHandle channel, DorvexErrorHandle* errorHandle) {
    return NotSupported<float>("DMFlashGetDownloadProgress", Args()("channel", channel), {.channel = channel, .errorHandle = errorHandle});
}

// Bus monitoring

DorvexHandle MONOpenMonitoring(DorvexHandle channel, DorvexErrorHandle* errorHandle) {
    return NotSupported<DorvexHandle>("MONOpenMonitoring", Args()("channel", channel), {.channel = channel, .errorHandle = errorHandle});
}

int16_t MONGetCANMonitoringData(DorvexHandle monitor, DorvexCanFrame**, DorvexErrorHandle* errorHandle) {
    return NotSupported<int16_t>("MONGetCANMonitoringData", Args()("monitor", monitor), {.errorHandle = errorHandle});
}

int16_t MONFreeCANMonitoringData(DorvexCanFrame*) {
    return NotSupported<int16_t>("MONFreeCANMonitoringData", Args());
}

int16_t MONCloseMonitoring(DorvexHandle monitor) {
    return NotSupported<int16_t>("MONCloseMonitoring", Args()("monitor", monitor));
}

uint16_t MONLowLevelReadKLineMonitoring(DorvexHandle monitor, DorvexKLineEvent*, int32_t capacity) {
    return NotSupported<uint16_t>("MONLowLevelReadKLineMonitoring", Args()("monitor", monitor)("capacity", capacity));
}

}  // extern "C"
