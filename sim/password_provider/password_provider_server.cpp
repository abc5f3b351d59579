// QuorvexPasswordProvider.dll: the server product's password provider as a
// stand-in (see quorvex_password_provider.h). It has no type library.
#include "platform/com/class_factory.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "platform/com/server_exports.h"
#include "sim/password_provider/quorvex_password_provider.h"

namespace {

using namespace torven;

// Differs from the class id only in the last digit of its first field: 5B0E6C20 here, 5B0E6C1F for
// the class. Both kApp and kClass refer to it, so the two registrations stay linked.
constexpr com::GUID kAppId{0x5B0E6C20, 0x3A27, 0x4D8E, {0x9C, 0x41, 0x7E, 0x22, 0xA5, 0x10, 0x6D, 0x93}};
const com::AppIdRegistration kApp{kAppId, u"QuorvexPasswordProvider", u"QuorvexPasswordProvider.dll"};
const com::ClassRegistration kClass{sim::kQuorvexPasswordProviderClass, logon::kPasswordProviderProgId,
                                    u"PasswordProvider Class", &kAppId, com::GUID{}};

}  // namespace

// The application id goes in before the class that points to it. If it fails, its error is
// returned and the class is not registered.
extern "C" __attribute__((visibility("default"))) com::HRESULT DllRegisterServer() {
  const com::HRESULT hr = com::RegisterAppId(kApp);
  return com::FAILED(hr) ? hr : com::RegisterClass(kClass, com::ThisModulePath());
}

// Undoes the registration in reverse order, so the class never refers to an application id that is
// already gone.
extern "C" __attribute__((visibility("default"))) com::HRESULT DllUnregisterServer() {
  const com::HRESULT hr = com::UnregisterClass(kClass);
  return com::FAILED(hr) ? hr : com::UnregisterAppId(kApp);
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID iid,
                                                                                 void** object) {
  // This module serves one class, so an id other than its own is refused before a factory is asked
  // for.
  if (clsid != sim::kQuorvexPasswordProviderClass) return com::CLASS_E_CLASSNOTAVAILABLE;
  return com::GetClassObjectOf<sim::QuorvexPasswordProvider>(clsid, iid, object);
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow() { return com::ModuleCanUnloadNow(); }
