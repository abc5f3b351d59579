// The module loader: our stand-in for LoadLibrary / GetProcAddress.
//
// The system's DLLs are ELF shared libraries that keep their Windows file
// names ("NvBioAPI.dll"). A module is loaded by path with every symbol bound
// at once (a missing symbol fails the load, not a later call) and kept
// private to its loader. A name without a folder is looked up only in the
// machine root's modules folder, our stand-in for the system folder: never in
// the current directory, PATH or the dynamic linker's search list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

namespace ui {
class ResourceSet;
}

// A module may export DllMain(instance, reason, reserved) -> BOOL (32-bit)
// with C linkage: the loader calls it with kDllProcessAttach when the
// module's file is first loaded into the process (a FALSE answer fails the
// load with 1114) and with kDllProcessDetach before the last Module of that
// file unloads it. `instance` is the same opaque value for every Module of
// one file.
inline constexpr std::uint32_t kDllProcessDetach = 0;
inline constexpr std::uint32_t kDllProcessAttach = 1;
inline constexpr Win32Error kErrorDllInitFailed = 1114;
using DllMainFunction = std::int32_t (*)(void* instance, std::uint32_t reason, void* reserved);

class TORVEN_PLATFORM_API Module {
 public:
  // Loads the module at `path`. `\` counts as a folder separator, as it does
  // for the system's callers. A bare name ("NvBioAPI.dll") means that file in
  // ModulesFolder(); a path with a folder is used as given. The caller owns
  // the module; destroying it unloads it (once no other Module holds it).
  // Errors (also left in LastWin32Error()): 126 when the path is empty or no
  // such file exists, 11 when the file cannot be loaded (not a library for
  // this machine, or a dependency or symbol missing); LastLoadError() then
  // holds the dynamic linker's text; 1114 when its DllMain refuses.
  [[nodiscard]] static Result<std::unique_ptr<Module>> Load(const std::filesystem::path& path);

  // The dynamic linker's text for this thread's latest failed Load, or "".
  static std::string LastLoadError();

  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The address of the exported symbol `name`, owned by the module and valid
  // while it is loaded; null when there is none (last error then 127).
  void* Resolve(const char* name) const;
  // Resolve into the function pointer `function`: true when the module
  // exports `name` (GetProcAddress cast to the caller's type).
  template <class F>
  bool Bind(const char* name, F& function) const {
    function = reinterpret_cast<F>(Resolve(name));
    return function != nullptr;
  }

  // The absolute path the module was loaded from.
  const std::filesystem::path& path() const { return path_; }

 private:
  Module(void* handle, std::filesystem::path path);

  void* handle_;
  std::filesystem::path path_;
};

// The file of the module that holds `address` (code or data): the host
// program's path (HostProgramPath()) for the program itself. 126 when no
// loaded module holds it.
[[nodiscard]] TORVEN_PLATFORM_API Result<std::filesystem::path> ModulePathOf(const void* address);

// A module that hands out its resources (dialog templates, texts, pictures)
// exports this C function (TORVEN_MODULE_INSTANCE_EXPORT): its resource set,
// as GetModuleHandle gives a module's instance handle to the code that
// loaded it. The set lives as long as the module is loaded.
inline constexpr char kModuleInstanceExport[] = "ModuleInstance";
extern "C" {
using ModuleInstanceFunction = const ui::ResourceSet* (*)();
}

// The resource set `module` hands out through kModuleInstanceExport, valid
// while the module is loaded; null when it exports none.
TORVEN_PLATFORM_API const ui::ResourceSet* ModuleResources(const Module& module);

}  // namespace torven::platform

// Defines the module's kModuleInstanceExport, handing out `resources` (an
// expression naming a ui::ResourceSet that lives as long as the module).
#define TORVEN_MODULE_INSTANCE_EXPORT(resources)                                               \
  extern "C" __attribute__((visibility("default"))) const ::torven::platform::ui::ResourceSet* \
  ModuleInstance() {                                                                            \
    return &(resources);                                                                        \
  }
