#pragma once
// The names of the runtime's functions, for faults that name a function.
#include <string_view>

namespace dorvex {

bool IsRuntimeFunctionName(std::string_view name);

}  // namespace dorvex
