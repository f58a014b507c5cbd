// Wrappers of the runtime's flash functions: the flash-ware files of a channel, the
// flash mode with its areas, meanings, flash keys and segments, and the flash coding
// with its progress, which another thread asks while the coding runs.
#include <atomic>
#include <string>

#include "dorvex/Flash.h"
#include "brosk/binding/EcuGate.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/RuntimeFiles.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// Each row set names the wrapper, the runtime function and the catalogue row logged with the file
// before the call: 230 to add, 234 to remove.
constexpr FileRows kAddCff{L"DVXAPIDMFlashAddCFFs()", L"DMFlashAddCFFs", 230, 231, 0};
constexpr FileRows kRemoveCff{L"DVXAPIDMFlashRemoveCFFs()", L"DMFlashRemoveCFFs", 234, 235, 0};

// The slot's channel handle goes to the runtime as it is, also 0.
template <typename Call>
int FlashFile(CSgCom25* session, int channel, CStdioFile* log, const FileRows& rows, const CString& file, Call&& call) {
    // Returns 0 without calling the runtime when RuntimeStarted says no.
    if (!RuntimeStarted(session, log, rows, file)) return 0;
    session->TraceLog(1, session->m_sClassName, rows.method, ResText(rows.attempt, file), log);
    // Kept in a local so the pointer handed to the runtime stays valid through the call.
    const std::string narrow = NarrowPath(file);
    const WrapperShape shape{rows.method, rows.runtimeName, CheckKind::Status, Guard::None, channel, true};
    return CallDorvex(session, log, shape,
                      [&] { return call(session->ChannelHandleAt(channel), narrow.c_str(), 0, GlobalErrorHandle()); });
}

}  // namespace

// Adding and removing differ only in their rows and in the runtime function passed as call.
int CSgCom25::DVXAPIDMFlashAddCFFs(CSgCom25* session, int channel, CString file, CStdioFile* log) {
    return FlashFile(session, channel, log, kAddCff, file, DMFlashAddCFFs);
}

int CSgCom25::DVXAPIDMFlashRemoveCFFs(CSgCom25* session, int channel, CString file, CStdioFile* log) {
    return FlashFile(session, channel, log, kRemoveCff, file, DMFlashRemoveCFFs);
}

// Init's lambda returns the runtime's value and its shape ends in true. Exit's lambda returns
// nothing and its shape ends at the channel.
int CSgCom25::DVXAPIDMFlashInit(CSgCom25* session, int channel, CStdioFile* log) {
    const WrapperShape shape{L"DVXAPIDMFlashInit()", L"DMFlashInit", CheckKind::Status, Guard::None, channel, true};
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) { return DMFlashInit(handle); });
}

int CSgCom25::DVXAPIDMFlashExit(CSgCom25* session, int channel, CStdioFile* log) {
    const WrapperShape shape{L"DVXAPIDMFlashExit()", L"DMFlashExit", CheckKind::Status, Guard::None, channel};
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) { DMFlashExit(handle); });
}

int CSgCom25::DVXAPIDMFlashGetNumberOfAreas(CSgCom25* session, int channel, CStdioFile* log, int* count) {
    const WrapperShape shape{L"DVXAPIDMFlashGetNumberOfAreas()", L"DMFlashGetNumberOfAreas", CheckKind::Status,
                             Guard::None, channel};
    return CallDorvexOnChannel(session, log, shape,
                               [&](DorvexHandle handle) { *count = DMFlashGetNumberOfAreas(handle); });
}

// The string getters (area name, meaning, flash key) use Guard::Catch, while the counting and
// handle getters use Guard::None; the runtime's ANSI text is converted into the caller's CString.
int CSgCom25::DVXAPIDMFlashGetAreaName(CSgCom25* session, int channel, CStdioFile* log, int area, CString* name) {
    const WrapperShape shape{L"DVXAPIDMFlashGetAreaName()", L"DMFlashGetAreaName", CheckKind::Status, Guard::Catch,
                             channel};
    return CallDorvexOnChannel(session, log, shape,
                               [&](DorvexHandle handle) { *name = FromAnsi(DMFlashGetAreaName(handle, area)); });
}

// Turns an area index into the std::uint32_t area handle that the meaning and segment wrappers
// take as areaHandle.
int CSgCom25::DVXAPIDMFlashGetAreaHandleByIndex(CSgCom25* session, int channel, CStdioFile* log, int area,
                                                std::uint32_t* areaHandle) {
    const WrapperShape shape{L"DVXAPIDMFlashGetAreaHandleByIndex()", L"DMFlashGetAreaHandleByIndex",
                             CheckKind::Status, Guard::None, channel};
    return CallDorvexOnChannel(session, log, shape,
                               [&](DorvexHandle handle) { *areaHandle = DMFlashGetAreaHandleByIndex(handle, area); });
}

int CSgCom25::DVXAPIDMFlashAreaNumberOfMeanings(CSgCom25* session, int channel, CStdioFile* log,
                                                std::uint32_t areaHandle, int* count) {
    const WrapperShape shape{L"DVXAPIDMFlashAreaNumberOfMeanings()", L"DMFlashAreaNumberOfMeanings",
                             CheckKind::Status, Guard::None, channel};
    return CallDorvexOnChannel(session, log, shape,
                               [&](DorvexHandle handle) { *count = DMFlashAreaNumberOfMeanings(handle, areaHandle); });
}

int CSgCom25::DVXAPIDMFlashAreaGetMeaning(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t areaHandle,
                                          int meaning, CString* name) {
    const WrapperShape shape{L"DVXAPIDMFlashAreaGetMeaning()", L"DMFlashAreaGetMeaning", CheckKind::Status,
                             Guard::Catch, channel};
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) {
        *name = FromAnsi(DMFlashAreaGetMeaning(handle, areaHandle, meaning));
    });
}

int CSgCom25::DVXAPIDMFlashAreaMeaningGetFlashKeyByIndex(CSgCom25* session, int channel, CStdioFile* log,
                                                         std::uint32_t areaHandle, int meaning, CString* flashKey) {
    const WrapperShape shape{L"DVXAPIDMFlashAreaMeaningGetFlashKeyByIndex()", L"DMFlashAreaMeaningGetFlashKeyByIndex",
                             CheckKind::Status, Guard::Catch, channel};
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) {
        *flashKey = FromAnsi(DMFlashAreaMeaningGetFlashKeyByIndex(handle, areaHandle, meaning));
    });
}

int CSgCom25::DVXAPIDMFlashGetPriorityByFlashKey(CSgCom25* session, int channel, CStdioFile* log, CString flashKey,
                                                 int* priority) {
    const WrapperShape shape{L"DVXAPIDMFlashGetPriorityByFlashKey()", L"DMFlashGetPriorityByFlashKey",
                             CheckKind::Status, Guard::None, channel};
    // The key is narrowed into a local before the call, so its c_str outlives the lambda that
    // captures it by reference.
    const std::string key = Narrow(flashKey);
    return CallDorvexOnChannel(session, log, shape,
                               [&](DorvexHandle handle) { *priority = DMFlashGetPriorityByFlashKey(handle, key.c_str()); });
}

// Segments are addressed by area handle and flash key together, with the key narrowed as for the
// priority.
int CSgCom25::DVXAPIDMFlashAreaMeaningGetNumberOfSegments(CSgCom25* session, int channel, CStdioFile* log,
                                                          std::uint32_t areaHandle, CString flashKey, int* count) {
    const WrapperShape shape{L"DVXAPIDMFlashAreaMeaningGetNumberOfSegments()", L"DMFlashAreaMeaningGetNumberOfSegments",
                             CheckKind::Status, Guard::None, channel};
    const std::string key = Narrow(flashKey);
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) {
        *count = DMFlashAreaMeaningGetNumberOfSegments(handle, areaHandle, key.c_str());
    });
}

int CSgCom25::DVXAPIDMFlashAreaMeaningGetSegmentInfo(CSgCom25* session, int channel, CStdioFile* log,
                                                     std::uint32_t areaHandle, CString flashKey, int segment,
                                                     std::uint32_t* start, std::uint32_t* length) {
    const WrapperShape shape{L"DVXAPIDMFlashAreaMeaningGetSegmentInfo()", L"DMFlashAreaMeaningGetSegmentInfo",
                             CheckKind::Status, Guard::None, channel};
    const std::string key = Narrow(flashKey);
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) {
        // The lambda returns nothing; the runtime writes start and length straight through the
        // caller's pointers.
        DMFlashAreaMeaningGetSegmentInfo(handle, areaHandle, key.c_str(), segment, start, length);
    });
}

// Chooses the meaning by flash key; its lambda returns the runtime's value, as DMFlashInit's does.
int CSgCom25::DVXAPIDMFlashSetMeaningByFlashKey(CSgCom25* session, int channel, CStdioFile* log, CString flashKey) {
    const WrapperShape shape{L"DVXAPIDMFlashSetMeaningByFlashKey()", L"DMFlashSetMeaningByFlashKey",
                             CheckKind::Status, Guard::None, channel, true};
    const std::string key = Narrow(flashKey);
    return CallDorvexOnChannel(session, log, shape,
                               [&](DorvexHandle handle) { return DMFlashSetMeaningByFlashKey(handle, key.c_str()); });
}

int CSgCom25::DVXAPIDMFlashDoCoding(CSgCom25* session, int channel, CStdioFile* log) {
    const WrapperShape shape{L"DVXAPIDMFlashDoCoding()", L"DMFlashDoCoding", CheckKind::Status, Guard::None, channel,
                             true};
    // A channel without a handle fails at once, returning 0 with no log line or error text, before
    // the gate is asked.
    const DorvexHandle handle = session->ChannelHandleAt(channel);
    if (handle == 0) return 0;
    // The gate comes after the handle test, so a refusal is reported only for a channel that has a
    // handle.
    if (!EcuRequestMayLeave(session, log, shape.method)) return 0;
    // The coding goes through CallDorvexLasting, with the handle already fetched above, rather
    // than through CallDorvexOnChannel.
    return CallDorvexLasting(session, log, shape, [&] {
        // Cleared also when the runtime's fatal error leaves the call.
        struct Running {
            // m_bFlashCodingRunning is 1 only while DMFlashDoCoding runs;
            // DVXAPIDMFlashGetDownloadProgress on another thread reads it through the atomic.
            explicit Running(std::atomic<int>& flag) : m_flag(flag) { m_flag = 1; }
            ~Running() { m_flag = 0; }
            std::atomic<int>& m_flag;
        } running(session->m_bFlashCodingRunning);
        return DMFlashDoCoding(handle);
    });
}

int CSgCom25::DVXAPIDMFlashGetDownloadProgress(CSgCom25* session, int channel, CStdioFile* log, float* progress) {
    // With no coding running it returns 0 at once, without calling the runtime or logging, so a
    // poller between codings gets 0 and an untouched progress value.
    if (!session->m_bFlashCodingRunning) return 0;
    const WrapperShape shape{L"DVXAPIDMFlashGetDownloadProgress()", L"DMFlashGetDownloadProgress", CheckKind::Status,
                             Guard::None, channel};
    return CallDorvexOnChannel(session, log, shape, [&](DorvexHandle handle) {
        *progress = DMFlashGetDownloadProgress(handle, GlobalErrorHandle());
    });
}
