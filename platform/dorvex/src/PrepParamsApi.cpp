// The preparation parameters of a diagnostic service: their count, types, choices
// and dump lengths, and the typed setters.
#include <type_traits>

#include "ServiceIo.h"
#include "dorvex/Services.h"

using namespace dorvex;

namespace {

// Looks the preparation up (of the kind, when one is given) and hands it with its value to work.
template <class T, class Work>
T OnPreparation(const char* function, std::string arguments, DorvexHandle io, int32_t index,
                std::optional<ParamKind> kind, Work work) {
    // OnParam passes the preparation's description, and the stored value is picked from
    // o.preparations by the same index.
    return OnParam<T>(function, std::move(arguments), io, ParamList::Preparations, index, kind,
                      [&](State& state, DiagServiceIo& o, const ServiceDescription&, const ParamDescription& param) -> T {
                          return work(state, param, o.preparations[static_cast<std::size_t>(index)]);
                      });
}

// A choice of the parameter, else the global error.
bool RequireChoice(State& state, const ParamDescription& param, int32_t choice) {
    // Valid choices run from 0 to size-1. With 3 choices, 0, 1 and 2 pass, while -1 or 3 raise
    // DORVEX_E_INDEX and give false.
    if (choice >= 0 && static_cast<std::size_t>(choice) < param.choices.size()) return true;
    RaiseGlobal(state, DORVEX_E_INDEX, "no choice " + std::to_string(choice));
    return false;
}

// The setters of numbers: a float keeps its real value, the others their whole number.
template <class Value>
int16_t SetNumber(const char* function, DorvexHandle io, int32_t index, ParamKind kind, Value value) {
    // Value is the C parameter type of the exported setter, so the branch below is picked per
    // setter at compile time.
    return OnPreparation<int16_t>(function, Args()("io", io)("index", index)("value", value), io, index, kind,
                                  [&](State&, const ParamDescription&, ParamValue& v) -> int16_t {
                                      // Only SetFloatPrepParam passes a floating type; its double
                                      // lands in real, and AppendValue later narrows it to single
                                      // precision. The integer types all fit in the 64-bit integer
                                      // field, including a uint32_t of 4000000000.
                                      if constexpr (std::is_floating_point_v<Value>) v.real = value;
                                      else v.integer = value;
                                      return 1;
                                  });
}

}  // namespace

extern "C" {

uint16_t DMDiagServiceIOGetNumberOfPrepParams(DorvexHandle io) {
    return ParamCount("DMDiagServiceIOGetNumberOfPrepParams", io, ParamList::Preparations);
}

int32_t DMDiagServiceIOGetPrepParamType(DorvexHandle io, int32_t index) {
    return ParamType("DMDiagServiceIOGetPrepParamType", io, index, ParamList::Preparations);
}

uint16_t DMDiagServiceIOGetPrepParamNumberOfChoices(DorvexHandle io, int32_t index) {
    // The count comes from the description, not from any value that has been set.
    return OnPreparation<uint16_t>("DMDiagServiceIOGetPrepParamNumberOfChoices", Args()("io", io)("index", index), io,
                                   index, ParamKind::Choice, [](State&, const ParamDescription& param, ParamValue&) {
                                       return static_cast<uint16_t>(param.choices.size());
                                   });
}

const char* DMDiagServiceIOGetPrepParamChoiceName(DorvexHandle io, int32_t index, int32_t choice) {
    return OnPreparation<const char*>(
        "DMDiagServiceIOGetPrepParamChoiceName", Args()("io", io)("index", index)("choice", choice), io, index,
        ParamKind::Choice, [&](State& state, const ParamDescription& param, ParamValue&) -> const char* {
            if (!RequireChoice(state, param, choice)) return nullptr;
            // The name goes out through state.texts.Keep rather than as a pointer into the
            // description's own string.
            return state.texts.Keep(param.choices[static_cast<std::size_t>(choice)]);
        });
}

int16_t DMDiagServiceIOSetChoicePrepParam(DorvexHandle io, int32_t index, int32_t choice) {
    return OnPreparation<int16_t>(
        "DMDiagServiceIOSetChoicePrepParam", Args()("io", io)("index", index)("choice", choice), io, index,
        ParamKind::Choice, [&](State& state, const ParamDescription& param, ParamValue& value) -> int16_t {
            if (!RequireChoice(state, param, choice)) return 0;
            // Stores the index, not the name; AppendValue later sends it as one byte because
            // WidthOf(Choice) is 1.
            value.integer = choice;
            return 1;
        });
}

int16_t DMDiagServiceIOSetUBytePrepParam(DorvexHandle io, int32_t index, uint8_t value) {
    // Each typed setter passes its own kind, which OnPreparation hands to OnParam with the
    // parameter's index.
    return SetNumber("DMDiagServiceIOSetUBytePrepParam", io, index, ParamKind::UByte, value);
}

int16_t DMDiagServiceIOSetUWordPrepParam(DorvexHandle io, int32_t index, uint16_t value) {
    return SetNumber("DMDiagServiceIOSetUWordPrepParam", io, index, ParamKind::UWord, value);
}

int16_t DMDiagServiceIOSetULongPrepParam(DorvexHandle io, int32_t index, uint32_t value) {
    return SetNumber("DMDiagServiceIOSetULongPrepParam", io, index, ParamKind::ULong, value);
}

int16_t DMDiagServiceIOSetSBytePrepParam(DorvexHandle io, int32_t index, int8_t value) {
    return SetNumber("DMDiagServiceIOSetSBytePrepParam", io, index, ParamKind::SByte, value);
}

int16_t DMDiagServiceIOSetSWordPrepParam(DorvexHandle io, int32_t index, int16_t value) {
    return SetNumber("DMDiagServiceIOSetSWordPrepParam", io, index, ParamKind::SWord, value);
}

int16_t DMDiagServiceIOSetSLongPrepParam(DorvexHandle io, int32_t index, int32_t value) {
    return SetNumber("DMDiagServiceIOSetSLongPrepParam", io, index, ParamKind::SLong, value);
}

int16_t DMDiagServiceIOSetFloatPrepParam(DorvexHandle io, int32_t index, double value) {
    // The double goes into real unchanged; the loss of precision happens only when the request is
    // built.
    return SetNumber("DMDiagServiceIOSetFloatPrepParam", io, index, ParamKind::Float, value);
}

int16_t DMDiagServiceIOSetStringPrepParam(DorvexHandle io, int32_t index, const char* text) {
    return OnPreparation<int16_t>("DMDiagServiceIOSetStringPrepParam", Args()("io", io)("index", index)("text", text),
                                  io, index, ParamKind::String,
                                  [&](State& state, const ParamDescription&, ParamValue& v) -> int16_t {
                                      // A null text is refused before it is assigned, since
                                      // assigning null to std::string is undefined.
                                      if (!RequireArgument(state, text, "text")) return 0;
                                      // The characters up to the terminating zero are copied, so
                                      // the caller's buffer need not outlive the call.
                                      v.text = text;
                                      return 1;
                                  });
}

int32_t DMDiagServiceIOGetPrepParamDumpLength(DorvexHandle io, int32_t index) {
    return OnPreparation<int32_t>("DMDiagServiceIOGetPrepParamDumpLength", Args()("io", io)("index", index), io, index,
                                  ParamKind::Dump, [](State&, const ParamDescription& param, ParamValue&) {
                                      // The length the description requires, which the dump setter
                                      // checks exactly.
                                      return static_cast<int32_t>(param.dumpLength);
                                  });
}

int16_t DMDiagServiceIOSetDumpPrepParam(DorvexHandle io, int32_t index, const uint8_t* data, uint16_t length) {
    return OnPreparation<int16_t>(
        "DMDiagServiceIOSetDumpPrepParam", Args()("io", io)("index", index)("length", length), io, index,
        ParamKind::Dump, [&](State& state, const ParamDescription& param, ParamValue& v) -> int16_t {
            // data may be null only when length is 0. With a dump length of 0, a call of (null, 0)
            // passes and stores an empty dump.
            if (length > 0 && !RequireArgument(state, data, "data")) return 0;
            // The length must match exactly, neither shorter nor longer. If the description says 8
            // and the caller gives 4, the call raises "the dump takes 8 bytes, not 4" and returns
            // 0.
            if (length != param.dumpLength) {
                RaiseGlobal(state, DORVEX_E_ARGUMENT,
                            "the dump takes " + std::to_string(param.dumpLength) + " bytes, not " + std::to_string(length));
                return 0;
            }
            // Copies the caller's bytes, so the buffer may be freed after the call.
            v.bytes.assign(data, data + length);
            return 1;
        });
}

}  // extern "C"
