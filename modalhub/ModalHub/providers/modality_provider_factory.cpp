/*
 * Makes a modality provider from a ProgID by handing the whole job to the platform's class lookup,
 * whose HRESULT goes back unchanged; the out pointer is nulled before that lookup starts.
 */
#include "modalhub/ModalHub/providers/modality_provider_factory.h"

#include "platform/com/creation.h"

namespace torven::MHub {

com::HRESULT ModalityProviderFactory::CreateModalityProvider(com::BSTR modalityProviderID,
                                                             modalhub::IMHubModalityProvider** modalityProvider) {
  if (modalityProvider == nullptr) return com::E_POINTER;
  *modalityProvider = nullptr;
  return com::CreateInstanceByProgId(modalityProviderID, com::CLSCTX_ALL, modalhub::IMHubModalityProvider::kIid,
                                     reinterpret_cast<void**>(modalityProvider));
}

}  // namespace torven::MHub
