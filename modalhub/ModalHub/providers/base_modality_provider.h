// MHub::BaseModalityProvider (ModalHub.BaseModalityProvider): the registered
// modality provider that uses the base unchanged, with the components its
// own settings name.
#pragma once

#include "modalhub/ModalHub/providers/abstract_modality_provider.h"

namespace torven::MHub {

class BaseModalityProvider : public AbstractModalityProvider<modalhub::IMHubBaseModalityProvider> {
 public:
  // Version 1.0 of ModalHubLib, for this class.
  HRESULT GetVersion(modalhub::IMHubVersion** ppVersion) override;

 protected:
  HRESULT InitializeProviders() override;
};

}  // namespace torven::MHub
