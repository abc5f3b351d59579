/*
 * Resolves a module name to the path of its file.
 */
#include "platform/module/module_file.h"

#include <algorithm>
#include <string>

#include "platform/machine_root.h"

namespace torven::platform {

namespace fs = std::filesystem;

fs::path ModuleFile(const fs::path& path) {
  std::string name = path.string();
  if (name.empty() || name.find('\0') != std::string::npos) return {};
  // Must come before the bare-name test, or sub\a.dll would count as a name without a folder.
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.find('/') == std::string::npos) return ModulesFolder() / name;
  std::error_code error;
  fs::path absolute = fs::absolute(name, error);
  return error ? fs::path() : absolute;
}

}  // namespace torven::platform
