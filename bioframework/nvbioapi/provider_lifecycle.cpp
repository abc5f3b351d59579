#include "bioframework/nvbioapi/provider_lifecycle.h"

#include <cstring>
#include <list>
#include <string>
#include <thread>

#include "bioapi/biospi.h"
#include "bioframework/framework_platform/framework_platform.h"
#include "bioframework/nvbioapi/attachments.h"
#include "bioframework/nvbioapi/component_registry.h"
#include "bioframework/nvbioapi/framework_memory.h"
#include "bioframework/nvbioapi/framework_state.h"

namespace torven::bioframework {
namespace {

BioAPI_RETURN CheckProviderArguments(const BioAPI_UUID* bsp_uuid, BioAPI_EventHandler callback) {
  if (const BioAPI_RETURN result = Framework().life.CheckInitialized(); result != BioAPI_OK) return result;
  if (IsReadable(bsp_uuid, sizeof(BioAPI_UUID)) != BioAPI_OK) return BioAPIERR_INVALID_INPUT_POINTER;
  if (bioapi::IsNilUuid(*bsp_uuid)) return BioAPIERR_INVALID_UUID;
  if (callback != nullptr && IsCallable(reinterpret_cast<const void*>(callback)) != BioAPI_OK) {
    return BioAPIERR_INVALID_INPUT_POINTER;
  }
  return BioAPI_OK;
}

// Takes a record out of the module list (a failed load, or the end of a teardown).
void Unlist(CLoadedBsp& record) { Framework().modules.Write().Unlink(record); }

// Detaches every attachment, unloads the provider and frees its module; the
// record is marked unloading and stays listed until the end. The provider's
// BioSPI_BSPUnload code, or 0x106 when it lacks the entry point.
BioAPI_RETURN TearDown(const std::shared_ptr<CLoadedBsp>& record) {
  EndEventDelivery(*record);
  BioAPI_RETURN result = BioAPI_OK;
  {
    LockHold record_hold;  // waits for queries and detaches that keep the module loaded
    (void)record_hold.Take(record->lock, LockMode::kWrite);
    std::list<std::shared_ptr<CAttachment>> attachments;
    {
      LockHold group_hold;
      (void)group_hold.Take(record->group.lock, LockMode::kWrite);
      attachments.swap(record->group.attachments);
    }
    for (const auto& attachment : attachments) {  // newest first
      LockHold attachment_hold;  // waits for the calls running on it
      (void)attachment_hold.Take(attachment->lock, LockMode::kWrite);
      (void)DetachAtProvider(*record, *attachment);
    }
    const BioAPI_UUID& uuid = *reinterpret_cast<const BioAPI_UUID*>(record->uuid.data());
    auto* unload = reinterpret_cast<BioSPI_BSPUnload_t>(ResolveEntry(*record->module, "BioSPI_BSPUnload"));
    result = unload != nullptr ? unload(&uuid) : BioAPIERR_FUNCTION_NOT_SUPPORTED;
    (void)FreeModule(std::move(record->module));
  }
  Unlist(*record);
  return result;
}

// Loads the module at the registered Path. 0x109 when the provider is not
// registered, 0x202 when the module cannot be loaded.
BioAPI_RETURN LoadProviderModule(const BioAPI_UUID& uuid, std::unique_ptr<platform::Module>& module) {
  std::string path;
  if (ReadBspPath(uuid, path) != BioAPI_OK) return BioAPIERR_INVALID_UUID;
  return LoadModule(path.c_str(), module);
}

// Runs BioSPI_BSPLoad for a record in state loading and settles its state.
BioAPI_RETURN FinishLoad(const std::shared_ptr<CLoadedBsp>& record, const BioAPI_UUID* bsp_uuid) {
  auto* load = reinterpret_cast<BioSPI_BSPLoad_t>(ResolveEntry(*record->module, "BioSPI_BSPLoad"));
  const BioAPI_RETURN result = load != nullptr
                                   ? load(bsp_uuid, FrameworkEventHandler, EnumerateBfps, FreeFrameworkBlock)
                                   : BioAPIERR_INTERNAL_ERROR;
  if (result != BioAPI_OK) {
    Unlist(*record);
    EndEventDelivery(*record);  // of units the provider reported before it failed
    (void)FreeModule(std::move(record->module));
    return result;
  }
  ModuleTable::Writer writer = Framework().modules.Write();
  record->loader = std::thread::id{};
  writer.SetState(*record, BspState::kReady);
  return BioAPI_OK;
}

}  // namespace

BioAPI_RETURN InitFramework(BioAPI_VERSION version) {
  FrameworkState& framework = Framework();
  return framework.life.Init(version, framework.modules);
}

BioAPI_RETURN TerminateFramework() {
  FrameworkState& framework = Framework();
  bool shut_down = false;
  if (const BioAPI_RETURN result = framework.life.BeginTerminate(shut_down); result != BioAPI_OK) return result;
  if (!shut_down) return BioAPI_OK;
  for (const auto& record : framework.modules.Close()) (void)TearDown(record);
  framework.delivery_threads.WaitAll();
  framework.life.EndShutdown();
  return BioAPI_OK;
}

BioAPI_RETURN LoadBsp(const BioAPI_UUID* bsp_uuid, BioAPI_EventHandler callback, void* context) {
  if (const BioAPI_RETURN result = CheckProviderArguments(bsp_uuid, callback); result != BioAPI_OK) return result;
  ModuleTable& modules = Framework().modules;
  const bioapi::UuidBytes uuid = bioapi::ToUuidBytes(*bsp_uuid);
  std::unique_ptr<platform::Module> module;  // loaded outside the lock, for a provider not yet listed
  for (;;) {
    ModuleTable::Writer writer = modules.Write();
    if (!writer.open()) return BioAPIERR_FRAMEWORK_NOT_INITIALIZED;
    if (std::shared_ptr<CLoadedBsp> record = writer.Find(uuid)) {
      // The loading thread itself may get here from a handler of an event
      // the provider raises inside BioSPI_BSPLoad; it must not wait for itself.
      if (record->state == BspState::kReady || record->loader == std::this_thread::get_id()) {
        return AddAppEventHandler(*record, callback, context);
      }
      const std::uint64_t seen = writer.changes();
      writer.Release();
      modules.WaitForChange(seen);  // another thread is loading or unloading it
      continue;
    }
    if (!module) {
      writer.Release();
      if (const BioAPI_RETURN result = LoadProviderModule(*bsp_uuid, module); result != BioAPI_OK) return result;
      continue;  // look again: another load may have listed it meanwhile
    }
    std::shared_ptr<CLoadedBsp> record;
    if (writer.Create(uuid, record) != BioAPI_OK) return BioAPIERR_INVALID_UUID;
    if (const BioAPI_RETURN result = AddAppEventHandler(*record, callback, context); result != BioAPI_OK) {
      writer.Unlink(*record);
      return result;
    }
    record->module = std::move(module);
    record->loader = std::this_thread::get_id();
    writer.Release();
    return FinishLoad(record, bsp_uuid);
  }
}

BioAPI_RETURN UnloadBsp(const BioAPI_UUID* bsp_uuid, BioAPI_EventHandler callback, void* context) {
  if (const BioAPI_RETURN result = CheckProviderArguments(bsp_uuid, callback); result != BioAPI_OK) return result;
  ModuleTable& modules = Framework().modules;
  const bioapi::UuidBytes uuid = bioapi::ToUuidBytes(*bsp_uuid);
  std::shared_ptr<CLoadedBsp> record;
  bool now_empty = false;
  for (;;) {
    ModuleTable::Writer writer = modules.Write();
    record = writer.Find(uuid);
    if (!record || record->loader == std::this_thread::get_id()) return BioAPIERR_BSP_NOT_LOADED;
    if (record->state == BspState::kReady) {
      if (const BioAPI_RETURN result = RemoveAppEventHandler(*record, callback, context, now_empty);
          result != BioAPI_OK) {
        return result;
      }
      break;
    }
    const std::uint64_t seen = writer.changes();
    writer.Release();
    modules.WaitForChange(seen);
  }
  // Once this returns, the application may free the context it unloaded.
  WaitForDeliveries(*record);
  if (!now_empty) return BioAPI_OK;
  {
    // Unload only if nobody registered again meanwhile and nobody else
    // (another unload, Terminate) has taken the provider down.
    ModuleTable::Writer writer = modules.Write();
    if (writer.Find(uuid) != record || record->state != BspState::kReady || HasAppEventHandlers(*record)) {
      return BioAPI_OK;
    }
    writer.SetState(*record, BspState::kUnloading);
  }
  return TearDown(record);
}

}  // namespace torven::bioframework
