// The spying provider (relay_spy_provider.cpp) as the client PC's provider
// of the relay fuzz targets: registered in the relay table of the fuzz
// run's machine root under kRelaySpyUuid, and kept loaded.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "bioapi/bioapi_types.h"
#include "fuzz/fuzz_machine_root.h"
#include "platform/module_loader.h"
#include "remotesensor/settings/relay_registry.h"

namespace torven::fuzzing {

inline constexpr BioAPI_UUID kRelaySpyUuid = {0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5,
                                              0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42};

// The number of blocks the spy handed out that are not back yet.
using RelaySpyOutstanding = std::size_t (*)();

inline RelaySpyOutstanding PrepareRelaySpy() {
  PrepareFuzzMachineRoot();
  auto key = platform::registry::Key::Create(
      platform::registry::Hive::kLocalMachine,
      std::string(remotesensor::kRBSPRootKeyPath) + "\\{e41a9357-67df-44d5-80e3-64935d21b642}",
      platform::registry::Access::kAll);
  if (!key.ok() || !key->SetString("Path", RELAY_SPY_PROVIDER).ok()) std::abort();
  static std::unique_ptr<platform::Module> spy = std::move(platform::Module::Load(RELAY_SPY_PROVIDER).value());
  return reinterpret_cast<RelaySpyOutstanding>(spy->Resolve("RelaySpy_Outstanding"));
}

}  // namespace torven::fuzzing
