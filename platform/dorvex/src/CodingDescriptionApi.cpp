// The coding descriptions of an ECU: its domains (varcode handles) with their write
// services, their fragments and the fragments' preparations with their choice items.
#include <algorithm>

#include "Api.h"
#include "CodingModel.h"
#include "dorvex/Description.h"

using namespace dorvex;

namespace {

using Kind = CodingHandle::Kind;

// A call on a coding-description handle of one of the kinds.
template <class T, class Work>
T OnCodingHandle(const char* function, std::string arguments, DorvexHandle handle, std::initializer_list<Kind> kinds,
                 Work work, DorvexErrorHandle* errorHandle = nullptr) {
    // errorHandle, which is null when the caller gives none, is passed to OnState. A failing call
    // returns T{}, meaning 0 for numbers and handles and nullptr for texts.
    return OnState<T>(function, std::move(arguments), {.errorHandle = errorHandle}, [&](State& state) -> T {
        Session* session = RequireSession(state);
        if (!session) return T{};
        auto it = session->codingHandles.find(handle);
        // A handle passes only if it is known, its ECU key is still an ECU of the session, and its
        // kind is one of kinds. This also keeps CodingOf, which looks the ECU up with at(), from
        // meeting a removed ECU.
        if (it == session->codingHandles.end() || !session->ecus.count(it->second.ecuKey) ||
            std::find(kinds.begin(), kinds.end(), it->second.kind) == kinds.end()) {
            RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no coding description " + std::to_string(handle));
            return T{};
        }
        // h refers to the entry in session.codingHandles, so work must not use it after erasing
        // that entry.
        return work(state, *session, it->second);
    });
}

// A call on a fragment or its preparation: work gets the fragment's description.
template <class T, class Work>
T OnCodingFragment(const char* function, std::string arguments, DorvexHandle handle, Kind kind, Work work) {
    return OnCodingHandle<T>(function, std::move(arguments), handle, {kind},
                             [&](State& state, Session& session, const CodingHandle& h) -> T {
                                 // h.fragment indexes all of the ECU's fragments, not a domain's.
                                 // Only fragment and preparation handles carry a meaningful
                                 // fragment; domain handles hold 0.
                                 return work(state, session, h, CodingOf(session, h.ecuKey).fragments[h.fragment]);
                             });
}

// The fragments of a domain in the description's order, as indices into the ECU's fragments.
std::vector<std::size_t> FragmentsOfDomain(const CodingDescription& coding, std::size_t domain) {
    // For example, fragments of domains [0, 1, 0] give {0, 2} for domain 0. A fragment's position
    // in this list is the index that DIOpenVarCodeFrag accepts.
    std::vector<std::size_t> fragments;
    for (std::size_t i = 0; i < coding.fragments.size(); ++i) {
        if (coding.fragments[i].domain == domain) fragments.push_back(i);
    }
    return fragments;
}

// Stores the handle under a fresh id from state; that id is what the caller sees.
DorvexHandle NewCodingHandle(State& state, Session& session, CodingHandle handle) {
    const DorvexHandle id = state.NewHandle();
    session.codingHandles[id] = std::move(handle);
    return id;
}

// The kind must match, so a handle given to the wrong close function raises the invalid-handle
// error and stays open. Returns 1 when closed, 0 otherwise. Closing a handle leaves the handles
// made from it open, since each holds its own copy of ECU key, domain and fragment.
int16_t CloseCodingHandle(const char* function, DorvexHandle handle, Kind kind) {
    return OnCodingHandle<int16_t>(function, Args()("handle", handle), handle, {kind},
                                   [&](State&, Session& session, const CodingHandle&) -> int16_t {
                                       session.codingHandles.erase(handle);
                                       return 1;
                                   });
}

// Checking in int64 catches both negative and too-large indexes from callers' int32 or uint16
// values. The index error is raised and nullptr returned.
const FragmentChoice* RequireChoice(State& state, const CodingFragmentDescription& f, std::int64_t index) {
    if (index >= 0 && static_cast<std::size_t>(index) < f.choices.size()) return &f.choices[static_cast<std::size_t>(index)];
    RaiseGlobal(state, DORVEX_E_INDEX, "no choice " + std::to_string(index) + " of fragment " + f.name);
    return nullptr;
}

}  // namespace

extern "C" {

// Domain names are unique per ECU, as the reader enforces, so at most one domain matches exactly.
// The handle records the ECU key and the domain's index.
DorvexHandle DIGetVarCodeHandle(DorvexHandle ecu, const char* domain, DorvexErrorHandle* errorHandle) {
    return OnState<DorvexHandle>(
        "DIGetVarCodeHandle", Args()("ecu", ecu)("domain", domain), {.errorHandle = errorHandle}, [&](State& state) -> DorvexHandle {
            // Returns 0 when domain is missing or ecu is refused; the Require functions do the
            // reporting.
            if (!RequireArgument(state, domain, "domain") || !RequireEcu(state, ecu)) return 0;
            Session& session = *state.session;
            const std::string& key = session.ecuHandles.at(ecu);
            const CodingDescription& coding = CodingOf(session, key);
            for (std::size_t i = 0; i < coding.domains.size(); ++i) {
                if (coding.domains[i].name == domain) return NewCodingHandle(state, session, {Kind::Domain, key, i, 0});
            }
            // An ECU with no domain of that name gets the variant-coding error and 0.
            RaiseGlobal(state, DORVEX_E_VARCODING, "the ECU has no coding domain " + std::string(domain));
            return 0;
        });
}

int32_t DIGetNumberOfVarCodeFrags(DorvexHandle varcode) {
    return OnCodingHandle<int32_t>("DIGetNumberOfVarCodeFrags", Args()("varcode", varcode), varcode, {Kind::Domain},
                                   [](State&, Session& session, const CodingHandle& h) {
                                       // Counts by a fresh scan each call, so it always agrees
                                       // with the indexes DIOpenVarCodeFrag accepts.
                                       return static_cast<int32_t>(FragmentsOfDomain(CodingOf(session, h.ecuKey), h.domain).size());
                                   });
}

int16_t DIFreeVarCodeHandle(DorvexHandle varcode) { return CloseCodingHandle("DIFreeVarCodeHandle", varcode, Kind::Domain); }

const char* DIGetVarCodeWriteServiceName(DorvexHandle varcode) {
    return OnCodingHandle<const char*>("DIGetVarCodeWriteServiceName", Args()("varcode", varcode), varcode, {Kind::Domain},
                                       [](State& state, Session& session, const CodingHandle& h) {
                                           // The pointer handed out comes from state.texts.Keep,
                                           // not from the description's own string.
                                           return state.texts.Keep(CodingOf(session, h.ecuKey).domains[h.domain].writeService);
                                       });
}

DorvexHandle DIOpenVarCodeFrag(DorvexHandle varcode, int32_t index, DorvexErrorHandle* errorHandle) {
    return OnCodingHandle<DorvexHandle>(
        "DIOpenVarCodeFrag", Args()("varcode", varcode)("index", index), varcode, {Kind::Domain},
        [&](State& state, Session& session, const CodingHandle& h) -> DorvexHandle {
            // index is a position within the domain. For example, if the domain holds ECU
            // fragments {0, 2}, index 1 opens ECU fragment 2.
            const std::vector<std::size_t> fragments = FragmentsOfDomain(CodingOf(session, h.ecuKey), h.domain);
            // The cast is reached only for index >= 0, so the unsigned comparison is exact.
            if (index < 0 || static_cast<std::size_t>(index) >= fragments.size()) {
                RaiseGlobal(state, DORVEX_E_INDEX, "no fragment " + std::to_string(index) + " in the domain");
                return 0;
            }
            return NewCodingHandle(state, session, {Kind::Fragment, h.ecuKey, h.domain, fragments[static_cast<std::size_t>(index)]});
        },
        errorHandle);
}

int16_t DICloseVarCodeFrag(DorvexHandle fragment) { return CloseCodingHandle("DICloseVarCodeFrag", fragment, Kind::Fragment); }

// The second parameter is ignored.
const char* DIGetVarCodeFragName(DorvexHandle fragment, const void*) {
    return OnCodingFragment<const char*>("DIGetVarCodeFragName", Args()("fragment", fragment), fragment, Kind::Fragment,
                                         [](State& state, Session&, const CodingHandle&, const CodingFragmentDescription& f) {
                                             return state.texts.Keep(f.name);
                                         });
}

const char* DIGetVarCodeFragQualifier(DorvexHandle fragment) {
    return OnCodingFragment<const char*>("DIGetVarCodeFragQualifier", Args()("fragment", fragment), fragment, Kind::Fragment,
                                         [](State& state, Session&, const CodingHandle&, const CodingFragmentDescription& f) {
                                             return state.texts.Keep(f.qualifier);
                                         });
}

// ecu is only recorded in the call's arguments; the fragment handle decides the ECU.
DorvexHandle DIGetVCFPreparation(DorvexHandle ecu, DorvexHandle fragment, DorvexErrorHandle* errorHandle) {
    return OnCodingHandle<DorvexHandle>("DIGetVCFPreparation", Args()("ecu", ecu)("fragment", fragment), fragment,
                                        {Kind::Fragment}, [&](State& state, Session& session, const CodingHandle& h) {
                                            // The preparation copies the fragment handle's ECU,
                                            // domain and fragment under a new id. Each call makes
                                            // another handle, and each must be closed on its own.
                                            CodingHandle preparation = h;
                                            preparation.kind = Kind::Preparation;
                                            return NewCodingHandle(state, session, preparation);
                                        },
                                        errorHandle);
}

int32_t DIGetPreparationType(DorvexHandle preparation) {
    return OnCodingFragment<int32_t>("DIGetPreparationType", Args()("preparation", preparation), preparation, Kind::Preparation,
                                     [](State&, Session&, const CodingHandle&, const CodingFragmentDescription& f) {
                                         // Reports the fragment type as the number TypeCode gives
                                         // for it.
                                         return TypeCode(f.type);
                                     });
}

int16_t DIDiagServiceClosePreparation(DorvexHandle preparation) {
    return CloseCodingHandle("DIDiagServiceClosePreparation", preparation, Kind::Preparation);
}

int16_t DIVCFPreparationNumberOfChoiceItems(DorvexHandle preparation) {
    return OnCodingFragment<int16_t>("DIVCFPreparationNumberOfChoiceItems", Args()("preparation", preparation), preparation,
                                     Kind::Preparation,
                                     [](State&, Session&, const CodingHandle&, const CodingFragmentDescription& f) {
                                         // The number of choices, cast to int16; a fragment that
                                         // is not a choice has none, because the reader rejects
                                         // choices there.
                                         return static_cast<int16_t>(f.choices.size());
                                     });
}

// ecu is only recorded. Returns the choice's name, or nullptr with an index error.
const char* DIVCFPreparationGetItemByIndex(DorvexHandle ecu, DorvexHandle preparation, int32_t index) {
    return OnCodingFragment<const char*>(
        "DIVCFPreparationGetItemByIndex", Args()("ecu", ecu)("preparation", preparation)("index", index), preparation,
        Kind::Preparation, [&](State& state, Session&, const CodingHandle&, const CodingFragmentDescription& f) -> const char* {
            const FragmentChoice* choice = RequireChoice(state, f, index);
            return choice ? state.texts.Keep(choice->name) : nullptr;
        });
}

// index is unsigned here, so only too-large values fail. Returns 1 on success and 0 when value is
// null or the index is out of range; the outputs are then left untouched.
int16_t DIPreparationGetEnumerationEntry(DorvexHandle ecu, DorvexHandle preparation, uint16_t index, int32_t* value,
                                         const char** name, const char** description) {
    return OnCodingFragment<int16_t>(
        "DIPreparationGetEnumerationEntry", Args()("ecu", ecu)("preparation", preparation)("index", index), preparation,
        Kind::Preparation, [&](State& state, Session&, const CodingHandle&, const CodingFragmentDescription& f) -> int16_t {
            // value is required, while name and description are each filled only when given.
            if (!RequireArgument(state, value, "value")) return 0;
            const FragmentChoice* choice = RequireChoice(state, f, index);
            if (!choice) return 0;
            *value = static_cast<int32_t>(choice->value);
            if (name) *name = state.texts.Keep(choice->name);
            // Choices have no description of their own, so an empty text is handed out.
            if (description) *description = state.texts.Keep("");
            return 1;
        });
}

}  // extern "C"
