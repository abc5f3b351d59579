// The installer's module step: copies module files (the data modules
// "netmsg.dll", "wininet.dll" and "SharedText.dll", or any other) into the
// machine's modules folder, where a bare module name is looked up. Each file
// is copied beside its place under a temporary name first and renamed into
// place once all are copied, so a reader never sees half a module and a
// failed copy installs none. Needs the right to write the machine's settings.
// Only modules of ours are installed: a data module whose texts read, or an
// ELF shared object of this machine that exports one of the entry points our
// loaders look up; anything else fails with 11 and installs none.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "platform/result.h"

namespace torven::platform::tools {

struct ModuleInstallation {
  Status status;
  std::string failed_file;  // the file that could not be installed, when not ok
};

ModuleInstallation InstallModules(std::span<const std::filesystem::path> files);

}  // namespace torven::platform::tools
