// CTRVDbMng with the framework's device adapters and modality-provider
// factory replaced by doubles (every other object is ModalHub's own), and
// the factory double that hands out a scripted modality provider.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "useradmin/manager/trv_db_mng.h"

namespace torven::useradmin::fixture {

// Hands out the provider it holds and remembers the ProgID asked for.
class FactoryDouble : public com::Dual<modalhub::IMHubModalityProviderFactory> {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubModalityProviderFactory, com::IDispatch>(this, iid);
  }
  com::HRESULT CreateModalityProvider(com::BSTR id, modalhub::IMHubModalityProvider** provider) override {
    asked.emplace_back(com::BstrView(id));
    if (provider == nullptr) return com::E_POINTER;
    made.get()->AddRef();
    *provider = made.get();
    return com::S_OK;
  }

  com::ComPtr<modalhub::IMHubModalityProvider> made;
  std::vector<std::u16string> asked;
};

// The manager with the adapters and the factory replaced by doubles.
class ManagerOverDoubles : public CTRVDbMng {
 public:
  com::ComPtr<modalhub::IMHubDeviceAdapter> automatic;  // ModalHub.AutoTorvenDeviceAdapter
  com::ComPtr<modalhub::IMHubDeviceAdapter> own;        // ModalHub.Q410DeviceAdapter
  com::ComPtr<modalhub::IMHubModalityProviderFactory> factory;
  std::vector<std::u16string> created;

 protected:
  com::HRESULT CreateObject(const char16_t* prog_id, const com::IID& iid, void** object) override {
    const std::u16string_view id(prog_id);
    com::IUnknown* double_made = nullptr;
    if (id == u"ModalHub.AutoTorvenDeviceAdapter") double_made = automatic.get();
    if (id == u"ModalHub.Q410DeviceAdapter") double_made = own.get();
    if (id == u"ModalHub.ModalityProviderFactory") double_made = factory.get();
    if (double_made == nullptr) return CTRVDbMng::CreateObject(prog_id, iid, object);
    created.emplace_back(id);
    return double_made->QueryInterface(iid, object);
  }
};

}  // namespace torven::useradmin::fixture
