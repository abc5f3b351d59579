// The wrapper's state in a process: the two application contexts and the
// caches they share, made when the library is loaded and destroyed when it
// is unloaded (the stand-in for the DLL's process attach and detach).
//
// At load the administration context takes the host program's identity and
// builds the settings key password; the provider context does the same and
// loads the host's settings into the caches (when the machine root exists at
// all: looking would create it). Nothing of this is reported: a
// context without identity, password or settings answers its calls with the
// codes of the operations that need them.
//
// One mutex serialises every export: the caches and the administration
// context's application are shared and sticky, so no two calls may overlap.
#pragma once

#include <memory>
#include <mutex>

#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/export_frame.h"
#include "bioframework/cryptobridge/settings_cache.h"

namespace torven::cryptobridge {

class WrapperProcess {
 public:
  WrapperProcess() noexcept;
  WrapperProcess(const WrapperProcess&) = delete;
  WrapperProcess& operator=(const WrapperProcess&) = delete;

  // Runs an NvBioSPI_* export's work on the administration context.
  template <class Work>
  BioAPI_RETURN Administer(Work&& work) {
    std::lock_guard hold(lock_);
    ForgetApplicationKey();
    return RunExport(administration_.get(), std::forward<Work>(work));
  }
  // Runs an NvBioFPI_* export's work on the provider context.
  template <class Work>
  BioAPI_RETURN Provide(Work&& work) {
    std::lock_guard hold(lock_);
    ForgetApplicationKey();
    return RunExport(provider_.get(), std::forward<Work>(work));
  }
  // Runs NvBioFPI_DecryptBIR's work on the provider context. A run of
  // decryptions with no other export between them (the population of one
  // identification: the provider checks the operation before each one)
  // confirms that the application key exists once, not once per record.
  template <class Work>
  BioAPI_RETURN ProvideDecryption(Work&& work) {
    std::lock_guard hold(lock_);
    return RunExport(provider_.get(), std::forward<Work>(work));
  }

 private:
  void ForgetApplicationKey() {
    if (provider_) provider_->ForgetApplicationKey();
  }

  std::mutex lock_;
  SettingsCache caches_;
  std::unique_ptr<CAppContext> administration_;
  std::unique_ptr<CAppContext> provider_;
};

// The one made when the library was loaded.
WrapperProcess& TheWrapperProcess();

}  // namespace torven::cryptobridge
