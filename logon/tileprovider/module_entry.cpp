// LogonTileProvider.dll's entry points: LogonUI asks DllGetClassObject for
// either class id and gets a factory of the one provider class. The module
// registers nothing itself: the setup program imports the .reg file beside
// it.
#include "logon/common/module_resources.h"
#include "logon/resources/logon_resources.h"
#include "logon/tileprovider/logon_tile_provider.h"
#include "logon/tileprovider/provider_ids.h"
#include "platform/com/class_factory.h"
#include "platform/com/module_lock.h"
#include "platform/module_loader.h"

namespace torven {
namespace {

using com::HRESULT;

// The class factory; refuses aggregation.
class CClassFactory : public com::IClassFactory {
 public:
  static constexpr HRESULT kNullOutResult = com::E_INVALIDARG;
  void* FindInterface(const com::IID& iid) { return com::InterfaceFor<com::IClassFactory>(this, iid); }

  HRESULT CreateInstance(com::IUnknown* outer, const com::IID& iid, void** object) override {
    if (object == nullptr) return com::E_INVALIDARG;
    *object = nullptr;
    if (outer != nullptr) return com::CLASS_E_NOAGGREGATION;
    return com::ComObject<LogonTileProvider>::Create(nullptr, iid, object);
  }
  HRESULT LockServer(com::BOOL lock) override {
    if (lock != 0) {
      com::LockModule();
    } else {
      com::UnlockModule();
    }
    return com::S_OK;
  }
};

}  // namespace
}  // namespace torven

// Keeps the module's resources for its strings and pictures.
extern "C" __attribute__((visibility("default"))) torven::com::BOOL DllMain(void* /*module*/, std::uint32_t reason,
                                                                            void* /*reserved*/) {
  if (reason == torven::platform::kDllProcessAttach) {
    torven::logon::SetModuleResources(&torven::logon::CredProvResources());
  }
  return 1;
}

extern "C" __attribute__((visibility("default"))) torven::com::HRESULT DllCanUnloadNow() {
  return torven::com::ModuleCanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) torven::com::HRESULT DllGetClassObject(
    const torven::com::CLSID& clsid, const torven::com::IID& iid, void** object) {
  if (object == nullptr) return torven::com::E_INVALIDARG;
  *object = nullptr;
  if (clsid != torven::logon::kClsidLogonTileProvider && clsid != torven::logon::kClsidLogonTileProvider2) {
    return torven::com::CLASS_E_CLASSNOTAVAILABLE;
  }
  return torven::com::ComObject<torven::CClassFactory>::Create(nullptr, iid, object);
}
