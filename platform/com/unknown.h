// IUnknown and IClassFactory in COM member order.
//
// Interfaces are abstract structs whose virtual members are declared in COM
// vtable order, so a pointer handed across modules calls the right slot. No
// interface has a virtual destructor (it would take slots): objects go with
// their last Release. Each interface names its IID as kIid.
#pragma once

#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace torven::com {

struct IUnknown {
  static constexpr IID kIid{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

  // Gives the interface `iid` with a reference added, or E_NOINTERFACE and
  // a null *object. A null `object` gives E_POINTER.
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  static constexpr IID kIid{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

  // Makes one object. With `outer` the object is aggregated and `iid` must
  // be IUnknown (else CLASS_E_NOAGGREGATION or E_INVALIDARG).
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  // Keeps the module loaded while locked.
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

}  // namespace torven::com
