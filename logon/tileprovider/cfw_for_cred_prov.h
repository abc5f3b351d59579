// CFWforCredProv: the credential provider's finger watcher. A finger on the
// sensor makes the provider start the finger-vein run by itself; suspend
// and stop requests end the watch; resume refreshes the tiles.
//
// It holds a plain pointer to the provider, which shuts the watcher down
// (joining its threads) before it frees anything the hooks use.
#pragma once

#include <string>

#include "logon/common/finger_watcher/finger_watcher.h"

namespace torven {

class LogonTileProvider;

class CFWforCredProv : public CFingerWatcher {
 public:
  // Shutdown(): no hook runs on a provider that is going.
  ~CFWforCredProv() override;

  // Keeps the provider and starts the threads.
  com::HRESULT Attach(LogonTileProvider* provider);

 protected:
  com::HRESULT OnFingerDetected() override;
  void OnSuspend() override;
  void OnResume() override;
  void OnStop() override;
  void OnWatchFailure(bool is_error, const std::u16string& text) override;

 private:
  LogonTileProvider* provider_ = nullptr;
};

}  // namespace torven
