// ModalHub.dll (and any further framework servers) loaded and registered in
// the fuzz run's machine root, so their classes can be made by CLSID and
// late-bound calls find their libraries. The modules stay loaded for the
// whole run: the fuzzer counts coverage inside them.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "fuzz/fuzz_machine_root.h"
#include "platform/com/creation.h"
#include "platform/module_loader.h"

namespace torven::fuzzing {

inline std::vector<std::unique_ptr<platform::Module>>& Loaded() {
  static auto* modules = new std::vector<std::unique_ptr<platform::Module>>;
  return *modules;
}

// Aborts the run when a server cannot be loaded or registered. Only the
// first call prepares anything.
inline void PrepareModalHubServers(std::initializer_list<const char*> server_paths) {
  static const bool ready = [server_paths] {
    PrepareFuzzMachineRoot();
    for (const char* path : server_paths) {
      auto server = platform::Module::Load(path);
      if (!server) return false;
      auto entry = reinterpret_cast<com::DllRegisterServerFunction>((*server)->Resolve("DllRegisterServer"));
      if (entry == nullptr || entry() != com::S_OK) return false;
      Loaded().push_back(std::move(*server));
    }
    return true;
  }();
  if (!ready) std::abort();
}

inline void PrepareModalHubServer(const char* server_path) { PrepareModalHubServers({server_path}); }

}  // namespace torven::fuzzing
