// The classes of the component doubles' server module, registered for a
// test, and the doubles the module made last, for the test to script.
#pragma once

#include <string>
#include <vector>

#include "platform/com/registration.h"
#include "platform/com/types.h"
#include "platform/text.h"
#include "tests/modalhub/authentication_provider_double.h"
#include "tests/modalhub/device_adapter_double.h"

namespace torven::testing {

inline constexpr com::CLSID kAdapterDoubleClass{
    0x28473E7B, 0x5793, 0x48C7, {0xA8, 0xC0, 0xB4, 0x02, 0xAC, 0x30, 0x1A, 0x0F}};
inline constexpr com::CLSID kAuthProviderDoubleClass{
    0x4EC7D3AC, 0x2D2F, 0x4394, {0x9F, 0xD6, 0xB0, 0x46, 0x67, 0xE6, 0xD6, 0x1C}};
// The authentication provider double in the outside network provider's place.
inline constexpr com::CLSID kNetworkAuthProviderDoubleClass{
    0x6B0E2D41, 0x93A7, 0x4C55, {0xB1, 0x3E, 0x2F, 0x80, 0x5C, 0x17, 0xD4, 0x69}};

inline constexpr com::CLSID kModalityProviderDoubleClass{
    0x7D3F0A51, 0x6C2B, 0x4E19, {0xA4, 0x8D, 0x31, 0x5C, 0x02, 0xE7, 0x9B, 0x46}};

// The module's export that hands out its newest doubles.
using NewestComponentDoublesFunction = void (*)(DeviceAdapterDouble** adapter,
                                                AuthenticationProviderDouble** auth_provider);

// The module's export that sets what the adapter doubles it makes from now
// on answer to Open.
using ScriptNewAdapterDoublesFunction = void (*)(com::HRESULT open_result);

// Registers the module's classes: "Torven.AdapterDouble",
// "Torven.AuthProviderDouble", "ModalHub.NetworkAuthenticationProvider" and
// "Torven.ModalityProviderDouble".
inline com::HRESULT RegisterComponentDoubles(const char* module_path) {
  const std::u16string module = platform::text::Utf8ToUtf16Lossy(module_path);
  const com::ClassRegistration classes[] = {
      {kAdapterDoubleClass, u"Torven.AdapterDouble", u"adapter double", nullptr, {}},
      {kAuthProviderDoubleClass, u"Torven.AuthProviderDouble", u"authentication provider double", nullptr, {}},
      {kNetworkAuthProviderDoubleClass, u"ModalHub.NetworkAuthenticationProvider",
       u"network authentication provider double", nullptr, {}},
      {kModalityProviderDoubleClass, u"Torven.ModalityProviderDouble", u"modality provider double", nullptr, {}},
  };
  for (const com::ClassRegistration& registration : classes) {
    if (const com::HRESULT hr = com::RegisterClass(registration, module); com::FAILED(hr)) return hr;
  }
  return com::S_OK;
}

// The failure the doubles are scripted to answer with.
inline constexpr com::HRESULT kScriptedFailure = com::MakeHresult(0x80041234);

// The numbers of the errors a modality provider's last call left.
inline std::vector<com::LONG> ErrorNumbers(modalhub::IMHubModalityProvider* provider) {
  com::ComPtr<modalhub::IMHubDispatchCollection> errors;
  if (provider->get_Errors(errors.Receive()) != com::S_OK) return {-1};
  return ErrorNumbers(errors.get());
}

inline bool IsTrue(const com::Variant& result) {
  return result->vt == com::VT_BOOL && result->boolVal == com::VARIANT_TRUE;
}

}  // namespace torven::testing
