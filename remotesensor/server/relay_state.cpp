/*
 * Holds the process's single relay state behind an atomic pointer, from attach to detach. Inside
 * it, one mutex guards the loaded UUID and the local module, and the getters return copies, so
 * callers hold no lock while they use the result.
 */
#include "remotesensor/server/relay_state.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "remotesensor/protocol/vc_messages.h"

namespace torven::remotesensor {
namespace {

std::atomic<CRelayState*> the_state{nullptr};

}  // namespace

std::optional<std::array<std::uint8_t, 16>> CRelayState::LoadedUuid() const {
  std::lock_guard guard(mutex_);
  return uuid_;
}

void CRelayState::SetLoadedUuid(const BioAPI_UUID* uuid) {
  std::array<std::uint8_t, 16> bytes;
  std::memcpy(bytes.data(), uuid, bytes.size());
  std::lock_guard guard(mutex_);
  uuid_ = bytes;
}

void CRelayState::ClearLoadedUuid() {
  std::lock_guard guard(mutex_);
  uuid_.reset();
}

bool CRelayState::MayLoad(const BioAPI_UUID& uuid) const {
  std::lock_guard guard(mutex_);
  return !uuid_ || std::memcmp(uuid_->data(), uuid, uuid_->size()) == 0;
}

std::shared_ptr<CBSPModule> CRelayState::LocalModule() const {
  std::lock_guard guard(mutex_);
  return local_;
}

void CRelayState::SetLocalModule(std::shared_ptr<CBSPModule> module) {
  std::lock_guard guard(mutex_);
  local_ = std::move(module);
}

CRelayState* RelayState() { return the_state.load(); }

bool RelayProcessAttach() {
  // A repeated attach keeps the existing state and reports success.
  if (the_state.load() != nullptr) return true;
  auto* state = new (std::nothrow) CRelayState;
  if (state == nullptr) return false;
  the_state.store(state);
  return true;
}

void RelayProcessDetach() {
  // The pointer is taken out first, so RelayState() already answers null during the teardown and a
  // second detach finds nothing to do.
  CRelayState* state = the_state.exchange(nullptr);
  if (state == nullptr) return;
  // The flag decides, not the UUID, since a local load may save one too. The unload must be posted
  // before the delete destroys the link.
  if (state->loaded) {
    if (const auto uuid = state->LoadedUuid()) {
      CVCData_BSPUnload unload;
      std::memcpy(unload.bsp_uuid, uuid->data(), uuid->size());
      (void)state->link.PostRequest(VCDataType::kBSPUnload, unload);
    }
    state->link.ClearFrameworkHandlers();
  }
  delete state;  // stops the link
}

}  // namespace torven::remotesensor
