// Loading and unloading, and BioSPI_Free: in a remote session the load
// starts the link and relays, elsewhere it loads the local provider named by
// the relay table and forwards.
#include <cstring>

#include "platform/session.h"
#include "platform/text.h"
#include "remotesensor/server/entry_frame.h"
#include "remotesensor/server/relay_memory.h"
#include "remotesensor/settings/relay_registry.h"

using namespace torven::remotesensor;
namespace com = torven::com;

namespace torven::remotesensor {

void PostCancel(BioAPI_HANDLE handle) {
  CRelayState* state = RelayState();
  if (state == nullptr) return;
  CVCData_Cancel cancel;
  cancel.bsp_handle = handle;
  (void)state->link.PostRequest(VCDataType::kCancel, cancel);
}

}  // namespace torven::remotesensor

namespace {

// Serialises loads and unloads of the process: a second load must see what
// the first saved.
std::mutex lifecycle_mutex;

BioAPI_RETURN RemoteLoad(CRelayState& state, const BioAPI_UUID* uuid, BioSPI_EventHandler event_handler,
                         BioSPI_BFP_ENUMERATION_HANDLER bfp_handler, BioSPI_MEMORY_FREE_HANDLER free_handler) {
  // Checked before the link is touched: a bad load leaves a link that other
  // calls use as it was.
  if (uuid == nullptr || event_handler == nullptr || bfp_handler == nullptr || free_handler == nullptr) {
    return kBadInput;
  }
  if (com::FAILED(state.link.Start())) return kLinkNotStarted;
  state.link.SaveFrameworkHandlers({event_handler, bfp_handler, free_handler});
  CVCData_BSPLoad message;
  std::memcpy(message.bsp_uuid, uuid, sizeof(BioAPI_UUID));
  message.event_handler = PresenceOf(reinterpret_cast<const void*>(event_handler));
  message.bfp_enumeration_handler = PresenceOf(reinterpret_cast<const void*>(bfp_handler));
  message.memory_free_handler = PresenceOf(reinterpret_cast<const void*>(free_handler));
  const com::HRESULT sent = state.link.SendRequest(VCDataType::kBSPLoad, message);
  if (com::FAILED(sent)) {
    state.link.ClearFrameworkHandlers();
    (void)state.link.Stop();
    return sent == com::E_ABORT ? kCallAborted : kCallFailed;
  }
  state.loaded = true;
  state.SetLoadedUuid(uuid);
  return message.result;
}

// The local provider of `uuid` from the relay table, loaded; or the code.
BioAPI_RETURN LoadLocalModule(const BioAPI_UUID& uuid, std::shared_ptr<CBSPModule>& loaded) {
  auto key = OpenRBSPProviderKey(uuid);
  if (!key) return kLoadFailed;
  auto path = QueryRBSPProviderPath(*key);
  if (!path) return kLoadFailed;
  const auto path_text = torven::platform::text::Utf16ToUtf8(*path);
  if (!path_text) return kLoadFailed;
  auto module = torven::platform::Module::Load(*path_text);
  if (!module) return kLoadFailed;
  loaded = std::make_shared<CBSPModule>();
  loaded->module = std::move(*module);
  loaded->path = std::move(*path);
  return BioAPI_OK;
}

BioAPI_RETURN LocalLoad(CRelayState& state, const BioAPI_UUID* uuid, BioSPI_EventHandler event_handler,
                        BioSPI_BFP_ENUMERATION_HANDLER bfp_handler, BioSPI_MEMORY_FREE_HANDLER free_handler) {
  if (uuid == nullptr) return kLoadFailed;
  std::shared_ptr<CBSPModule> local = state.LocalModule();
  if (local == nullptr) {
    if (const BioAPI_RETURN made = LoadLocalModule(*uuid, local); made != BioAPI_OK) return made;
  }
  const auto load = reinterpret_cast<decltype(&BioSPI_BSPLoad)>(local->module->Resolve("BioSPI_BSPLoad"));
  if (load == nullptr) return kMissingEntry;
  const BioAPI_RETURN result = load(uuid, event_handler, bfp_handler, free_handler);
  // The module stays loaded whatever the provider answered.
  ++local->loads;
  state.SetLocalModule(local);
  state.SetLoadedUuid(uuid);
  return result;
}

BioAPI_RETURN RemoteUnload(CRelayState& state, const BioAPI_UUID* uuid) {
  if (uuid == nullptr) return kBadInput;
  CVCData_BSPUnload message;
  std::memcpy(message.bsp_uuid, uuid, sizeof(BioAPI_UUID));
  com::HRESULT sent = com::E_FAIL;
  try {
    sent = state.link.SendRequest(VCDataType::kBSPUnload, message);
  } catch (const std::bad_alloc&) {
  }
  state.link.ClearFrameworkHandlers();
  (void)state.link.Stop();
  state.loaded = false;
  state.ClearLoadedUuid();
  return com::SUCCEEDED(sent) ? message.result : BioAPI_OK;
}

BioAPI_RETURN LocalUnload(CRelayState& state, const BioAPI_UUID* uuid) {
  const std::shared_ptr<CBSPModule> local = state.LocalModule();
  if (local == nullptr) return kNotLoaded;
  const auto unload = reinterpret_cast<decltype(&BioSPI_BSPUnload)>(local->module->Resolve("BioSPI_BSPUnload"));
  if (unload == nullptr) return kMissingEntry;
  const BioAPI_RETURN result = unload(uuid);
  if (--local->loads == 0) {
    state.SetLocalModule(nullptr);  // the library goes once no call uses it
    state.ClearLoadedUuid();
  }
  return result;
}

}  // namespace

extern "C" {

BioAPI_RETURN BioSPI_BSPLoad(const BioAPI_UUID* BSPUuid, BioSPI_EventHandler BioAPINotifyCallback,
                             BioSPI_BFP_ENUMERATION_HANDLER BFPEnumerationHandler,
                             BioSPI_MEMORY_FREE_HANDLER MemoryFreeHandler) {
  CRelayState* state = RelayState();
  if (state == nullptr) return kMissingEntry;
  std::lock_guard guard(lifecycle_mutex);
  const bool remote = torven::platform::IsRemoteSession();
  // One provider per process: a second UUID would take over the first one's
  // handlers and module.
  if (BSPUuid != nullptr && !state->MayLoad(*BSPUuid)) return kLoadFailed;
  state->mode = remote ? RelayMode::kRemote : RelayMode::kLocal;
  return remote ? RemoteLoad(*state, BSPUuid, BioAPINotifyCallback, BFPEnumerationHandler, MemoryFreeHandler)
                : LocalLoad(*state, BSPUuid, BioAPINotifyCallback, BFPEnumerationHandler, MemoryFreeHandler);
}

BioAPI_RETURN BioSPI_BSPUnload(const BioAPI_UUID* BSPUuid) {
  CRelayState* state = RelayState();
  if (state == nullptr) return kMissingEntry;
  std::lock_guard guard(lifecycle_mutex);
  return IsRemote() ? RemoteUnload(*state, BSPUuid) : LocalUnload(*state, BSPUuid);
}

BioAPI_RETURN BioSPI_Free(void* Ptr) {
  if (Ptr == nullptr || RelayFree(Ptr)) return BioAPI_OK;
  // Not a block of ours: the local provider's, or nobody's.
  return IsRemote() ? kBadInput : TORVEN_RELAY_FORWARD(Free, Ptr);
}

}  // extern "C"
