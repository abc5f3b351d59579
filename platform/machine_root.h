// The machine root: the one folder that holds all machine state (registry,
// event log, certificate stores, kernel-object files, installed modules, data
// files, simulated devices).
//
// Named by TORVEN_ROOT; default /var/lib/torven for root, else
// ~/.local/share/torven. Read on every call, so a test can point each case at
// a fresh folder.
//
// Nothing under it is writable by group or others. Folders are made private
// (0700); the root itself, and the few folders holding a file every user may
// read (the machine hive), are made passable (0711): others may reach a file
// they know the name of, never list or change a folder.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/export.h"

namespace torven::platform {

// The modes folders under the machine root are made with.
inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPassableFolderMode = 0711;

// The machine root folder (not created by this call).
TORVEN_PLATFORM_API std::filesystem::path MachineRoot();

// Makes the machine root when missing (passable, with any missing parents);
// false when it cannot be made. An existing root keeps its mode.
TORVEN_PLATFORM_API bool CreateMachineRoot(std::error_code& error);

// A folder below the machine root, made (with the root and its other missing
// folders, which are private) when missing; the last folder gets `mode`.
// `relative` is a fixed relative path chosen by our code. Existing folders
// keep their modes.
TORVEN_PLATFORM_API std::filesystem::path MachineFolder(const std::filesystem::path& relative,
                                                        mode_t mode = kPrivateFolderMode);

// Folder of installed modules (our stand-in for the system folder): a module
// named without a folder is looked up here only.
TORVEN_PLATFORM_API std::filesystem::path ModulesFolder();

// Folder of installed programs: a program registered without a folder (a
// service's image, a local server) is looked up here only.
TORVEN_PLATFORM_API std::filesystem::path ProgramsFolder();

}  // namespace torven::platform
