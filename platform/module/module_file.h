// Where a module name points: shared by the code loader and the data-module
// reader, so both look a bare name up in the same one folder.
#pragma once

#include <filesystem>

namespace torven::platform {

// The absolute file a module name points to, or empty when the name cannot
// name a file. `\` counts as a folder separator; a bare name means that file
// in ModulesFolder(), never one in the current directory or on a search path.
std::filesystem::path ModuleFile(const std::filesystem::path& path);

}  // namespace torven::platform
