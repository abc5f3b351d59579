// A server module of the scripted device adapter, authentication provider
// and modality provider, so that their callers can create them from their
// settings, and in the finger-vein device adapter's place
// (CLSID_Q410DeviceAdapter) for the automatic adapter. Tests register its
// classes themselves (RegisterComponentDoubles) and script the doubles a
// provider made through NewestComponentDoubles and ScriptNewAdapterDoubles.
#include "include/modalhub/modalhub_ids.h"
#include "platform/com/class_factory.h"
#include "tests/modalhub/authentication_provider_double.h"
#include "tests/modalhub/device_adapter_double.h"
#include "tests/modalhub/modality_provider/component_doubles.h"
#include "tests/modalhub/modality_provider_double.h"

extern "C" __attribute__((visibility("default"))) torven::com::HRESULT DllGetClassObject(
    torven::com::REFCLSID clsid, torven::com::REFIID iid, void** object) {
  using namespace torven;
  if (clsid == testing::kAdapterDoubleClass || clsid == modalhub::CLSID_Q410DeviceAdapter) return com::GetClassFactory<testing::DeviceAdapterDouble>(iid, object);
  if (clsid == testing::kAuthProviderDoubleClass || clsid == testing::kNetworkAuthProviderDoubleClass) {
    return com::GetClassFactory<testing::AuthenticationProviderDouble>(iid, object);
  }
  if (clsid == testing::kModalityProviderDoubleClass) {
    return com::GetClassFactory<testing::ModalityProviderDouble>(iid, object);
  }
  return com::CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) torven::com::HRESULT DllCanUnloadNow() {
  return torven::com::ModuleCanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) void NewestComponentDoubles(
    torven::testing::DeviceAdapterDouble** adapter, torven::testing::AuthenticationProviderDouble** auth_provider) {
  *adapter = torven::testing::DeviceAdapterDouble::Newest();
  *auth_provider = torven::testing::AuthenticationProviderDouble::Newest();
}

extern "C" __attribute__((visibility("default"))) void ScriptNewAdapterDoubles(torven::com::HRESULT open_result) {
  torven::testing::DeviceAdapterDouble::new_open_result = open_result;
}
