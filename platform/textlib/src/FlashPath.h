#pragma once
// The online data folder of a vehicle.
#include <filesystem>
#include <optional>
#include <string>

namespace textlib {

// The folder named after the FIN under [Online] FlashRoot of the program ini; nothing
// when the key is not set or the FIN is not a plain folder name (so that it can never
// lead out of the root).
std::optional<std::filesystem::path> FlashFolderOf(const std::wstring& iniPath, const std::wstring& fin);

}  // namespace textlib
