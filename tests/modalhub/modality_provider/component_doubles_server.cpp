// A server module of the scripted device adapter and authentication
// provider, so that modality providers can create them from their
// settings. Tests register its classes themselves (kAdapterDoubleClass,
// kAuthProviderDoubleClass); the doubles answer with their defaults.
#include "platform/com/class_factory.h"
#include "tests/modalhub/authentication_provider_double.h"
#include "tests/modalhub/device_adapter_double.h"
#include "tests/modalhub/modality_provider/component_doubles.h"

extern "C" __attribute__((visibility("default"))) torven::com::HRESULT DllGetClassObject(
    torven::com::REFCLSID clsid, torven::com::REFIID iid, void** object) {
  using namespace torven;
  if (clsid == testing::kAdapterDoubleClass) return com::GetClassFactory<testing::DeviceAdapterDouble>(iid, object);
  if (clsid == testing::kAuthProviderDoubleClass) {
    return com::GetClassFactory<testing::AuthenticationProviderDouble>(iid, object);
  }
  return com::CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) torven::com::HRESULT DllCanUnloadNow() {
  return torven::com::ModuleCanUnloadNow();
}
