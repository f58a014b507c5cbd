// Variant coding on an open channel: the coding of the channel's ECU, changed by
// default strings, meanings and fragment values, and written to the ECU domain by domain
// through each domain's write service, so that the ECU's own rules decide.
#include <algorithm>

#include "Api.h"
#include "CodingModel.h"
#include "dorvex/Varcoding.h"

using namespace dorvex;

namespace {

// Finds a varcoding only while both communication and session exist and its ECU is still in the
// session. Otherwise it raises in the global store, because there is no varcoding whose store
// could take the error.
Varcoding* RequireVarcoding(State& state, DorvexHandle varcoding) {
    if (state.communication && state.session) {
        auto it = state.communication->varcodings.find(varcoding);
        if (it != state.communication->varcodings.end() && state.session->ecus.count(it->second.ecuKey)) {
            return &it->second;
        }
    }
    RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no varcoding " + std::to_string(varcoding));
    return nullptr;
}

// Errors about a varcoding go to its own store, created in VCInit, and not to the channel's store.
void RaiseVarcoding(State& state, const Varcoding& vc, std::uint16_t number, std::string text) {
    RaiseIn(state, vc.errors, number, std::move(text));
}

// A call on a varcoding: its faults land in the varcoding's store.
template <class T, class Work>
T OnVarcoding(const char* function, std::string arguments, DorvexHandle varcoding, Work work) {
    // A call that fails the lookup returns T{}: 0, or a null pointer for text results.
    return OnState<T>(function, std::move(arguments), {.varcoding = varcoding}, [&](State& state) -> T {
        Varcoding* vc = RequireVarcoding(state, varcoding);
        // The session is known to exist here, because RequireVarcoding returns non-null only when
        // it does.
        return vc ? work(state, *vc, CodingOf(*state.session, vc->ecuKey)) : T{};
    });
}

std::optional<std::size_t> DomainIndex(const CodingDescription& coding, const char* name) {
    // A null name skips the loop and gives nullopt. If names repeat, the first domain with the
    // name is used.
    for (std::size_t i = 0; name && i < coding.domains.size(); ++i) {
        if (coding.domains[i].name == name) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> RequireDomain(State& state, const Varcoding& vc, const CodingDescription& coding,
                                         const char* name) {
    const std::optional<std::size_t> index = DomainIndex(coding, name);
    // A null name is written as (null) in the error text.
    if (!index) RaiseVarcoding(state, vc, DORVEX_E_VARCODING, "no coding domain " + std::string(name ? name : "(null)"));
    return index;
}

// The bytes of a domain as coded so far. When first needed they are read from the ECU (a read
// of the domain's data identifier) while reading from the ECU is on; else they start, as a
// runtime codes from its description when it does not ask the ECU, from the domain's default
// coding in the ECU description (zeros where it gives none). Null, with the error, when the
// ECU does not give them.
Bytes* DomainBytes(State& state, Varcoding& vc, std::size_t domain) {
    // Bytes read once stay cached in vc.domains. Later calls, and a later change of readFromEcu,
    // never read this domain from the ECU again.
    auto known = vc.domains.find(domain);
    if (known != vc.domains.end()) return &known->second;
    const EcuDescription& ecu = EcuDescriptionOf(*state.session, vc.ecuKey);
    const CodingDomainDescription& description = ecu.coding.domains[domain];
    // The default coding is padded with zeros or cut to the domain length: with length 4 and
    // default 01, the bytes are 01 00 00 00.
    Bytes bytes = description.defaultCoding;
    bytes.resize(description.length, 0);
    const std::optional<std::uint16_t> did = WrittenIdentifier(ecu, description);
    // The ECU is asked only when reading is on and the domain has an identifier to read; otherwise
    // the default bytes are used as they are.
    if (vc.readFromEcu && did) {
        Channel* channel = RequireChannel(state, vc.channel);
        // A failure returns before the cache is filled, so the next call tries the ECU again.
        if (!channel || !RequireEcuAnswers(state, *channel)) return nullptr;
        // A read by identifier with the identifier's high byte first: identifier 0x0600 sends 22
        // 06 00.
        const Answer answer = AskEcu(state, *channel, {0x22, static_cast<std::uint8_t>(*did >> 8), static_cast<std::uint8_t>(*did)});
        const Bytes& last = answer.empty() ? Bytes() : answer.back().data;
        // Only the last message counts. It must be a positive read answer with at least the 62 and
        // the two echoed identifier bytes.
        if (last.size() < 3 || last[0] != 0x62) {
            RaiseVarcoding(state, vc, DORVEX_E_VARCODING, "the ECU does not give the coding of domain " + description.name);
            return nullptr;
        }
        // The bytes after the echo overwrite the domain's bytes from the start. A shorter answer
        // keeps the default tail, and bytes beyond the domain length are ignored: with length 4,
        // 62 06 00 AA BB gives AA BB 00 00.
        for (std::size_t i = 3; i < last.size() && i - 3 < bytes.size(); ++i) bytes[i - 3] = last[i];
    }
    return &vc.domains.emplace(domain, std::move(bytes)).first->second;
}

std::optional<std::size_t> RequireFragment(State& state, const Varcoding& vc, DorvexHandle fragment) {
    // A fragment handle's position in vc.fragments is the fragment's index in the coding
    // description, because VCInit creates one handle per fragment in that order.
    const auto it = std::find(vc.fragments.begin(), vc.fragments.end(), fragment);
    if (it != vc.fragments.end()) return static_cast<std::size_t>(it - vc.fragments.begin());
    RaiseVarcoding(state, vc, DORVEX_E_INVALID_HANDLE, "no fragment " + std::to_string(fragment));
    return std::nullopt;
}

// A call on one fragment of a varcoding; with types given, only on a fragment of one of them.
template <class T, class Work>
T OnFragment(const char* function, std::string arguments, DorvexHandle varcoding, DorvexHandle fragment,
             std::initializer_list<FragmentType> types, Work work) {
    return OnVarcoding<T>(function, std::move(arguments), varcoding,
                          [&](State& state, Varcoding& vc, const CodingDescription& coding) -> T {
                              const std::optional<std::size_t> index = RequireFragment(state, vc, fragment);
                              if (!index) return T{};
                              const CodingFragmentDescription& f = coding.fragments[*index];
                              // An empty types list accepts a fragment of any type.
                              if (types.size() && std::find(types.begin(), types.end(), f.type) == types.end()) {
                                  RaiseVarcoding(state, vc, DORVEX_E_PARAM_TYPE, "the fragment " + f.name + " is of another type");
                                  return T{};
                              }
                              return work(state, vc, f, *index);
                          });
}

// The fragment's value read from its domain's bytes.
template <class T, class Read>
T ReadValue(State& state, Varcoding& vc, const CodingFragmentDescription& f, Read read) {
    // When the domain's bytes are unavailable, DomainBytes has already raised, and the value is
    // T{}.
    const Bytes* bytes = DomainBytes(state, vc, f.domain);
    return bytes ? read(*bytes) : T{};
}

// The fragment's value written into its domain's bytes, which are then to be written.
template <class Write>
int16_t WriteValue(State& state, Varcoding& vc, const CodingFragmentDescription& f, Write write) {
    // The bytes come through the cache, so a change applies to the domain as read or defaulted and
    // to all earlier changes in it.
    Bytes* bytes = DomainBytes(state, vc, f.domain);
    if (!bytes) return 0;
    write(*bytes);
    // The domain is marked only after its bytes were available. vc.changed is ordered, so
    // VCDoCoding later writes domains in ascending index.
    vc.changed.insert(f.domain);
    return 1;
}

char* Handed(State& state, const std::string& text) { return state.allocations.Text(text); }

// Stops at the first null argument, so only that one is reported and later ones are not checked.
bool Given(State& state, std::initializer_list<std::pair<const void*, const char*>> arguments) {
    for (const auto& [argument, name] : arguments) {
        if (!RequireArgument(state, argument, name)) return false;
    }
    return true;
}

template <class Setting>
const Setting* SettingAt(State& state, const Varcoding& vc, const std::vector<const Setting*>& settings, int32_t index) {
    // A negative index or one past the end raises an index error and gives null.
    if (index >= 0 && static_cast<std::size_t>(index) < settings.size()) return settings[static_cast<std::size_t>(index)];
    RaiseVarcoding(state, vc, DORVEX_E_INDEX, "no setting " + std::to_string(index));
    return nullptr;
}

// Each flag is 1 exactly when its optional value is present. Absent values are handed out as an
// empty text or 0, so the text pointers are never null.
void HandOutPart(State& state, const CodingPart& part, int16_t* partNumberFlag, char** partNumber, int16_t* versionFlag,
                 int32_t* partVersion, char** text3) {
    *partNumberFlag = part.partNumber ? 1 : 0;
    *partNumber = Handed(state, part.partNumber.value_or(""));
    *versionFlag = part.zgs ? 1 : 0;
    *partVersion = part.zgs.value_or(0);
    *text3 = Handed(state, part.text3);
}


// A setting by part number and part version. apply gives how many settings it set, or
// nothing after raising its own error.
template <class Apply>
int16_t SetByPartNumber(const char* function, const char* what, DorvexHandle varcoding, const char* partNumber,
                        int32_t partVersion, Apply apply) {
    // The part number is checked for null and for being refused before apply runs, so a refused
    // number changes no bytes.
    return OnVarcoding<int16_t>(
        function, Args()("varcoding", varcoding)("partNumber", partNumber)("partVersion", partVersion), varcoding,
        [&](State& state, Varcoding& vc, const CodingDescription& coding) -> int16_t {
            if (!RequireArgument(state, partNumber, "part number")) return 0;
            if (IsRefused(*state.session, vc.ecuKey, partNumber)) {
                RaiseVarcoding(state, vc, DORVEX_E_VARCODING, "the part number " + std::string(partNumber) + " may not be set");
                return 0;
            }
            // nullopt means that apply has already raised its own error; only zero matches leads
            // to the generic error below.
            const std::optional<int> set = apply(state, vc, coding);
            if (!set) return 0;
            if (*set == 0) {
                RaiseVarcoding(state, vc, DORVEX_E_VARCODING,
                               std::string("no ") + what + " of part number " + partNumber + " version " + std::to_string(partVersion));
            }
            // Any number of settings above zero counts as success.
            return *set ? 1 : 0;
        });
}

}  // namespace

extern "C" {

// Needs an initialised channel. The varcoding handle, its error store's handle and one handle per
// fragment all come from the same counter, in that order, so none of them equals another.
DorvexHandle VCInit(DorvexHandle channel) {
    return OnChannel<DorvexHandle>("VCInit", Args()("channel", channel), channel, [&](State& state, Channel& c) -> DorvexHandle {
        if (!RequireInitialised(state, c)) return 0;
        const DorvexHandle handle = state.NewHandle();
        Varcoding vc;
        vc.channel = channel;
        vc.errors = state.errors.Create(state.NewHandle());
        vc.ecuKey = c.ecuKey;
        // The fragment handles follow the order of the ECU's coding fragments, which
        // RequireFragment and VCGetFragmentHandle rely on.
        for (std::size_t i = 0; i < CodingOf(*state.session, c.ecuKey).fragments.size(); ++i) {
            vc.fragments.push_back(state.NewHandle());
        }
        state.communication->varcodings[handle] = std::move(vc);
        return handle;
    });
}

// Goes through OnState rather than OnVarcoding, so a varcoding whose ECU has left the session can
// still be closed.
int16_t VCExit(DorvexHandle varcoding) {
    return OnState<int16_t>(
        "VCExit", Args()("varcoding", varcoding), {.varcoding = varcoding}, [&](State& state) -> int16_t {
            if (state.communication) {
                auto it = state.communication->varcodings.find(varcoding);
                if (it != state.communication->varcodings.end()) {
                    if (state.session) {
                        // Description fragment handles handed out by VCGetDIVarcodeFragHandle are
                        // removed from the session's coding handles, so they stop resolving once
                        // the varcoding is gone.
                        for (const auto& [index, handle] : it->second.descriptionFragments) {
                            state.session->codingHandles.erase(handle);
                        }
                    }
                    // The error store is removed before the entry that holds its handle is erased.
                    state.errors.Remove(it->second.errors);
                    state.communication->varcodings.erase(it);
                    return 1;
                }
            }
            RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no varcoding " + std::to_string(varcoding));
            return 0;
        });
}

// ---- Fragments ------------------------------------------------------------------------------

int32_t VCGetNumberOfFragments(DorvexHandle varcoding) {
    // The count is the number of fragment handles made in VCInit.
    return OnVarcoding<int32_t>("VCGetNumberOfFragments", Args()("varcoding", varcoding), varcoding,
                                [](State&, Varcoding& vc, const CodingDescription&) { return static_cast<int32_t>(vc.fragments.size()); });
}

DorvexHandle VCGetFragmentHandleByIndex(DorvexHandle varcoding, int32_t index) {
    return OnVarcoding<DorvexHandle>(
        "VCGetFragmentHandleByIndex", Args()("varcoding", varcoding)("index", index), varcoding,
        [&](State& state, Varcoding& vc, const CodingDescription&) -> DorvexHandle {
            // A negative index or one past the end gives 0 with an index error.
            if (index >= 0 && static_cast<std::size_t>(index) < vc.fragments.size()) return vc.fragments[static_cast<std::size_t>(index)];
            RaiseVarcoding(state, vc, DORVEX_E_INDEX, "no fragment " + std::to_string(index));
            return 0;
        });
}

DorvexHandle VCGetFragmentHandle(DorvexHandle varcoding, const char* name) {
    return OnVarcoding<DorvexHandle>(
        "VCGetFragmentHandle", Args()("varcoding", varcoding)("name", name), varcoding,
        [&](State& state, Varcoding& vc, const CodingDescription& coding) -> DorvexHandle {
            // The first fragment with the name wins, and its index picks the matching handle from
            // vc.fragments. A null name raises with (null).
            for (std::size_t i = 0; name && i < coding.fragments.size(); ++i) {
                if (coding.fragments[i].name == name) return vc.fragments[i];
            }
            RaiseVarcoding(state, vc, DORVEX_E_VARCODING, "no fragment " + std::string(name ? name : "(null)"));
            return 0;
        });
}

const char* VCGetFragmentName(DorvexHandle varcoding, DorvexHandle fragment) {
    // The name is stored in the text pool, so the returned pointer stays valid after the call.
    return OnFragment<const char*>("VCGetFragmentName", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {},
                                   [](State& state, Varcoding&, const CodingFragmentDescription& f, std::size_t) { return state.texts.Keep(f.name); });
}

const char* VCGetDomainNameOfFragment(DorvexHandle varcoding, DorvexHandle fragment) {
    return OnFragment<const char*>(
        "VCGetDomainNameOfFragment", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {},
        [](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) {
            // f.domain indexes the coding's domains, the same index that DomainBytes uses.
            return state.texts.Keep(CodingOf(*state.session, vc.ecuKey).domains[f.domain].name);
        });
}

int16_t VCGetByteAndBitPosByFragmentHandle(DorvexHandle varcoding, DorvexHandle fragment, uint16_t* bytePosition,
                                           uint8_t* bitPosition, uint16_t* bitLength) {
    return OnFragment<int16_t>(
        "VCGetByteAndBitPosByFragmentHandle", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {},
        [&](State& state, Varcoding&, const CodingFragmentDescription& f, std::size_t) -> int16_t {
            // All three outputs are checked before any is written.
            if (!Given(state, {{bytePosition, "byte position"}, {bitPosition, "bit position"}, {bitLength, "bit length"}})) return 0;
            *bytePosition = f.bytePosition;
            *bitPosition = f.bitPosition;
            *bitLength = f.bitLength;
            return 1;
        });
}

int16_t VCGetFragmentAccessLevel(DorvexHandle varcoding, DorvexHandle fragment, uint16_t* firstLevel, uint16_t* secondLevel) {
    return OnFragment<int16_t>(
        "VCGetFragmentAccessLevel", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {},
        [&](State& state, Varcoding&, const CodingFragmentDescription& f, std::size_t) -> int16_t {
            // Both levels are checked before either is written, and they come from accessLevels[0]
            // and [1] in that order.
            if (!Given(state, {{firstLevel, "first level"}, {secondLevel, "second level"}})) return 0;
            *firstLevel = f.accessLevels[0];
            *secondLevel = f.accessLevels[1];
            return 1;
        });
}

int32_t VCGetFragmentParamType(DorvexHandle varcoding, DorvexHandle fragment) {
    // TypeCode turns the fragment's type into the number the API returns.
    return OnFragment<int32_t>("VCGetFragmentParamType", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {},
                               [](State&, Varcoding&, const CodingFragmentDescription& f, std::size_t) { return TypeCode(f.type); });
}

// ---- Meanings -------------------------------------------------------------------------------

int32_t VCGetFragmentNumberOfMeanings(DorvexHandle varcoding, DorvexHandle fragment) {
    return OnFragment<int32_t>(
        "VCGetFragmentNumberOfMeanings", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {},
        [](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) {
            // Meanings are looked up by fragment name for this ECU; a fragment with none gives 0.
            return static_cast<int32_t>(MeaningsOf(*state.session, vc.ecuKey, f.name).size());
        });
}

int16_t VCGetFragmentMeaningInformationByIndex(DorvexHandle varcoding, DorvexHandle fragment, int32_t index,
                                               char** fragmentText, int16_t* partNumberFlag, char** partNumber,
                                               int16_t* versionFlag, int32_t* partVersion, char** text3,
                                               char** extraText, char** meaningName) {
    return OnFragment<int16_t>(
        "VCGetFragmentMeaningInformationByIndex", Args()("varcoding", varcoding)("fragment", fragment)("index", index),
        varcoding, fragment, {}, [&](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) -> int16_t {
            // All eight outputs must be given, although extraText is always set to null.
            if (!Given(state, {{fragmentText, "fragment text"}, {partNumberFlag, "part-number flag"}, {partNumber, "part number"},
                                    {versionFlag, "version flag"}, {partVersion, "part version"}, {text3, "text"},
                                    {extraText, "extra text"}, {meaningName, "meaning name"}})) {
                return 0;
            }
            // The index counts within this fragment's meanings, in the order MeaningsOf returns
            // them.
            const MeaningSetting* meaning = SettingAt(state, vc, MeaningsOf(*state.session, vc.ecuKey, f.name), index);
            if (!meaning) return 0;
            *fragmentText = Handed(state, f.name);
            HandOutPart(state, meaning->part, partNumberFlag, partNumber, versionFlag, partVersion, text3);
            *extraText = nullptr;
            *meaningName = Handed(state, meaning->part.name);
            return 1;
        });
}

int16_t VCGetFragmentMeaningAccessLevelByIndex(DorvexHandle varcoding, DorvexHandle fragment, int32_t index, uint16_t* level) {
    return OnFragment<int16_t>(
        "VCGetFragmentMeaningAccessLevelByIndex", Args()("varcoding", varcoding)("fragment", fragment)("index", index),
        varcoding, fragment, {}, [&](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) -> int16_t {
            if (!Given(state, {{level, "level"}})) return 0;
            const MeaningSetting* meaning = SettingAt(state, vc, MeaningsOf(*state.session, vc.ecuKey, f.name), index);
            if (!meaning) return 0;
            *level = meaning->part.accessLevel;
            return 1;
        });
}

// Only the part number is compared and the two version arguments are ignored. A refused part
// number gives 0 without an error, unlike the Set call.
int16_t VCCanSetFragmentMeaningByPartNumberAndPartVersion(DorvexHandle varcoding, const char* partNumber, int32_t, int32_t) {
    return OnVarcoding<int16_t>(
        "VCCanSetFragmentMeaningByPartNumberAndPartVersion", Args()("varcoding", varcoding)("partNumber", partNumber), varcoding,
        [&](State& state, Varcoding& vc, const CodingDescription& coding) -> int16_t {
            if (!RequireArgument(state, partNumber, "part number")) return 0;
            if (IsRefused(*state.session, vc.ecuKey, partNumber)) return 0;
            for (const CodingFragmentDescription& f : coding.fragments) {
                // Stops at the first meaning of any fragment whose part number matches.
                for (const MeaningSetting* meaning : MeaningsOf(*state.session, vc.ecuKey, f.name)) {
                    if (meaning->part.partNumber == partNumber) return 1;
                }
            }
            return 0;
        });
}

int16_t VCSetFragmentMeaningByPartNumberAndPartVersion(DorvexHandle varcoding, const char* partNumber, int32_t partVersion) {
    return SetByPartNumber(
        "VCSetFragmentMeaningByPartNumberAndPartVersion", "meaning", varcoding, partNumber, partVersion,
        [&](State& state, Varcoding& vc, const CodingDescription& coding) -> std::optional<int> {
            // Every meaning that IsFor accepts is applied, so one call may set several fragments,
            // including several in one domain.
            int set = 0;
            for (const CodingFragmentDescription& f : coding.fragments) {
                for (const MeaningSetting* meaning : MeaningsOf(*state.session, vc.ecuKey, f.name)) {
                    if (!IsFor(meaning->part, partNumber, partVersion)) continue;
                    std::string failure;
                    bool applied = false;
                    // Stops at the first domain whose bytes cannot be had. Meanings applied before
                    // it stay in the cached bytes.
                    if (!WriteValue(state, vc, f, [&](Bytes& bytes) { applied = ApplyMeaning(bytes, f, *meaning, &failure); })) {
                        return std::nullopt;
                    }
                    if (!applied) {
                        // The text comes from ApplyMeaning and says why the meaning could not be
                        // applied.
                        RaiseVarcoding(state, vc, DORVEX_E_VARCODING, failure);
                        return std::nullopt;
                    }
                    ++set;
                }
            }
            return set;
        });
}

// ---- Default strings ---------------------------------------------------------------------------

int32_t VCGetNumberOfDefaultStrings(DorvexHandle varcoding, const char* domain) {
    return OnVarcoding<int32_t>("VCGetNumberOfDefaultStrings", Args()("varcoding", varcoding)("domain", domain), varcoding,
                                [&](State& state, Varcoding& vc, const CodingDescription& coding) -> int32_t {
                                    // An unknown domain raises and gives 0, not the count of an
                                    // empty list.
                                    if (!RequireDomain(state, vc, coding, domain)) return 0;
                                    return static_cast<int32_t>(DefaultStringsOf(*state.session, vc.ecuKey, domain).size());
                                });
}

int16_t VCGetDefaultStringInformationByIndex(DorvexHandle varcoding, const char* domain, int32_t index, char** name,
                                             int16_t* partNumberFlag, char** partNumber, int16_t* versionFlag,
                                             int32_t* partVersion, char** text3, char** extraText, uint8_t** block,
                                             int32_t* size) {
    return OnVarcoding<int16_t>(
        "VCGetDefaultStringInformationByIndex", Args()("varcoding", varcoding)("domain", domain)("index", index), varcoding,
        [&](State& state, Varcoding& vc, const CodingDescription& coding) -> int16_t {
            // All nine outputs are checked before the domain, so a null output is reported first.
            if (!Given(state, {{name, "name"}, {partNumberFlag, "part-number flag"}, {partNumber, "part number"},
                                    {versionFlag, "version flag"}, {partVersion, "part version"}, {text3, "text"},
                                    {extraText, "extra text"}, {block, "block"}, {size, "size"}})) {
                return 0;
            }
            if (!RequireDomain(state, vc, coding, domain)) return 0;
            const DefaultStringSetting* setting = SettingAt(state, vc, DefaultStringsOf(*state.session, vc.ecuKey, domain), index);
            if (!setting) return 0;
            *name = Handed(state, setting->part.name);
            HandOutPart(state, setting->part, partNumberFlag, partNumber, versionFlag, partVersion, text3);
            *extraText = nullptr;
            *block = setting->bytes.empty() ? nullptr : state.allocations.Block(setting->bytes.data(), setting->bytes.size());
            *size = static_cast<int32_t>(setting->bytes.size());
            // An empty byte block is handed out as a null pointer with size 0.
            return 1;
        });
}

int16_t VCGetDefaultStringAccessLevelByIndex(DorvexHandle varcoding, const char* domain, int32_t index, uint16_t* level) {
    return OnVarcoding<int16_t>(
        "VCGetDefaultStringAccessLevelByIndex", Args()("varcoding", varcoding)("domain", domain)("index", index), varcoding,
        [&](State& state, Varcoding& vc, const CodingDescription& coding) -> int16_t {
            // || short-circuits, so with a null level the domain is not checked at all.
            if (!Given(state, {{level, "level"}}) || !RequireDomain(state, vc, coding, domain)) return 0;
            const DefaultStringSetting* setting = SettingAt(state, vc, DefaultStringsOf(*state.session, vc.ecuKey, domain), index);
            if (!setting) return 0;
            *level = setting->part.accessLevel;
            return 1;
        });
}

int16_t VCSetDefaultStringByPartNumberAndPartVersion(DorvexHandle varcoding, const char* partNumber, int32_t partVersion) {
    return SetByPartNumber(
        "VCSetDefaultStringByPartNumberAndPartVersion", "default string", varcoding, partNumber, partVersion,
        [&](State& state, Varcoding& vc, const CodingDescription& coding) -> std::optional<int> {
            int set = 0;
            // Every domain is searched. When two default strings match one domain, the later one
            // replaces the earlier.
            for (std::size_t d = 0; d < coding.domains.size(); ++d) {
                for (const DefaultStringSetting* setting : DefaultStringsOf(*state.session, vc.ecuKey, coding.domains[d].name)) {
                    if (!IsFor(setting->part, partNumber, partVersion)) continue;
                    // A default string is the domain's whole coding: what the ECU holds does not matter.
                    Bytes bytes = setting->bytes;
                    // The default string is padded with zeros or cut to the domain length, as
                    // DomainBytes does with the default coding.
                    bytes.resize(coding.domains[d].length, 0);
                    // The cache is overwritten without reading the ECU, and the domain is marked
                    // for the next VCDoCoding.
                    vc.domains[d] = std::move(bytes);
                    vc.changed.insert(d);
                    ++set;
                }
            }
            return set;
        });
}

// ---- Coding string and coding ----------------------------------------------------------------

int16_t VCEnableReadCodingStringFromECU(DorvexHandle varcoding, int32_t enable) {
    return OnVarcoding<int16_t>("VCEnableReadCodingStringFromECU", Args()("varcoding", varcoding)("enable", enable), varcoding,
                                [&](State&, Varcoding& vc, const CodingDescription&) -> int16_t {
                                    // Only domains not yet cached are affected, because cached
                                    // bytes are never read again.
                                    vc.readFromEcu = enable != 0;
                                    return 1;
                                });
}

const uint8_t* VCCurrentCodingString(DorvexHandle varcoding, const char* domain) {
    return OnVarcoding<const uint8_t*>("VCCurrentCodingString", Args()("varcoding", varcoding)("domain", domain), varcoding,
                                       [&](State& state, Varcoding& vc, const CodingDescription& coding) -> const uint8_t* {
                                           const std::optional<std::size_t> index = RequireDomain(state, vc, coding, domain);
                                           const Bytes* bytes = index ? DomainBytes(state, vc, *index) : nullptr;
                                           // The bytes are stored in the text pool, so the pointer
                                           // stays valid; their length is given by
                                           // VCCurrentCodingStringLength.
                                           return bytes ? state.texts.KeepBytes(*bytes) : nullptr;
                                       });
}

int32_t VCCurrentCodingStringLength(DorvexHandle varcoding, const char* domain) {
    return OnVarcoding<int32_t>("VCCurrentCodingStringLength", Args()("varcoding", varcoding)("domain", domain), varcoding,
                                [&](State& state, Varcoding& vc, const CodingDescription& coding) -> int32_t {
                                    const std::optional<std::size_t> index = RequireDomain(state, vc, coding, domain);
                                    const Bytes* bytes = index ? DomainBytes(state, vc, *index) : nullptr;
                                    // Reading the length may itself read the domain from the ECU,
                                    // exactly as reading the string would.
                                    return bytes ? static_cast<int32_t>(bytes->size()) : 0;
                                });
}

int16_t VCDoCoding(DorvexHandle varcoding) {
    return OnVarcoding<int16_t>(
        "VCDoCoding", Args()("varcoding", varcoding), varcoding, [&](State& state, Varcoding& vc, const CodingDescription& coding) -> int16_t {
            Channel* channel = RequireChannel(state, vc.channel);
            // The channel must answer before anything is sent.
            if (!channel || !RequireAnswering(state, *channel)) return 0;
            const EcuDescription& ecu = EcuDescriptionOf(*state.session, vc.ecuKey);
            // Domains are written lowest index first. Each is removed from vc.changed only after
            // the ECU accepts it, so a refusal leaves it and every later one pending for the next
            // call.
            while (!vc.changed.empty()) {
                const std::size_t domain = *vc.changed.begin();
                // Every domain in vc.changed is expected to have a write service, since its result
                // is dereferenced here. The request is that service's bytes followed by the
                // domain's coded bytes.
                Bytes request = WriteServiceOf(ecu, coding.domains[domain])->request;
                const Bytes& bytes = vc.domains.at(domain);
                request.insert(request.end(), bytes.begin(), bytes.end());
                const Answer answer = AskEcu(state, *channel, request);
                const Bytes& last = answer.empty() ? Bytes() : answer.back().data;
                // Refused when there is no answer, when the last message is of kind R, or when its
                // first byte is 0x7F.
                const bool refused = answer.empty() || answer.back().kind == 'R' || (!last.empty() && last[0] == 0x7F);
                if (refused) {
                    // The code is the third byte of a 7F answer, or 0 if that byte is missing. A
                    // code of 0x33 gives error number DORVEX_E_VARCODING + 51.
                    const std::uint8_t code = last.size() >= 3 ? last[2] : 0;
                    // Named as the diagnostic standards and the trace name it: 0x33, not 51.
                    constexpr char kHex[] = "0123456789ABCDEF";
                    // Two upper-case hex digits, high nibble first: code 0x33 is written as 0x33
                    // and 0x0A as 0x0A.
                    const std::string named = {'0', 'x', kHex[code >> 4], kHex[code & 0xF]};
                    RaiseVarcoding(state, vc, static_cast<std::uint16_t>(DORVEX_E_VARCODING + code),
                                   "the ECU refuses the coding of domain " + coding.domains[domain].name +
                                       " with the response code " + named);
                    return 0;
                }
                vc.changed.erase(domain);
            }
            // Reached only when every changed domain was accepted.
            return 1;
        });
}

// ---- Fragment values ---------------------------------------------------------------------------

int32_t VCGetFragmentChoiceValue(DorvexHandle varcoding, DorvexHandle fragment) {
    return OnFragment<int32_t>(
        "VCGetFragmentChoiceValue", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {FragmentType::Choice},
        [](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) {
            return ReadValue<int32_t>(state, vc, f, [&](const Bytes& bytes) -> int32_t {
                // The value read is turned into the index of the choice with that value; a value
                // that matches no choice gives -1.
                const std::uint32_t value = ReadNumber(bytes, f);
                for (std::size_t i = 0; i < f.choices.size(); ++i) {
                    if (f.choices[i].value == value) return static_cast<int32_t>(i);
                }
                return -1;
            });
        });
}

const char* VCGetFragmentChoiceName(DorvexHandle varcoding, DorvexHandle fragment, int32_t choice) {
    return OnFragment<const char*>(
        "VCGetFragmentChoiceName", Args()("varcoding", varcoding)("fragment", fragment)("choice", choice), varcoding, fragment,
        {FragmentType::Choice}, [&](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) -> const char* {
            // A negative choice or one past the end raises an index error and gives null.
            if (choice >= 0 && static_cast<std::size_t>(choice) < f.choices.size()) {
                return state.texts.Keep(f.choices[static_cast<std::size_t>(choice)].name);
            }
            RaiseVarcoding(state, vc, DORVEX_E_INDEX, "no choice " + std::to_string(choice));
            return nullptr;
        });
}

int16_t VCGetFragmentDumpValue(DorvexHandle varcoding, DorvexHandle fragment, const uint8_t** bytes, uint32_t* count) {
    return OnFragment<int16_t>(
        "VCGetFragmentDumpValue", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {FragmentType::Dump},
        [&](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) -> int16_t {
            // Both outputs are checked before the domain's bytes are read.
            if (!Given(state, {{bytes, "byte pointer"}, {count, "count"}})) return 0;
            return ReadValue<int16_t>(state, vc, f, [&](const Bytes& domain) -> int16_t {
                // The field is copied out of the domain's bytes and then stored in the pool, so
                // the pointer outlives the call.
                const Bytes value = ReadField(domain, f);
                *bytes = state.texts.KeepBytes(value);
                *count = static_cast<uint32_t>(value.size());
                return 1;
            });
        });
}

uint32_t VCGetFragmentULongValue(DorvexHandle varcoding, DorvexHandle fragment) {
    return OnFragment<uint32_t>(
        "VCGetFragmentULongValue", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {FragmentType::ULong},
        [](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) {
            // A domain that cannot be read gives 0 with the error raised.
            return ReadValue<uint32_t>(state, vc, f, [&](const Bytes& bytes) { return ReadNumber(bytes, f); });
        });
}

float VCGetFragmentFloatValue(DorvexHandle varcoding, DorvexHandle fragment) {
    return OnFragment<float>(
        "VCGetFragmentFloatValue", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {FragmentType::Float},
        [](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) {
            // A domain that cannot be read gives 0.0 with the error raised.
            return ReadValue<float>(state, vc, f, [&](const Bytes& bytes) { return ReadFloat(bytes, f); });
        });
}

const char* VCGetFragmentStringValue(DorvexHandle varcoding, DorvexHandle fragment) {
    return OnFragment<const char*>(
        "VCGetFragmentStringValue", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {FragmentType::String},
        [](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) {
            return ReadValue<const char*>(state, vc, f, [&](const Bytes& bytes) {
                const Bytes field = ReadField(bytes, f);
                // A text ends at its first zero byte.
                const auto end = std::find(field.begin(), field.end(), 0);
                // The text stops at its first zero byte, so padding in a fixed-width field is not
                // returned.
                return state.texts.Keep(std::string(field.begin(), end));
            });
        });
}

const char* VCGetFragmentUnit(DorvexHandle varcoding, DorvexHandle fragment) {
    return OnFragment<const char*>("VCGetFragmentUnit", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {},
                                   [](State& state, Varcoding&, const CodingFragmentDescription& f, std::size_t) {
                                       // A fragment without a unit gives an empty text, never
                                       // null.
                                       return state.texts.Keep(f.unit.value_or(""));
                                   });
}

DorvexHandle VCGetDIVarcodeFragHandle(DorvexHandle varcoding, DorvexHandle fragment) {
    return OnFragment<DorvexHandle>(
        "VCGetDIVarcodeFragHandle", Args()("varcoding", varcoding)("fragment", fragment), varcoding, fragment, {},
        [](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t index) {
            // One description handle per fragment index and varcoding: it is made on the first
            // call, and later calls return the same one.
            auto known = vc.descriptionFragments.find(index);
            if (known != vc.descriptionFragments.end()) return known->second;
            const DorvexHandle handle = state.NewHandle();
            // Registered in the session's coding handles, so calls on coding descriptions can
            // resolve it; VCExit removes it again.
            state.session->codingHandles[handle] = CodingHandle{CodingHandle::Kind::Fragment, vc.ecuKey, f.domain, index};
            vc.descriptionFragments[index] = handle;
            return handle;
        });
}

int16_t VCSetFragmentStringValue(DorvexHandle varcoding, DorvexHandle fragment, const char* value) {
    return OnFragment<int16_t>(
        "VCSetFragmentStringValue", Args()("varcoding", varcoding)("fragment", fragment)("value", value), varcoding, fragment,
        {FragmentType::String}, [&](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) -> int16_t {
            if (!RequireArgument(state, value, "value")) return 0;
            const std::string text(value);
            // The capacity is whole bytes of the field: 20 bits hold 2 characters, so a
            // 3-character text is refused. A text that fills the field exactly is stored without a
            // terminating zero.
            if (text.size() > f.bitLength / 8u) {
                RaiseVarcoding(state, vc, DORVEX_E_ARGUMENT, "the text does not fit the fragment " + f.name);
                return 0;
            }
            // The text's bytes are written into the field through the domain cache, and the domain
            // is marked for writing.
            return WriteValue(state, vc, f, [&](Bytes& bytes) { WriteField(bytes, f, Bytes(text.begin(), text.end())); });
        });
}

int32_t VCGetFragmentNumberOfChoices(DorvexHandle varcoding, DorvexHandle fragment) {
    return OnFragment<int32_t>("VCGetFragmentNumberOfChoices", Args()("varcoding", varcoding)("fragment", fragment), varcoding,
                               fragment, {FragmentType::Choice},
                               [](State&, Varcoding&, const CodingFragmentDescription& f, std::size_t) {
                                   return static_cast<int32_t>(f.choices.size());
                               });
}

int16_t VCSetFragmentChoiceValueByIndex(DorvexHandle varcoding, DorvexHandle fragment, int32_t choice) {
    return OnFragment<int16_t>(
        "VCSetFragmentChoiceValueByIndex", Args()("varcoding", varcoding)("fragment", fragment)("choice", choice), varcoding,
        fragment, {FragmentType::Choice}, [&](State& state, Varcoding& vc, const CodingFragmentDescription& f, std::size_t) -> int16_t {
            // The choice is an index into the fragment's choices, not a coded value; an index out
            // of range changes nothing.
            if (choice < 0 || static_cast<std::size_t>(choice) >= f.choices.size()) {
                RaiseVarcoding(state, vc, DORVEX_E_INDEX, "no choice " + std::to_string(choice));
                return 0;
            }
            // The choice's coded value, not its index, is written into the field.
            return WriteValue(state, vc, f, [&](Bytes& bytes) { WriteNumber(bytes, f, f.choices[static_cast<std::size_t>(choice)].value); });
        });
}

}  // extern "C"
