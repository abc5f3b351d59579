/*
 * Supplies the two things the abstract provider leaves open: the version answer and the ProgID
 * under which the component settings are looked up.
 */
#include "modalhub/ModalHub/providers/base_modality_provider.h"

#include "common/version_error/mhub_version.h"
#include "include/modalhub/modalhub_ids.h"

namespace torven::MHub {

HRESULT BaseModalityProvider::GetVersion(modalhub::IMHubVersion** ppVersion) {
  return Version::Create(modalhub::CLSID_MHubBaseModalityProvider, 1, 0, ppVersion);
}

HRESULT BaseModalityProvider::InitializeProviders() {
  return core_.CreateComponents(u"ModalHub.BaseModalityProvider");
}

}  // namespace torven::MHub
