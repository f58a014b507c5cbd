// Flashing an ECU from flash-ware (CFF) files: the files of a channel, the flash mode
// with its areas, meanings, flash keys and segments, and the flash coding, which runs
// for the file's duration without holding the runtime's lock so that its progress can
// be asked meanwhile.
#include <algorithm>
#include <optional>

#include "Ansi.h"
#include "Api.h"
#include "DescriptionReader.h"
#include "dorvex/Flash.h"
#include "win32/Clock.h"

using namespace dorvex;

namespace {

// File names are compared through NameKey, so any two spellings that give the same key count as
// one file.
bool SameFile(const std::string& a, const std::string& b) { return NameKey(a) == NameKey(b); }

// A call in flash mode; else the channel's error and the empty value.
template <class T, class Work>
T InFlashMode(const char* function, std::string arguments, DorvexHandle channel, Work work) {
    // OnChannel resolves the channel first. Outside flash mode the error goes to the channel's
    // store and T{} comes back, so pointers are null and counts 0.
    return OnChannel<T>(function, std::move(arguments), channel, [&](State& state, Channel& c) -> T {
        if (!c.flashing.active) {
            RaiseChannel(state, c, DORVEX_E_NOT_FLASHING, "the channel is not in flash mode");
            return T{};
        }
        return work(state, c);
    });
}

FlashArea* AreaByIndex(State& state, Channel& channel, int32_t index) {
    auto& areas = channel.flashing.areas;
    // Valid indexes run from 0 to the count DMFlashGetNumberOfAreas reports. Out of range raises a
    // global index error, not a channel error.
    if (index < 0 || static_cast<std::size_t>(index) >= areas.size()) {
        RaiseGlobal(state, DORVEX_E_INDEX, "no flash area " + std::to_string(index));
        return nullptr;
    }
    return &areas[static_cast<std::size_t>(index)].area;
}

FlashArea* AreaByHandle(State& state, Channel& channel, DorvexHandle handle) {
    // Handles are those the last DMFlashInit gave out. A handle from before a later DMFlashInit or
    // DMFlashExit is not found, since both clear the areas.
    for (FlashAreaEntry& entry : channel.flashing.areas) {
        if (entry.handle == handle) return &entry.area;
    }
    RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no flash area " + std::to_string(handle));
    return nullptr;
}

FlashMeaning* MeaningByIndex(State& state, FlashArea& area, int32_t index) {
    // Meaning indexes run from 0 to the count DMFlashAreaNumberOfMeanings reports for this area.
    if (index < 0 || static_cast<std::size_t>(index) >= area.meanings.size()) {
        RaiseGlobal(state, DORVEX_E_INDEX, "the flash area " + area.name + " has no meaning " + std::to_string(index));
        return nullptr;
    }
    return &area.meanings[static_cast<std::size_t>(index)];
}

void RaiseUnknownKey(State& state, const Channel& channel, const char* flashKey) {
    RaiseChannel(state, channel, DORVEX_E_UNKNOWN_FLASHKEY, std::string("no meaning has the flash key ") + flashKey);
}

// The meaning of the area with the flash key; else the channel's error.
FlashMeaning* MeaningByKey(State& state, Channel& channel, FlashArea& area, const char* flashKey) {
    // A null key raises through RequireArgument. Otherwise the match is an exact string compare,
    // case included, unlike file names.
    if (!RequireArgument(state, flashKey, "flash key")) return nullptr;
    for (FlashMeaning& meaning : area.meanings) {
        if (meaning.flashKey == flashKey) return &meaning;
    }
    RaiseUnknownKey(state, channel, flashKey);
    return nullptr;
}

// The same file, read before the lock is taken; its fault text when it cannot be read.
std::string LoadCff(const char* file, std::optional<CffDescription>& loaded) {
    // A null file leaves loaded empty and gives no fault; DMFlashAddCFFs rejects it later through
    // RequireArgument.
    if (!file) return {};
    try {
        DescriptionFile content = ReadDescription(file);
        // A file that reads but holds no flash-ware section counts as a description fault too.
        if (!content.cff) throw DescriptionError("flash-ware file '" + std::string(file) + "': it describes no flash-ware");
        loaded = std::move(content.cff);
    } catch (const DescriptionError& e) {
        // Only DescriptionError turns into a fault text; any other exception leaves the function.
        return e.what();
    }
    return {};
}

// A running coding keeps the channel's files and flash mode as they are.
bool RequireNoCoding(State& state, const Channel& channel) {
    // DMFlashAddCFFs, DMFlashRemoveCFFs, DMFlashInit, DMFlashExit, DMFlashSetMeaningByFlashKey and
    // DMFlashDoCoding all check this first.
    if (!channel.flashing.coding) return true;
    RaiseGlobal(state, DORVEX_E_SEQUENCE, "the flash coding of the channel is running");
    return false;
}

struct CodingPlan {
    // Copied out of the channel under the lock, so the coding loop can run without it.
    std::uint32_t durationMs = 0;
    std::optional<FlashFailure> failure;
};

// One step of the coding: the progress reached, or the coding ends (false) because the
// channel went away or the file's failure is reached.
bool CodingStep(DorvexHandle channel, float progress, const CodingPlan& plan) {
    return WithState([&](State& state) {
        Channel* c = RequireChannel(state, channel);
        if (!c) return false;
        // Compared with the progress each step reaches. With 100 steps and a failure at 40 percent
        // the coding stops on step 40 with progress 40 and the failure's number and text raised
        // globally. A failure at 0 percent stops on the first step.
        if (plan.failure && progress >= static_cast<float>(plan.failure->percent)) {
            c->flashing.progress = static_cast<float>(plan.failure->percent);
            // Clearing coding lets RequireNoCoding pass again, so files, keys and flash mode can
            // change after a failed coding.
            c->flashing.coding = false;
            RaiseGlobal(state, plan.failure->number, plan.failure->text);
            return false;
        }
        c->flashing.progress = progress;
        return true;
    });
}

// The coding has ended well: the ECU keeps the flash key of every area it wrote.
int16_t FinishCoding(DorvexHandle channel) {
    return WithState([&](State& state) -> int16_t {
        Channel* c = RequireChannel(state, channel);
        if (!c) return 0;
        // Coding is cleared before the keys are recorded, inside the same lock, so no caller sees
        // the coding ended without the flashed keys.
        c->flashing.coding = false;
        EcuState& ecu = EcuStateOf(state, *c);
        // Each area whose meaning has a chosen key records that key. If chosen keys match two
        // meanings of one area, the later meaning in the area wins.
        for (const FlashAreaEntry& entry : c->flashing.areas) {
            for (const FlashMeaning& meaning : entry.area.meanings) {
                const auto& keys = c->flashing.selectedKeys;
                if (std::find(keys.begin(), keys.end(), meaning.flashKey) != keys.end()) {
                    ecu.kept.flashed[entry.area.name] = meaning.flashKey;
                }
            }
        }
        KeepEcuState(state, *c);
        return 1;
    });
}

}  // namespace

extern "C" {

// The int32_t argument is not used.
int16_t DMFlashAddCFFs(DorvexHandle channel, const char* file, int32_t, DorvexErrorHandle* errorHandle) {
    std::optional<CffDescription> loaded;
    // The file is parsed before OnState, outside the lock. Its fault is only reported after the
    // duplicate check, so a file added already raises DORVEX_E_FILE_LOADED even if it would not
    // read now.
    const std::string fault = LoadCff(file, loaded);
    return OnState<int16_t>("DMFlashAddCFFs", Args()("channel", channel)("file", file),
                            {.channel = channel, .errorHandle = errorHandle}, [&](State& state) -> int16_t {
        Channel* c = RequireChannel(state, channel);
        if (!c || !RequireArgument(state, file, "file") || !RequireNoCoding(state, *c)) return 0;
        for (const CffDescription& added : c->flashing.files) {
            if (SameFile(added.file, file)) {
                RaiseGlobal(state, DORVEX_E_FILE_LOADED, std::string("the flash-ware file '") + file + "' is added already");
                return 0;
            }
        }
        if (!fault.empty()) {
            RaiseGlobal(state, DORVEX_E_DESCRIPTION, fault);
            return 0;
        }
        // loaded holds a value here, because file is non-null and no fault came back.
        c->flashing.files.push_back(std::move(*loaded));
        return 1;
    });
}

int16_t DMFlashRemoveCFFs(DorvexHandle channel, const char* file, int32_t, DorvexErrorHandle* errorHandle) {
    return OnState<int16_t>("DMFlashRemoveCFFs", Args()("channel", channel)("file", file),
                            {.channel = channel, .errorHandle = errorHandle}, [&](State& state) -> int16_t {
        Channel* c = RequireChannel(state, channel);
        if (!c || !RequireArgument(state, file, "file") || !RequireNoCoding(state, *c)) return 0;
        auto& files = c->flashing.files;
        // Found by the same NameKey comparison as in DMFlashAddCFFs, so any spelling with the same
        // key removes it.
        auto it = std::find_if(files.begin(), files.end(), [&](const CffDescription& added) { return SameFile(added.file, file); });
        if (it == files.end()) {
            RaiseGlobal(state, DORVEX_E_UNKNOWN_FILE, std::string("the flash-ware file '") + file + "' is not added");
            return 0;
        }
        files.erase(it);
        return 1;
    });
}

int16_t DMFlashInit(DorvexHandle channel) {
    return OnChannel<int16_t>("DMFlashInit", Args()("channel", channel), channel, [](State& state, Channel& c) -> int16_t {
        // Needs an initialised channel with no coding running, and at least one added file.
        if (!RequireInitialised(state, c) || !RequireNoCoding(state, c)) return 0;
        if (c.flashing.files.empty()) {
            RaiseChannel(state, c, DORVEX_E_NO_FLASHWARE, "no flash-ware file is added to the channel");
            return 0;
        }
        Flashing& flashing = c.flashing;
        flashing.active = true;
        // Entering flash mode again rebuilds everything from the added files. Earlier area
        // handles, chosen keys, duration, failure and progress are dropped.
        flashing.areas.clear();
        flashing.durationMs = 0;
        flashing.failure.reset();
        flashing.selectedKeys.clear();
        flashing.progress = 0;
        for (const CffDescription& file : flashing.files) {
            // Areas of all files are listed in file order, and each gets a new handle from the
            // state.
            for (const FlashArea& area : file.areas) flashing.areas.push_back({state.NewHandle(), area});
            // Durations add up: files of 3000 ms and 2000 ms give a coding of 5000 ms.
            flashing.durationMs += file.durationMs;
            // The first file that has a failure decides it; the failures of later files are not
            // used.
            if (!flashing.failure) flashing.failure = file.failure;
        }
        return 1;
    });
}

int16_t DMFlashExit(DorvexHandle channel) {
    return InFlashMode<int16_t>("DMFlashExit", Args()("channel", channel), channel, [](State& state, Channel& c) -> int16_t {
        if (!RequireNoCoding(state, c)) return 0;
        // The added files stay, so DMFlashInit can enter flash mode again; the progress is also
        // left as it was.
        c.flashing.active = false;
        c.flashing.areas.clear();
        c.flashing.selectedKeys.clear();
        return 1;
    });
}

int32_t DMFlashGetNumberOfAreas(DorvexHandle channel) {
    return InFlashMode<int32_t>("DMFlashGetNumberOfAreas", Args()("channel", channel), channel,
                                [](State&, Channel& c) { return static_cast<int32_t>(c.flashing.areas.size()); });
}

const char* DMFlashGetAreaName(DorvexHandle channel, int32_t area) {
    return InFlashMode<const char*>("DMFlashGetAreaName", Args()("channel", channel)("area", area), channel,
                                    [&](State& state, Channel& c) -> const char* {
        FlashArea* found = AreaByIndex(state, c, area);
        return found ? state.texts.Keep(found->name) : nullptr;
    });
}

DorvexHandle DMFlashGetAreaHandleByIndex(DorvexHandle channel, int32_t area) {
    return InFlashMode<DorvexHandle>("DMFlashGetAreaHandleByIndex", Args()("channel", channel)("area", area), channel,
                                     [&](State& state, Channel& c) -> DorvexHandle {
        // AreaByIndex only checks the index and raises. The handle is then read from the same
        // entry it checked.
        return AreaByIndex(state, c, area) ? c.flashing.areas[static_cast<std::size_t>(area)].handle : 0;
    });
}

int32_t DMFlashAreaNumberOfMeanings(DorvexHandle channel, DorvexHandle area) {
    return InFlashMode<int32_t>("DMFlashAreaNumberOfMeanings", Args()("channel", channel)("area", area), channel,
                                [&](State& state, Channel& c) -> int32_t {
        FlashArea* found = AreaByHandle(state, c, area);
        return found ? static_cast<int32_t>(found->meanings.size()) : 0;
    });
}

const char* DMFlashAreaGetMeaning(DorvexHandle channel, DorvexHandle area, int32_t meaning) {
    return InFlashMode<const char*>("DMFlashAreaGetMeaning", Args()("channel", channel)("area", area)("meaning", meaning),
                                    channel, [&](State& state, Channel& c) -> const char* {
        FlashArea* found = AreaByHandle(state, c, area);
        FlashMeaning* m = found ? MeaningByIndex(state, *found, meaning) : nullptr;
        return m ? state.texts.Keep(m->name) : nullptr;
    });
}

const char* DMFlashAreaMeaningGetFlashKeyByIndex(DorvexHandle channel, DorvexHandle area, int32_t meaning) {
    return InFlashMode<const char*>("DMFlashAreaMeaningGetFlashKeyByIndex",
                                    Args()("channel", channel)("area", area)("meaning", meaning), channel,
                                    [&](State& state, Channel& c) -> const char* {
        FlashArea* found = AreaByHandle(state, c, area);
        FlashMeaning* m = found ? MeaningByIndex(state, *found, meaning) : nullptr;
        return m ? state.texts.Keep(m->flashKey) : nullptr;
    });
}

int32_t DMFlashGetPriorityByFlashKey(DorvexHandle channel, const char* flashKey) {
    return InFlashMode<int32_t>("DMFlashGetPriorityByFlashKey", Args()("channel", channel)("flashKey", flashKey), channel,
                                [&](State& state, Channel& c) -> int32_t {
        // All areas are searched in order, and the first meaning holding the key gives its
        // priority.
        if (!RequireArgument(state, flashKey, "flash key")) return 0;
        for (const FlashAreaEntry& entry : c.flashing.areas) {
            for (const FlashMeaning& meaning : entry.area.meanings) {
                if (meaning.flashKey == flashKey) return meaning.priority;
            }
        }
        RaiseUnknownKey(state, c, flashKey);
        return 0;
    });
}

int32_t DMFlashAreaMeaningGetNumberOfSegments(DorvexHandle channel, DorvexHandle area, const char* flashKey) {
    return InFlashMode<int32_t>("DMFlashAreaMeaningGetNumberOfSegments",
                                Args()("channel", channel)("area", area)("flashKey", flashKey), channel,
                                [&](State& state, Channel& c) -> int32_t {
        FlashArea* found = AreaByHandle(state, c, area);
        FlashMeaning* m = found ? MeaningByKey(state, c, *found, flashKey) : nullptr;
        return m ? static_cast<int32_t>(m->segments.size()) : 0;
    });
}

int16_t DMFlashAreaMeaningGetSegmentInfo(DorvexHandle channel, DorvexHandle area, const char* flashKey, int32_t segment,
                                         uint32_t* start, uint32_t* length) {
    return InFlashMode<int16_t>("DMFlashAreaMeaningGetSegmentInfo",
                                Args()("channel", channel)("area", area)("flashKey", flashKey)("segment", segment),
                                channel, [&](State& state, Channel& c) -> int16_t {
        // The output pointers are checked before the area and key, so a null pointer raises even
        // when the area is unknown.
        if (!RequireArgument(state, start, "start") || !RequireArgument(state, length, "length")) return 0;
        FlashArea* found = AreaByHandle(state, c, area);
        FlashMeaning* m = found ? MeaningByKey(state, c, *found, flashKey) : nullptr;
        if (!m) return 0;
        // Segment indexes run from 0 to the count DMFlashAreaMeaningGetNumberOfSegments reports
        // for the key.
        if (segment < 0 || static_cast<std::size_t>(segment) >= m->segments.size()) {
            RaiseGlobal(state, DORVEX_E_INDEX, "the meaning " + m->name + " has no segment " + std::to_string(segment));
            return 0;
        }
        *start = m->segments[static_cast<std::size_t>(segment)].start;
        *length = m->segments[static_cast<std::size_t>(segment)].length;
        return 1;
    });
}

int16_t DMFlashSetMeaningByFlashKey(DorvexHandle channel, const char* flashKey) {
    return InFlashMode<int16_t>("DMFlashSetMeaningByFlashKey", Args()("channel", channel)("flashKey", flashKey), channel,
                                [&](State& state, Channel& c) -> int16_t {
        // Choosing keys is refused while coding runs, so the chosen set stays fixed for the whole
        // download.
        if (!RequireArgument(state, flashKey, "flash key") || !RequireNoCoding(state, c)) return 0;
        // A key counts as known if any meaning of any area holds it, whichever area that is.
        const bool known = std::any_of(c.flashing.areas.begin(), c.flashing.areas.end(), [&](const FlashAreaEntry& entry) {
            return std::any_of(entry.area.meanings.begin(), entry.area.meanings.end(),
                               [&](const FlashMeaning& meaning) { return meaning.flashKey == flashKey; });
        });
        if (!known) {
            RaiseUnknownKey(state, c, flashKey);
            return 0;
        }
        auto& keys = c.flashing.selectedKeys;
        // Choosing the same key twice keeps one entry.
        if (std::find(keys.begin(), keys.end(), flashKey) == keys.end()) keys.emplace_back(flashKey);
        return 1;
    });
}

// The download runs in steps of at most one percent, each a wait on the platform clock;
// between the steps the lock is free, so the progress can be read and other calls run.
int16_t DMFlashDoCoding(DorvexHandle channel) {
    // Calls Call and WithState directly rather than OnChannel: the lock is taken only around the
    // checks, each step and the finish.
    Call call("DMFlashDoCoding", Args()("channel", channel), {.channel = channel});
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    const std::optional<CodingPlan> plan = WithState([&](State& state) -> std::optional<CodingPlan> {
        Channel* c = RequireChannel(state, channel);
        if (!c) return std::nullopt;
        if (!c->flashing.active) {
            RaiseChannel(state, *c, DORVEX_E_NOT_FLASHING, "the channel is not in flash mode");
            return std::nullopt;
        }
        if (!RequireNoCoding(state, *c)) return std::nullopt;
        if (c->flashing.selectedKeys.empty()) {
            RaiseChannel(state, *c, DORVEX_E_NO_MEANING, "no meaning is chosen to be flashed");
            return std::nullopt;
        }
        if (!RequireAnswering(state, *c)) return std::nullopt;
        // Setting coding under the lock blocks, through RequireNoCoding, every change to files,
        // flash mode and chosen keys until the coding ends.
        c->flashing.coding = true;
        c->flashing.progress = 0;
        return CodingPlan{c->flashing.durationMs, c->flashing.failure};
    });
    if (!plan) return call.Finish<int16_t>(0);

    // One step per millisecond, at most 100 steps. A duration of 0 still makes one step, so the
    // progress reaches 100.
    const std::uint32_t steps = std::clamp<std::uint32_t>(plan->durationMs, 1, 100);
    for (std::uint32_t step = 1; step <= steps; ++step) {
        // Each wait is the difference of two rounded-down shares, so the waits add up to exactly
        // durationMs. For 250 ms in 100 steps they go 2, 3, 2, 3 and so on.
        win32::SleepWhole(plan->durationMs * step / steps - plan->durationMs * (step - 1) / steps);
        // Progress after a step is 100 times step over steps. False means the channel is gone or
        // the failure was reached, and the call returns 0 without finishing.
        if (!CodingStep(channel, 100.0F * static_cast<float>(step) / static_cast<float>(steps), *plan)) {
            return call.Finish<int16_t>(0);
        }
    }
    // FinishCoding takes the lock again and gives 0 if the channel went away after the last step.
    return call.Finish<int16_t>(FinishCoding(channel));
}

float DMFlashGetDownloadProgress(DorvexHandle channel, DorvexErrorHandle* errorHandle) {
    // The coding loop frees the lock between steps, so this can be called while a coding runs. A
    // channel that is gone gives 0.
    return OnState<float>("DMFlashGetDownloadProgress", Args()("channel", channel),
                          {.channel = channel, .errorHandle = errorHandle}, [&](State& state) -> float {
        Channel* c = RequireChannel(state, channel);
        return c ? c->flashing.progress : 0.0F;
    });
}

}  // extern "C"
