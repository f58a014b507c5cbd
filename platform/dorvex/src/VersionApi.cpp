// The runtime library's version; answered also while the runtime is not constructed.
#include <cstdio>

#include "Api.h"
#include "DescriptionReader.h"
#include "dorvex/Lifecycle.h"

using namespace dorvex;

extern "C" {

int32_t CNGetDORVEXLibraryVersion(void) {
    Call call("CNGetDORVEXLibraryVersion", Args());
    if (call.Intercepted()) return call.Finish<int32_t>(0);
    return call.Finish(WithState([](State& state) { return state.info.version; }));
}

int16_t CNVersionNumberToVersionString(int32_t number, char* buffer) {
    Call call("CNVersionNumberToVersionString", Args()("number", number));
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    return call.Finish<int16_t>(WithState([&](State& state) -> int16_t {
        if (!RequireArgument(state, buffer, "buffer")) return 0;
        if (number < 0) {
            RaiseGlobal(state, DORVEX_E_ARGUMENT, "no version number: " + std::to_string(number));
            return 0;
        }
        std::snprintf(buffer, DORVEX_VERSION_TEXT_SIZE, "%s", VersionText(number).c_str());
        return 1;
    }));
}

const char* CNGetDORVEXLibraryCompilationDate(void) {
    Call call("CNGetDORVEXLibraryCompilationDate", Args());
    if (call.Intercepted()) return call.Finish<const char*>(nullptr);
    return call.Finish(WithState([](State& state) { return state.texts.Keep(state.info.compilationDate); }));
}

}  // extern "C"
