// The machine root: the one folder that holds all machine state (registry,
// event log, certificate stores, kernel-object files, installed modules, data
// files, simulated devices).
//
// Named by TORVEN_ROOT; default /var/lib/torven for root, else
// ~/.local/share/torven. Read on every call, so a test can point each case at
// a fresh folder.
#pragma once

#include <filesystem>

#include "platform/export.h"

namespace torven::platform {

// The machine root folder (not created by this call).
TORVEN_PLATFORM_API std::filesystem::path MachineRoot();

// A folder below the machine root, created with mode 0700 (and its parents)
// when missing. `relative` is a fixed relative path chosen by our code.
TORVEN_PLATFORM_API std::filesystem::path MachineFolder(const std::filesystem::path& relative);

// Folder of installed modules (our stand-in for the system folder): a module
// named without a folder is looked up here only.
TORVEN_PLATFORM_API std::filesystem::path ModulesFolder();

// Folder of installed programs: a program registered without a folder (a
// service's image, a local server) is looked up here only.
TORVEN_PLATFORM_API std::filesystem::path ProgramsFolder();

}  // namespace torven::platform
