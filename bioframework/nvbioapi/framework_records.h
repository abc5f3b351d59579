// The framework's records of loaded providers and their attachments.
//
// CLoadedBsp: one per loaded provider, in the module list in ascending order
// of module number. Its state says whether it may be used: a provider is
// "loading" from the moment its record exists until its BioSPI_BSPLoad has
// succeeded, "ready" then, and "unloading" from the last unload (or the
// final Terminate) until its module is freed and the record leaves the list.
// Other loads and unloads of the same UUID wait for the outcome rather than
// use a half-made or half-removed provider.
//
// Locks, in the order they are taken: the framework lock (module list and
// every record's state) -> the record's lock -> its group's lock -> an
// attachment's lock. Lookups release each upper lock once the next is held.
// Readers of a record's lock keep its module loaded (queries, detaches); the
// record's teardown takes it for writing. The inserted units and the handler
// list have small locks of their own that are never held while calling out,
// so a provider may raise events from any thread, during any call.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bioapi/bioapi_types.h"
#include "bioapi/uuid_text.h"
#include "bioframework/framework_platform/sem_rw_lock.h"
#include "bioframework/nvbioapi/entry_table.h"
#include "platform/module_loader.h"

namespace torven::bioframework {

struct CAttachment {
  CAttachment(BioAPI_HANDLE attachment_handle, BioAPI_VERSION attach_version)
      : handle(attachment_handle), version(attach_version) {}

  // Every call on the attachment holds it for reading while the provider runs.
  CSemRWLock lock;
  const BioAPI_HANDLE handle;
  std::uint8_t attached = 0;  // 1 once BioSPI_BSPAttach has succeeded
  const BioAPI_VERSION version;
  std::unique_ptr<BioSPIEntryTable> entry_table;
};

struct CInsertedUnit {
  BioAPI_UNIT_ID unit_id;
  BioAPI_CATEGORY category;
};

struct CAttachGroup {
  explicit CAttachGroup(BioAPI_HANDLE number) : module_number(number) {}

  CSemRWLock lock;  // guards `attachments`
  const BioAPI_HANDLE module_number;
  std::list<std::shared_ptr<CAttachment>> attachments;  // newest first

  std::mutex units_mutex;                  // guards `inserted_units`
  std::list<CInsertedUnit> inserted_units;  // newest first
};

struct CAppEventHandler {
  std::uint32_t references;
  BioAPI_EventHandler callback;  // may be null
  void* context;
};

enum class BspState { kLoading, kReady, kUnloading };

struct CLoadedBsp {
  CLoadedBsp(BioAPI_HANDLE number, const bioapi::UuidBytes& bsp_uuid)
      : module_number(number), uuid(bsp_uuid), group(number) {}

  const BioAPI_HANDLE module_number;
  const bioapi::UuidBytes uuid;
  BspState state = BspState::kLoading;  // guarded by the framework lock
  std::thread::id loader;               // the thread in BioSPI_BSPLoad; framework lock
  CSemRWLock lock;
  // Set while loading, before the record is ready; freed by the teardown.
  std::unique_ptr<platform::Module> module;
  CAttachGroup group;

  std::mutex handlers_mutex;  // guards the three members below
  std::list<CAppEventHandler> handlers;  // newest first
  std::vector<std::thread::id> delivering;  // threads calling the handlers now
  std::condition_variable deliveries_done;
};

}  // namespace torven::bioframework
