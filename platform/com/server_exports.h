// The four entry points every in-process server exports, over its
// ServerDescription. A server's source says TORVEN_COM_SERVER_EXPORTS(server)
// once, at global scope, and exports exactly these names ("Dll*").
#pragma once

#include <string>

#include "platform/com/module_lock.h"
#include "platform/com/registration.h"
#include "platform/module_loader.h"

namespace torven::com {

// A byte of each module, so the module can find its own file.
inline const char this_module_marker = 0;

// The path of the module that includes this header ("" if unknown).
inline std::u16string ThisModulePath() {
  auto path = platform::ModulePathOf(&this_module_marker);
  return path ? path->u16string() : std::u16string();
}

}  // namespace torven::com

#define TORVEN_COM_SERVER_EXPORTS(server)                                                                 \
  extern "C" __attribute__((visibility("default"))) ::torven::com::HRESULT DllRegisterServer() {          \
    return ::torven::com::RegisterServer(server, ::torven::com::ThisModulePath());                        \
  }                                                                                                       \
  extern "C" __attribute__((visibility("default"))) ::torven::com::HRESULT DllUnregisterServer() {        \
    return ::torven::com::UnregisterServer(server);                                                       \
  }                                                                                                       \
  extern "C" __attribute__((visibility("default"))) ::torven::com::HRESULT DllGetClassObject(             \
      ::torven::com::REFCLSID clsid, ::torven::com::REFIID iid, void** object) {                          \
    return ::torven::com::GetServerClassObject(server, clsid, iid, object);                               \
  }                                                                                                       \
  extern "C" __attribute__((visibility("default"))) ::torven::com::HRESULT DllCanUnloadNow() {            \
    return ::torven::com::ModuleCanUnloadNow();                                                           \
  }
