#include "bioframework/cryptobridge/wrapper_process.h"

#include <exception>
#include <filesystem>
#include <string>

#include "platform/machine_root.h"

namespace torven::cryptobridge {
namespace {

std::unique_ptr<CAppContext> MakeContext(SettingsCache& caches) noexcept {
  try {
    return std::make_unique<CAppContext>(caches);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Made at load: the stand-in for the process attach.
WrapperProcess the_process;

}  // namespace

WrapperProcess::WrapperProcess() noexcept
    : administration_(MakeContext(caches_)), provider_(MakeContext(caches_)) {
  if (!administration_ || !provider_) return;
  try {
    const std::string host = HostApplicationName();
    // A machine without a machine root has no settings; looking for them
    // would create its registry.
    std::error_code error;
    if (!std::filesystem::is_directory(platform::MachineRoot(), error)) {
      (void)administration_->SetApplication(host);
      (void)provider_->SetApplication(host);
      return;
    }
    if (administration_->SetApplication(host)) (void)administration_->BuildSettingsPassword();
    provider_->LoadSettings(host);
  } catch (const std::exception&) {
    // A context that could not be set up answers its calls with their codes.
  }
}

WrapperProcess& TheWrapperProcess() { return the_process; }

}  // namespace torven::cryptobridge
