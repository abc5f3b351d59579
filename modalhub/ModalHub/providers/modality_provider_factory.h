// MHub::ModalityProviderFactory (ModalHub.ModalityProviderFactory): makes a
// modality provider by ProgID. The provider comes back uninitialised: the
// client calls Initialize next with the service provider to use.
#pragma once

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/interface_description.h"
#include "platform/com/object.h"

namespace torven::MHub {

class ModalityProviderFactory : public com::Dual<modalhub::IMHubModalityProviderFactory> {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubModalityProviderFactory, com::IDispatch>(this, iid);
  }

  com::HRESULT CreateModalityProvider(com::BSTR modalityProviderID,
                                      modalhub::IMHubModalityProvider** modalityProvider) override;

  virtual ~ModalityProviderFactory() = default;
};

}  // namespace torven::MHub
