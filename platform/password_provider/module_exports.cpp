// The module's two entry points: the class object of the password
// provider, and whether the module may go.
#include "platform/com/class_factory.h"
#include "platform/com/module_lock.h"
#include "platform/password_provider.h"
#include "platform/password_provider/password_provider_object.h"

extern "C" __attribute__((visibility("default"))) torven::com::HRESULT DllGetClassObject(
    torven::com::REFCLSID clsid, torven::com::REFIID iid, void** object) {
  using namespace torven;
  if (object == nullptr) return com::E_POINTER;
  *object = nullptr;
  if (clsid != platform::password_provider::kClsid) return com::CLASS_E_CLASSNOTAVAILABLE;
  return com::GetClassFactory<platform::password_provider::PasswordProviderObject>(iid, object);
}

extern "C" __attribute__((visibility("default"))) torven::com::HRESULT DllCanUnloadNow() {
  return torven::com::ModuleCanUnloadNow();
}
