// Loading and removing ECU description (CBF) and coding (CCF) files while the
// runtime runs, their lists, and the information texts of an opened coding file.
#include <algorithm>
#include <optional>

#include "Ansi.h"
#include "Api.h"
#include "DescriptionReader.h"
#include "RuntimeSetup.h"
#include "dorvex/Description.h"

using namespace dorvex;

namespace {

// File names are matched without regard to case.
bool SamePath(const std::string& a, const std::string& b) { return NameKey(a) == NameKey(b); }

// Reads a description file before the lock is taken; what lacks must be named in the
// file's fault text, which is given back (empty when the file was read).
std::string Load(const char* file, std::optional<DescriptionFile>& loaded, bool ecu) {
    // A null name leaves loaded empty and gives no fault text; the caller's RequireArgument
    // reports the missing argument once inside OnSession.
    if (!file) return {};
    // Only DescriptionError becomes the fault text; any other exception from reading leaves this
    // function.
    try {
        loaded = ReadDescription(file);
        // The file is read whole first, so a readable file that lacks the wanted section fails
        // with its own text, e.g. a coding-only file given to DIAddCBF_Files.
        if (ecu && !loaded->ecu) throw DescriptionError("description file '" + std::string(file) + "': it describes no ECU");
        if (!ecu && !loaded->ccf) throw DescriptionError("description file '" + std::string(file) + "': it describes no coding");
    } catch (const DescriptionError& e) {
        return e.what();
    }
    return {};
}

// Shared frame of every entry point here: OnState runs the work with the given error handle, and
// when RequireSession gives no session the work is skipped and T's default is returned, that is 0
// or a null pointer.
template <class T, class Work>
T OnSession(const char* function, std::string arguments, DorvexErrorHandle* errorHandle, Work work) {
    return OnState<T>(function, std::move(arguments), {.errorHandle = errorHandle}, [&](State& state) -> T {
        Session* session = RequireSession(state);
        return session ? work(state, *session) : T{};
    });
}

const char* PathByIndex(State& state, const std::vector<std::string>& paths, int32_t index) {
    // Negative and too large indexes both raise DORVEX_E_INDEX with the caller's number in the
    // text.
    if (index < 0 || static_cast<std::size_t>(index) >= paths.size()) {
        RaiseGlobal(state, DORVEX_E_INDEX, "no loaded file " + std::to_string(index));
        return nullptr;
    }
    // The text is handed to state.texts rather than pointed into paths, since for coding files
    // paths is a temporary built by CcfPaths that ends with the call.
    return state.texts.Keep(paths[static_cast<std::size_t>(index)]);
}

// Coding files are kept as whole descriptions, so their paths are gathered here in load order to
// share the lookups by index and by name with the ECU files.
std::vector<std::string> CcfPaths(const Session& session) {
    std::vector<std::string> paths;
    for (const CcfDescription& ccf : session.ccfFiles) paths.push_back(ccf.file);
    return paths;
}

// A file is loaded once; adding it again (in any case of its name) is no error and
// loads nothing.
bool IsLoaded(const std::vector<std::string>& paths, const char* file) {
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) { return SamePath(path, file); });
}

void RemoveEcu(Session& session, const std::string& key) {
    // Each resource listed for the ECU is dropped from the session's table before the list itself
    // is erased.
    for (DorvexHandle resource : session.resourcesOfEcu[key]) session.resources.erase(resource);
    session.resourcesOfEcu.erase(key);
    // The handle is read from the ECU entry before that entry is erased.
    session.ecuHandles.erase(session.ecus.at(key).handle);
    session.ecus.erase(key);
}

const char* CcfText(const char* function, DorvexHandle ccf, std::string CcfDescription::*field) {
    // The member pointer picks one text of the opened copy, so every getter below shares this
    // lookup; no error handle is passed, and an unknown handle gives a null pointer.
    return OnSession<const char*>(function, Args()("ccf", ccf), nullptr, [&](State& state, Session& session) -> const char* {
        auto it = session.openCcfs.find(ccf);
        if (it == session.openCcfs.end()) {
            RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no opened coding file " + std::to_string(ccf));
            return nullptr;
        }
        return state.texts.Keep(it->second.*field);
    });
}

}  // namespace

extern "C" {

// The unnamed int32_t argument is not read, here and in the other add and remove calls.
int16_t DIAddCBF_Files(const char* file, int32_t, DorvexErrorHandle* errorHandle) {
    // Load runs before OnSession, and its fault text is only reported after the argument and
    // duplicate checks inside.
    std::optional<DescriptionFile> loaded;
    const std::string failure = Load(file, loaded, true);
    return OnSession<int16_t>("DIAddCBF_Files", Args()("file", file), errorHandle, [&](State& state, Session& session) -> int16_t {
        if (!RequireArgument(state, file, "file")) return 0;
        // The duplicate test comes before the fault text, so adding an already loaded file again
        // returns 1 even when reading it this time failed.
        if (IsLoaded(session.cbfFiles, file)) return 1;
        if (!failure.empty()) {
            RaiseGlobal(state, DORVEX_E_DESCRIPTION, failure);
            return 0;
        }
        // When AddEcu refuses, nothing of the file's kept state or description is applied.
        if (!AddEcu(state, session, *loaded->ecu)) return 0;
        AdoptEcuState(state, *loaded->ecu, loaded->keptState);
        // The order is: the ECU is added, then its kept state is adopted, then the file's
        // description is applied with runtime origin.
        ApplyDescription(state, *loaded, FaultOrigin::Runtime);
        return 1;
    });
}

int16_t DIRemoveCBF_Files(const char* file, int32_t, DorvexErrorHandle* errorHandle) {
    return OnSession<int16_t>("DIRemoveCBF_Files", Args()("file", file), errorHandle, [&](State& state, Session& session) -> int16_t {
        if (!RequireArgument(state, file, "file")) return 0;
        // The ECU is found by the description file it came from, compared without case.
        const auto ecu = std::find_if(session.ecus.begin(), session.ecus.end(),
                                      [&](const auto& entry) { return SamePath(entry.second.description.file, file); });
        if (ecu == session.ecus.end()) {
            RaiseGlobal(state, DORVEX_E_UNKNOWN_FILE, "the ECU description file '" + std::string(file) + "' is not loaded");
            return 0;
        }
        // An ECU that a channel still uses cannot be removed; without communication state no
        // channel is checked.
        if (state.communication) {
            for (const auto& [handle, channel] : state.communication->channels) {
                if (channel.ecuKey == ecu->first) {
                    RaiseGlobal(state, DORVEX_E_RESOURCE_BUSY,
                                "the ECU " + ecu->second.description.name + " is in use by channel " + std::to_string(handle));
                    return 0;
                }
            }
        }
        // Every matching path is removed from the list before the ECU and its resources go.
        std::erase_if(session.cbfFiles, [&](const std::string& path) { return SamePath(path, file); });
        RemoveEcu(session, ecu->first);
        return 1;
    });
}

int32_t DIGetNumberOfCBF_Files(void) {
    return OnSession<int32_t>("DIGetNumberOfCBF_Files", Args(), nullptr,
                              [](State&, Session& session) { return static_cast<int32_t>(session.cbfFiles.size()); });
}

const char* DIGetNameAndPathOfCBF_FileByIndex(int32_t index) {
    return OnSession<const char*>("DIGetNameAndPathOfCBF_FileByIndex", Args()("index", index), nullptr,
                                  [&](State& state, Session& session) { return PathByIndex(state, session.cbfFiles, index); });
}

int16_t VCAddCCF_Files(const char* file, int32_t, DorvexErrorHandle* errorHandle) {
    std::optional<DescriptionFile> loaded;
    const std::string failure = Load(file, loaded, false);
    return OnSession<int16_t>("VCAddCCF_Files", Args()("file", file), errorHandle, [&](State& state, Session& session) -> int16_t {
        if (!RequireArgument(state, file, "file")) return 0;
        if (IsLoaded(CcfPaths(session), file)) return 1;
        if (!failure.empty()) {
            RaiseGlobal(state, DORVEX_E_DESCRIPTION, failure);
            return 0;
        }
        // The coding description is copied into the list; unlike DIAddCBF_Files no ECU is added
        // and nothing here can refuse it.
        session.ccfFiles.push_back(*loaded->ccf);
        ApplyDescription(state, *loaded, FaultOrigin::Runtime);
        return 1;
    });
}

int16_t VCRemoveCCF_Files(const char* file, int32_t, DorvexErrorHandle* errorHandle) {
    return OnSession<int16_t>("VCRemoveCCF_Files", Args()("file", file), errorHandle, [&](State& state, Session& session) -> int16_t {
        if (!RequireArgument(state, file, "file")) return 0;
        // erase_if gives the count of removed entries, so zero means no file of that name was
        // loaded; opened copies in openCcfs are left as they are.
        if (std::erase_if(session.ccfFiles, [&](const CcfDescription& ccf) { return SamePath(ccf.file, file); }) == 0) {
            RaiseGlobal(state, DORVEX_E_UNKNOWN_FILE, "the coding file '" + std::string(file) + "' is not loaded");
            return 0;
        }
        return 1;
    });
}

int32_t DIGetNumberOfCCF_Files(void) {
    return OnSession<int32_t>("DIGetNumberOfCCF_Files", Args(), nullptr,
                              [](State&, Session& session) { return static_cast<int32_t>(session.ccfFiles.size()); });
}

const char* DIGetNameAndPathOfCCF_FileByIndex(int32_t index) {
    return OnSession<const char*>("DIGetNameAndPathOfCCF_FileByIndex", Args()("index", index), nullptr,
                                  [&](State& state, Session& session) { return PathByIndex(state, CcfPaths(session), index); });
}

// An opened coding file keeps its information also when the file is removed meanwhile.
DorvexHandle DIOpenCCF(int32_t index, DorvexErrorHandle* errorHandle) {
    return OnSession<DorvexHandle>("DIOpenCCF", Args()("index", index), errorHandle, [&](State& state, Session& session) -> DorvexHandle {
        // The index counts the loaded coding files in load order, as
        // DIGetNameAndPathOfCCF_FileByIndex does.
        if (index < 0 || static_cast<std::size_t>(index) >= session.ccfFiles.size()) {
            RaiseGlobal(state, DORVEX_E_INDEX, "no loaded coding file " + std::to_string(index));
            return 0;
        }
        const DorvexHandle handle = state.NewHandle();
        // Each call makes a fresh handle, so opening the same index twice gives two handles, each
        // closed on its own.
        session.openCcfs[handle] = session.ccfFiles[static_cast<std::size_t>(index)];
        return handle;
    });
}

int16_t DICloseCCF(DorvexHandle ccf) {
    return OnSession<int16_t>("DICloseCCF", Args()("ccf", ccf), nullptr, [&](State& state, Session& session) -> int16_t {
        // erase gives 0 for an unknown or already closed handle, which is raised as invalid.
        if (session.openCcfs.erase(ccf) == 0) {
            RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no opened coding file " + std::to_string(ccf));
            return 0;
        }
        return 1;
    });
}

// The unnamed second argument is not read, as also in DIGetCCFDescription.
const char* DIGetCCFName(DorvexHandle ccf, int32_t) { return CcfText("DIGetCCFName", ccf, &CcfDescription::name); }

const char* DIGetCCFTrafoArguments(DorvexHandle ccf) {
    return CcfText("DIGetCCFTrafoArguments", ccf, &CcfDescription::trafoArguments);
}

const char* DIGetCCFDescription(DorvexHandle ccf, int32_t) {
    return CcfText("DIGetCCFDescription", ccf, &CcfDescription::description);
}

const char* DIGetCCFVarCodeAuthor(DorvexHandle ccf) { return CcfText("DIGetCCFVarCodeAuthor", ccf, &CcfDescription::author); }

const char* DIGetCCFVarCodeDate(DorvexHandle ccf) { return CcfText("DIGetCCFVarCodeDate", ccf, &CcfDescription::date); }

const char* DIGetCCFVarCodeVersion(DorvexHandle ccf) {
    return CcfText("DIGetCCFVarCodeVersion", ccf, &CcfDescription::varcodeVersion);
}

const char* DIGetCCFTrafoVersionString(DorvexHandle ccf) {
    return CcfText("DIGetCCFTrafoVersionString", ccf, &CcfDescription::trafoVersion);
}

const char* DIGetCCFVersionString(DorvexHandle ccf) { return CcfText("DIGetCCFVersionString", ccf, &CcfDescription::version); }

}  // extern "C"
