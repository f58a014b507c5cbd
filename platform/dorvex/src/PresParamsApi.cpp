// The presentation parameters of a diagnostic service: their count and types, and
// the typed getters of the values that the last run of the service gave.
#include "ServiceIo.h"
#include "dorvex/Services.h"

using namespace dorvex;

namespace {

// Looks the presentation of the kind up and hands its value to work; the values
// exist once the service has run.
template <class T, class Work>
T OnPresentation(const char* function, DorvexHandle io, int32_t index, ParamKind kind, Work work) {
    // Only the kind is passed on; the existing values of every presentation are reached through o
    // and the index.
    return OnParam<T>(function, Args()("io", io)("index", index), io, ParamList::Presentations, index, kind,
                      [&](State& state, DiagServiceIo& o, const ServiceDescription& service, const ParamDescription&) -> T {
                          // Before the service has run, RequireRun fails and the getter returns
                          // T{}, which is 0, 0.0 or nullptr.
                          if (!RequireRun(state, o, service)) return T{};
                          return work(state, o.presentations[static_cast<std::size_t>(index)]);
                      });
}

template <class T>
T GetNumber(const char* function, DorvexHandle io, int32_t index, ParamKind kind) {
    // Narrows the stored 64-bit integer to the C return type. An SByte that was read as -1 returns
    // -1 as int8_t, and a Bool returns 0 or 1.
    return OnPresentation<T>(function, io, index, kind,
                             [](State&, const ParamValue& value) { return static_cast<T>(value.integer); });
}

}  // namespace

extern "C" {

uint16_t DMDiagServiceIOGetNumberOfPresParams(DorvexHandle io) {
    return ParamCount("DMDiagServiceIOGetNumberOfPresParams", io, ParamList::Presentations);
}

int32_t DMDiagServiceIOGetPresParamType(DorvexHandle io, int32_t index) {
    return ParamType("DMDiagServiceIOGetPresParamType", io, index, ParamList::Presentations);
}

uint8_t DMDiagServiceIOGetUBytePresParam(DorvexHandle io, int32_t index) {
    return GetNumber<uint8_t>("DMDiagServiceIOGetUBytePresParam", io, index, ParamKind::UByte);
}

uint16_t DMDiagServiceIOGetUWordPresParam(DorvexHandle io, int32_t index) {
    return GetNumber<uint16_t>("DMDiagServiceIOGetUWordPresParam", io, index, ParamKind::UWord);
}

uint32_t DMDiagServiceIOGetULongPresParam(DorvexHandle io, int32_t index) {
    return GetNumber<uint32_t>("DMDiagServiceIOGetULongPresParam", io, index, ParamKind::ULong);
}

int8_t DMDiagServiceIOGetSBytePresParam(DorvexHandle io, int32_t index) {
    return GetNumber<int8_t>("DMDiagServiceIOGetSBytePresParam", io, index, ParamKind::SByte);
}

int16_t DMDiagServiceIOGetSWordPresParam(DorvexHandle io, int32_t index) {
    return GetNumber<int16_t>("DMDiagServiceIOGetSWordPresParam", io, index, ParamKind::SWord);
}

int32_t DMDiagServiceIOGetSLongPresParam(DorvexHandle io, int32_t index) {
    return GetNumber<int32_t>("DMDiagServiceIOGetSLongPresParam", io, index, ParamKind::SLong);
}

int16_t DMDiagServiceIOGetBoolPresParam(DorvexHandle io, int32_t index) {
    // Bool is returned in an int16_t, holding the 0 or 1 that ValueFromAnswer stored.
    return GetNumber<int16_t>("DMDiagServiceIOGetBoolPresParam", io, index, ParamKind::Bool);
}

double DMDiagServiceIOGetFloatPresParam(DorvexHandle io, int32_t index) {
    // real came from a single-precision bit pattern and is returned widened to double.
    return OnPresentation<double>("DMDiagServiceIOGetFloatPresParam", io, index, ParamKind::Float,
                                  [](State&, const ParamValue& value) { return value.real; });
}

const char* DMDiagServiceIOGetStringPresParam(DorvexHandle io, int32_t index) {
    return OnPresentation<const char*>("DMDiagServiceIOGetStringPresParam", io, index, ParamKind::String,
                                       [](State& state, const ParamValue& value) { return state.texts.Keep(value.text); });
}

int32_t DMDiagServiceIOGetPresParamDumpLength(DorvexHandle io, int32_t index) {
    // The size of the bytes actually read. Slice stops at the end of the answer, so this can be
    // less than the length the description gives.
    return OnPresentation<int32_t>("DMDiagServiceIOGetPresParamDumpLength", io, index, ParamKind::Dump,
                                   [](State&, const ParamValue& value) { return static_cast<int32_t>(value.bytes.size()); });
}

int16_t DMDiagServiceIOGetDumpPresParam(DorvexHandle io, int32_t index, const uint8_t** data, int32_t* length) {
    return OnPresentation<int16_t>(
        "DMDiagServiceIOGetDumpPresParam", io, index, ParamKind::Dump,
        [&](State& state, const ParamValue& value) -> int16_t {
            // *length is read as the number of bytes the caller expects, and then overwritten with
            // the full size.
            if (!RequireArgument(state, data, "data pointer") || !RequireArgument(state, length, "length")) return 0;
            // A caller that expects more bytes than the dump holds would read past them.
            if (*length < 0 || static_cast<std::size_t>(*length) > value.bytes.size()) {
                // The accepted range is 0 to the dump's size. With a 6-byte dump, an expected 4
                // passes and gets back 6, while 10 is refused.
                RaiseGlobal(state, DORVEX_E_ARGUMENT,
                            "the dump holds " + std::to_string(value.bytes.size()) + " bytes, not " + std::to_string(*length));
                return 0;
            }
            *data = state.texts.KeepBytes(value.bytes);
            *length = static_cast<int32_t>(value.bytes.size());
            // On success, *data comes from state.texts.KeepBytes and *length holds the whole
            // dump's size.
            return 1;
        });
}

const char* DMDiagServiceIOGetPresParamUnit(DorvexHandle io, int32_t index) {
    // Passes no kind and calls no RequireRun, so the unit can be asked for any presentation, even
    // before the service has run.
    return OnParam<const char*>("DMDiagServiceIOGetPresParamUnit", Args()("io", io)("index", index), io,
                                ParamList::Presentations, index, std::nullopt,
                                [](State& state, DiagServiceIo&, const ServiceDescription&, const ParamDescription& param) {
                                    // A parameter without a unit gives nullptr and raises no
                                    // error.
                                    return param.unit ? state.texts.Keep(*param.unit) : nullptr;
                                });
}

}  // extern "C"
