// ModalHub.dll loaded and registered in the fuzz run's machine root, so its
// classes can be made by CLSID and late-bound calls find ModalHubLib. The
// module stays loaded for the whole run: the fuzzer counts coverage inside it.
#pragma once

#include <cstdlib>

#include "fuzz/fuzz_machine_root.h"
#include "platform/com/creation.h"
#include "platform/module_loader.h"

namespace torven::fuzzing {

// Aborts the run when the server cannot be loaded or registered.
inline void PrepareModalHubServer(const char* server_path) {
  static const bool ready = [server_path] {
    PrepareFuzzMachineRoot();
    static auto server = platform::Module::Load(server_path);
    if (!server) return false;
    auto entry = reinterpret_cast<com::DllRegisterServerFunction>((*server)->Resolve("DllRegisterServer"));
    return entry != nullptr && entry() == com::S_OK;
  }();
  if (!ready) std::abort();
}

}  // namespace torven::fuzzing
