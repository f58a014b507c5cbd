// The runtime library's version; answered also while the runtime is not constructed.
#include <cstdio>

#include "Api.h"
#include "DescriptionReader.h"
#include "dorvex/Lifecycle.h"

using namespace dorvex;

extern "C" {

int32_t CNGetDORVEXLibraryVersion(void) {
    // Reads the version held in state.info.
    return OnState<int32_t>("CNGetDORVEXLibraryVersion", Args(), {}, [](State& state) { return state.info.version; });
}

int16_t CNVersionNumberToVersionString(int32_t number, char* buffer) {
    return OnState<int16_t>(
        "CNVersionNumberToVersionString", Args()("number", number), {}, [&](State& state) -> int16_t {
            if (!RequireArgument(state, buffer, "buffer")) return 0;
            // Negative numbers are refused with a global error instead of being formatted.
            if (number < 0) {
                RaiseGlobal(state, DORVEX_E_ARGUMENT, "no version number: " + std::to_string(number));
                return 0;
            }
            // The caller's buffer must hold DORVEX_VERSION_TEXT_SIZE characters. snprintf cuts a
            // longer text to fit and always ends it with a null.
            std::snprintf(buffer, DORVEX_VERSION_TEXT_SIZE, "%s", VersionText(number).c_str());
            return 1;
        });
}

const char* CNGetDORVEXLibraryCompilationDate(void) {
    // The date goes out through state.texts.Keep, as the variant names do.
    return OnState<const char*>("CNGetDORVEXLibraryCompilationDate", Args(), {},
                                [](State& state) { return state.texts.Keep(state.info.compilationDate); });
}

}  // extern "C"
