// The generic class factory: makes ComObject<Impl> objects, aggregated or
// not, and keeps its module loaded while a client holds LockServer.
#pragma once

#include "platform/com/module_lock.h"
#include "platform/com/object.h"
#include "platform/com/unknown.h"

namespace torven::com {

template <class Impl>
class ClassFactory : public IClassFactory {
 public:
  void* FindInterface(REFIID iid) { return InterfaceFor<IClassFactory>(this, iid); }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    return ComObject<Impl>::Create(outer, iid, object);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock != 0) {
      LockModule();
    } else {
      UnlockModule();
    }
    return S_OK;
  }
};

// A new class factory for Impl, as interface `iid` (DllGetClassObject's
// answer for Impl's CLSID).
template <class Impl>
HRESULT GetClassFactory(REFIID iid, void** object) {
  return ComObject<ClassFactory<Impl>>::Create(nullptr, iid, object);
}

// The same with DllGetClassObject's parameters, as a server's class table
// names the factory of each class it serves.
template <class Impl>
HRESULT GetClassObjectOf(REFCLSID, REFIID iid, void** object) {
  return GetClassFactory<Impl>(iid, object);
}

}  // namespace torven::com
