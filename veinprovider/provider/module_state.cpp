#include "veinprovider/provider/module_state.h"

#include "veinprovider/provider/identify_pool.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/provider_settings.h"
#include "veinprovider/provider/unit_events.h"

namespace torven::veinprovider {
namespace {

struct Module {
  bool attached = false;
  sync::RWLock lock;
  ModuleState state;
};

// Made on first use, so the load hook finds it whatever the order in which
// the module's statics are made.
Module& TheModule() {
  static Module module;
  return module;
}

}  // namespace

bool ModuleProcessAttach(const std::filesystem::path& module_file) {
  // A fresh module makes its pool from the settings read below. Touching the
  // pool's holder here also makes it before the load hook's object, so it
  // still exists when that object's teardown stops the pool.
  StopIdentifyPool();
  TheModule().state = ModuleState{};
  TheModule().attached = sync::RWLockInit(&TheModule().lock);
  if (!TheModule().attached) return false;
  LoadProviderSettings(module_file);
  return true;
}

void ModuleProcessDetach() {
  // The pool's threads run the module's code: they end before it is unmapped.
  StopIdentifyPool();
  if (TheModule().attached) (void)sync::RWLockDestroy(&TheModule().lock);
  TheModule().attached = false;
  TheModule().state = ModuleState{};
  ResetProviderSettings();
}

ModuleCall::ModuleCall(bool write)
    : write_(write),
      held_(TheModule().attached &&
            (write ? sync::RWLockWriteLock(&TheModule().lock) : sync::RWLockReadLock(&TheModule().lock))) {}

ModuleCall::~ModuleCall() { (void)Finish(BioAPI_OK); }

ModuleState& ModuleCall::state() { return TheModule().state; }

BioAPI_RETURN ModuleCall::Finish(BioAPI_RETURN result) {
  if (!held_) return result;
  const BioSPI_EventHandler handler = TheModule().state.callbacks.event_handler;
  held_ = false;
  const bool released =
      write_ ? sync::RWLockWriteUnlock(&TheModule().lock) : sync::RWLockReadUnlock(&TheModule().lock);
  for (const UnitEvent& event : std::exchange(events_, {})) RaiseUnitEvent(handler, event);
  return released ? result : kBspInternalError;
}

}  // namespace torven::veinprovider
