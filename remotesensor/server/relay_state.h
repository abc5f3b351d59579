// CRelayState: the relay provider's state in one process, made when the
// module is loaded into the process and destroyed when it is unloaded: the
// mode chosen at each BioSPI_BSPLoad (remote in a remote session, else
// local), the loaded flag and saved UUID of a remote load, the channel link,
// and the local provider (CBSPModule) that a local load brought in.
//
// One provider per process: once a load under one UUID has succeeded, a load
// under another is refused (0x01000202) until the first is unloaded, so the
// first provider's calls never reach the second. The local module is shared
// by the calls that use it, so an unload on one thread never pulls it out
// from under a call on another.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bioapi/bioapi_types.h"
#include "platform/module_loader.h"
#include "remotesensor/server/vc_link.h"

namespace torven::remotesensor {

enum class RelayMode { kNone, kRemote, kLocal };

// The local provider: its module and the path read from the relay table.
struct CBSPModule {
  std::unique_ptr<platform::Module> module;
  std::u16string path;
  std::uint32_t loads = 0;  // successful local loads not yet unloaded
};

class CRelayState {
 public:
  CVCLink link;
  std::atomic<RelayMode> mode{RelayMode::kNone};
  std::atomic<bool> loaded{false};  // a remote load got its reply

  // The UUID of the provider loaded now (remote or local), if any.
  std::optional<std::array<std::uint8_t, 16>> LoadedUuid() const;
  void SetLoadedUuid(const BioAPI_UUID* uuid);
  void ClearLoadedUuid();
  // True when `uuid` may be loaded: nothing is loaded, or this same UUID.
  bool MayLoad(const BioAPI_UUID& uuid) const;

  std::shared_ptr<CBSPModule> LocalModule() const;
  void SetLocalModule(std::shared_ptr<CBSPModule> module);

 private:
  mutable std::mutex mutex_;
  std::optional<std::array<std::uint8_t, 16>> uuid_;
  std::shared_ptr<CBSPModule> local_;
};

// The process's relay state; null outside attach and detach.
CRelayState* RelayState();

// The library's process attach and detach: false when the state cannot be
// made. Detach posts an unload for a remote load still in place, then stops
// the link.
bool RelayProcessAttach();
void RelayProcessDetach();

}  // namespace torven::remotesensor
