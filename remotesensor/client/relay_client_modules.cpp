// The module table: one client provider record per server process
// (session, process), loaded from the relay table's Path.
#include <algorithm>

#include "platform/driver_trace.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "remotesensor/client/relay_client.h"
#include "remotesensor/settings/relay_registry.h"

namespace torven::remotesensor::client {

com::HRESULT CRelayClient::VCLoadModule(const VCIdentity& owner, const BioAPI_UUID& bsp_uuid) {
  std::unique_lock lock(module_table_lock_);
  auto key = OpenRBSPProviderKey(bsp_uuid);
  if (!key) return com::HRESULT_FROM_WIN32(key.error());
  auto path = QueryRBSPProviderPath(*key);
  if (!path) return com::HRESULT_FROM_WIN32(path.error());
  const auto path_text = platform::text::Utf16ToUtf8(*path);
  if (!path_text) return com::HRESULT_FROM_WIN32(platform::kErrorInvalidParameter);
  // A bare name loads from the modules folder only (our loader's rule).
  auto module = platform::Module::Load(*path_text);
  if (!module) return com::HRESULT_FROM_WIN32(module.error());
  const std::uint64_t use = ++module_uses_;
  if (const auto present = modules_.find(owner.Key()); present != modules_.end()) {
    present->second.last_use = use;  // a present key keeps its record
    return com::S_OK;
  }
  std::optional<std::uint64_t> dropped;
  if (modules_.size() >= module_limit_) dropped = DropLeastRecentlyUsedModule();
  auto record = std::make_shared<CBSPModule>(CBSPModule{std::move(*module), std::move(*path)});
  modules_.try_emplace(owner.Key(), std::move(record), use);
  lock.unlock();
  if (dropped) ForgetAttachments(*dropped);  // as its unload would
  return com::S_OK;
}

std::uint64_t CRelayClient::DropLeastRecentlyUsedModule() {
  auto oldest = modules_.begin();
  for (auto it = modules_.begin(); it != modules_.end(); ++it) {
    if (it->second.last_use < oldest->second.last_use) oldest = it;
  }
  const std::uint64_t key = oldest->first;
  platform::wdf::Trace("RemoteSensorClient: module table full, the record of session %u process %u dropped\n",
                       static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key));
  modules_.erase(oldest);
  return key;
}

void CRelayClient::VCUnloadModule(const VCIdentity& owner) {
  std::unique_lock lock(module_table_lock_);
  // The library goes once no running call holds the record.
  modules_.erase(owner.Key());
}

std::shared_ptr<CBSPModule> CRelayClient::VCFindModule(const VCIdentity& owner) const {
  std::shared_lock lock(module_table_lock_);
  const auto found = modules_.find(owner.Key());
  if (found == modules_.end()) return nullptr;
  found->second.last_use = ++module_uses_;
  return found->second.module;
}

void CRelayClient::VCUnloadAllModules() {
  {
    std::unique_lock lock(module_table_lock_);
    modules_.clear();
  }
  std::lock_guard guard(attachments_mutex_);
  attachment_owners_.clear();
  gui_contexts_.clear();
}

void CRelayClient::VCCancelRunning() {
  std::vector<std::pair<BioAPI_HANDLE, std::uint64_t>> running;
  {
    std::lock_guard guard(attachments_mutex_);
    running.assign(running_calls_.begin(), running_calls_.end());
  }
  // No provider-call lock: a load or unload waiting for these calls holds
  // its gate, and the calls end only through this cancel.
  for (const auto& [handle, key] : running) {
    const auto module = VCFindModule(VCIdentity{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), 0});
    if (module == nullptr) continue;
    const auto cancel = reinterpret_cast<BioSPI_Cancel_t>(module->module->Resolve("BioSPI_Cancel"));
    if (cancel != nullptr) (void)cancel(handle);
  }
}

void CRelayClient::SetModuleLimitForTesting(std::optional<std::size_t> records) {
  module_limit_ = std::max<std::size_t>(records.value_or(kMaxLoadedModules), 1);
}

std::size_t CRelayClient::loaded_modules() const {
  std::shared_lock lock(module_table_lock_);
  return modules_.size();
}

}  // namespace torven::remotesensor::client
