// The ECU variant of a channel and the variant lists of the description data.
#include "Api.h"
#include "dorvex/Channels.h"
#include "dorvex/Description.h"

using namespace dorvex;

namespace {

// The variant the channel works with: the one selected, else the one the ECU reported at initialisation.
const VariantDescription* VariantOf(State& state, Channel& channel) {
    // A channel with neither a selected nor a reported variant raises not-initialised and yields
    // null. Every caller below checks for that null before it reads the variant.
    if (!channel.variant) {
        RaiseChannel(state, channel, DORVEX_E_NOT_INITIALISED, "the channel is not initialised");
        return nullptr;
    }
    // The stored value is an index into the ECU description's variants, and at() range-checks it.
    return &EcuOf(state, channel).variants.at(*channel.variant);
}

}  // namespace

extern "C" {

const char* CMGetVariantName(DorvexHandle channel) {
    return OnChannel<const char*>("CMGetVariantName", Args()("channel", channel), channel,
                                  [](State& state, Channel& c) -> const char* {
                                      const VariantDescription* variant = VariantOf(state, c);
                                      // Null is returned when VariantOf has raised. Otherwise the
                                      // name is handed out through state.texts.Keep rather than as
                                      // the description's own string.
                                      return variant ? state.texts.Keep(variant->name) : nullptr;
                                  });
}

int16_t CMGetVariantPartNumber(DorvexHandle channel, const char** partNumber, int32_t* zgs) {
    return OnChannel<int16_t>("CMGetVariantPartNumber", Args()("channel", channel), channel,
                              [&](State& state, Channel& c) -> int16_t {
                                  // Both output pointers are checked before anything is read, so a
                                  // null one returns 0 and neither output is written.
                                  if (!RequireArgument(state, partNumber, "part number") || !RequireArgument(state, zgs, "ZGS")) {
                                      return 0;
                                  }
                                  const VariantDescription* variant = VariantOf(state, c);
                                  // A variant with an empty part number returns 0 without raising
                                  // any error here and leaves both outputs untouched. Only a
                                  // filled part number returns 1.
                                  if (!variant || variant->partNumber.empty()) return 0;
                                  *partNumber = state.texts.Keep(variant->partNumber);
                                  *zgs = variant->zgs;
                                  return 1;
                              });
}

int16_t CMSelectVariant(DorvexHandle channel, const char* variant) {
    return OnChannel<int16_t>("CMSelectVariant", Args()("channel", channel)("variant", variant), channel,
                              [&](State& state, Channel& c) -> int16_t {
                                  if (!RequireArgument(state, variant, "variant")) return 0;
                                  const EcuDescription& ecu = EcuOf(state, c);
                                  // On a match the found index replaces the channel's variant, so
                                  // later calls through VariantOf use it instead of the one the
                                  // ECU reported.
                                  if (const auto selected = ecu.VariantIndex(variant)) {
                                      c.variant = selected;
                                      return 1;
                                  }
                                  // An unknown name leaves the channel's current variant as it
                                  // was.
                                  RaiseChannel(state, c, DORVEX_E_UNKNOWN_VARIANT,
                                               "the ECU " + ecu.name + " has no variant " + std::string(variant));
                                  return 0;
                              });
}

int16_t DorvexANewList(DorvexList* list) {
    // No error handle is passed here, unlike DIListVariants.
    return OnState<int16_t>("DorvexANewList", Args()("list", static_cast<const void*>(list)), {},
                            [&](State& state) -> int16_t {
                                if (!RequireArgument(state, list, "list")) return 0;
                                state.lists.Renew(list);
                                return 1;
                            });
}

int16_t DIListVariants(DorvexHandle ecu, DorvexList* list, DorvexErrorHandle* errorHandle) {
    return OnState<int16_t>("DIListVariants", Args()("ecu", ecu)("list", static_cast<const void*>(list)),
                            {.errorHandle = errorHandle}, [&](State& state) -> int16_t {
                                EcuEntry* found = RequireEcu(state, ecu);
                                // The ECU handle is checked before the list pointer, so when both
                                // are wrong, only the bad handle is reported.
                                if (!found || !RequireArgument(state, list, "list")) return 0;
                                std::vector<std::string> names;
                                // Names are passed to FillVariants in the description's order: an
                                // ECU with variants A and B gives A, then B.
                                for (const VariantDescription& variant : found->description.variants)
                                    names.push_back(variant.name);
                                state.lists.FillVariants(list, names);
                                return 1;
                            });
}

}  // extern "C"
