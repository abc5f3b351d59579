// The provider's state in one process: made by the module's load hook,
// loaded by BioSPI_BSPLoad (counted: the framework and the remote sensor
// relay may both load it in one process) and unloaded by the last
// BioSPI_BSPUnload.
//
// Every entry point that touches sessions runs as a ModuleCall, which holds
// the module lock for reading (load and unload hold it for writing) and
// raises the unit events noted during the call only after giving it back,
// so an event handler may call the provider again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "bioapi/bioapi_types.h"
#include "common/sync/rw_lock.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider {

struct FrameworkCallbacks {
  BioSPI_EventHandler event_handler = nullptr;
  BioSPI_BFP_ENUMERATION_HANDLER bfp_enumeration = nullptr;
  BioSPI_MEMORY_FREE_HANDLER memory_free = nullptr;
};

struct ModuleState {
  std::uint32_t load_count = 0;
  FrameworkCallbacks callbacks;              // of the first load, kept until the last unload
  std::vector<BioAPI_UNIT_ID> SensorUnitList;  // each id once, in discovery order
  std::unique_ptr<SessionList> sessions;     // while loaded

  bool loaded() const { return load_count > 0; }
};

// The library entry point's work. Attach resets the state, makes the module
// lock and reads the settings of the module at `module_file`; false when the
// lock cannot be made (every entry point then answers 0x01000101). Detach
// stops the identification pool, ends every session and destroys the lock.
bool ModuleProcessAttach(const std::filesystem::path& module_file);
void ModuleProcessDetach();

class ModuleCall {
 public:
  explicit ModuleCall(bool write = false);
  ~ModuleCall();
  ModuleCall(const ModuleCall&) = delete;
  ModuleCall& operator=(const ModuleCall&) = delete;

  bool held() const { return held_; }
  ModuleState& state();
  PendingEvents& events() { return events_; }

  // Gives the module lock back (0x01000101 in place of `result` when that
  // fails), then raises the noted unit events to the module's handler.
  BioAPI_RETURN Finish(BioAPI_RETURN result);

 private:
  bool write_;
  bool held_;
  PendingEvents events_;
};

// Runs `work(sessions, events)` as a ModuleCall; 0x0100011A while the
// provider is not loaded (no session can exist).
template <class Work>
BioAPI_RETURN OnSessions(Work&& work) {
  ModuleCall call;
  if (!call.held()) return BioAPI_BSP_ERROR_BASE | BioAPIERR_INTERNAL_ERROR;
  SessionList* sessions = call.state().sessions.get();
  if (sessions == nullptr) return call.Finish(BioAPI_BSP_ERROR_BASE | BioAPIERR_INVALID_BSP_HANDLE);
  return call.Finish(work(*sessions, call.events()));
}

}  // namespace torven::veinprovider
