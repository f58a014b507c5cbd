// What the runtime knows of the ECU description behind an ECU handle: its file,
// versions, protocol and long name.
#include "Api.h"
#include "dorvex/Description.h"

using namespace dorvex;

namespace {

// Runs read inside OnState, logging the handle as "ecu"; when RequireEcu finds no entry, a
// value-initialized T is returned instead: null for texts, 0 for numbers.
template <class T, class Read>
T OnEcu(const char* function, DorvexHandle ecu, Read read) {
    return OnState<T>(function, Args()("ecu", ecu), {}, [&](State& state) -> T {
        EcuEntry* found = RequireEcu(state, ecu);
        return found ? read(state, found->description) : T{};
    });
}

// The field is chosen through a pointer to member, and the text handed out is the one
// state.texts.Keep returns, not the description's own string.
const char* EcuText(const char* function, DorvexHandle ecu, std::string EcuDescription::*field) {
    return OnEcu<const char*>(function, ecu,
                              [&](State& state, const EcuDescription& description) { return state.texts.Keep(description.*field); });
}

}  // namespace

extern "C" {

const char* DIECUGetFileName(DorvexHandle ecu) { return EcuText("DIECUGetFileName", ecu, &EcuDescription::file); }

const char* DIGetCBFVersionString(DorvexHandle ecu) { return EcuText("DIGetCBFVersionString", ecu, &EcuDescription::cbfVersion); }

// A number is returned directly, so nothing is kept in state.texts for it.
int32_t DIGetECUDescriptionDataVersion(DorvexHandle ecu) {
    return OnEcu<int32_t>("DIGetECUDescriptionDataVersion", ecu,
                          [](State&, const EcuDescription& description) { return description.descriptionDataVersion; });
}

const char* DIGetGPDVersionString(DorvexHandle ecu) { return EcuText("DIGetGPDVersionString", ecu, &EcuDescription::gpdVersion); }

const char* DIGetProtocolName(DorvexHandle ecu) { return EcuText("DIGetProtocolName", ecu, &EcuDescription::protocol); }

// The second argument is ignored, so every call gets the same long name.
const char* DIGetECULongName(DorvexHandle ecu, int32_t) { return EcuText("DIGetECULongName", ecu, &EcuDescription::longName); }

}  // extern "C"
