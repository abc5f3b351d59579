/*
 * Turns the finger watcher's events into calls on the tile provider, and ends the watch on suspend
 * and stop.
 */
#include "logon/tileprovider/cfw_for_cred_prov.h"

#include "logon/tileprovider/logon_tile_provider.h"

namespace torven {

namespace {

constexpr std::uint32_t kIdsWatchPaused = 801;
constexpr std::uint32_t kIdsWatchStopped = 802;

}  // namespace

// Shutdown has to run here: once this destructor is done, virtual calls no longer reach the
// overrides below.
CFWforCredProv::~CFWforCredProv() { Shutdown(); }

com::HRESULT CFWforCredProv::Attach(LogonTileProvider* provider) {
  // Set before Start, so that a hook run by a new thread finds the provider.
  provider_ = provider;
  return Start();
}

com::HRESULT CFWforCredProv::OnFingerDetected() {
  if (provider_ != nullptr) provider_->NotifyFingerDetected();
  return com::S_OK;
}

void CFWforCredProv::OnSuspend() { static_cast<void>(StopWatching()); }

void CFWforCredProv::OnResume() {
  if (provider_ != nullptr) provider_->RaiseCredentialsChanged();
}

void CFWforCredProv::OnStop() { static_cast<void>(StopWatching()); }

void CFWforCredProv::OnWatchFailure(bool is_error, const std::u16string& text) {
  ReportWatchFailure(is_error, text, kIdsWatchPaused, kIdsWatchStopped);
}

}  // namespace torven
