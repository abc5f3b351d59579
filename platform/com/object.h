// ComObject: reference counting, QueryInterface and aggregation for a class
// that implements COM interfaces.
//
// A class `Impl` derives from its interfaces and provides
//   void* FindInterface(REFIID iid);   // its interface for `iid`, or null
// and, when it has a construction step that can fail,
//   HRESULT Construct();
// and, when its QueryInterface must answer a null out otherwise than with
// E_POINTER,
//   static constexpr HRESULT kNullOutResult = ...;
// ComObject<Impl> adds the three IUnknown members. Each object owns a
// non-delegating IUnknown (its identity); when it is aggregated, the
// members of its interfaces delegate to the outer object, and only that
// identity reaches the outer one. Every object holds a lock on its module
// while it lives.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"
#include "platform/com/module_lock.h"
#include "platform/com/unknown.h"

namespace torven::com {

// The first of `Interfaces` whose IID is `iid`, cast from `self`; null if
// none. List an interface's bases too when QueryInterface answers them.
template <class... Interfaces, class Self>
void* InterfaceFor(Self* self, REFIID iid) {
  void* found = nullptr;
  ((found == nullptr && iid == Interfaces::kIid ? (found = static_cast<Interfaces*>(self)) : nullptr), ...);
  return found;
}

template <class Impl>
class ComObject final : public Impl {
 public:
  // Makes an object and gives its interface `iid` in *object. With `outer`
  // the object is aggregated: `iid` must be IUnknown (else
  // CLASS_E_NOAGGREGATION) and *object receives the inner identity. A
  // failed construction step destroys the object and gives its HRESULT.
  template <class... Args>
  static HRESULT Create(IUnknown* outer, REFIID iid, void** object, Args&&... args) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr && iid != IUnknown::kIid) return CLASS_E_NOAGGREGATION;
    auto* created = new (std::nothrow) ComObject(outer, std::forward<Args>(args)...);
    if (created == nullptr) return E_OUTOFMEMORY;
    created->identity_.AddRef();  // keeps it alive through its construction step
    HRESULT hr = S_OK;
    if constexpr (requires(Impl& impl) { impl.Construct(); }) hr = created->Construct();
    if (SUCCEEDED(hr)) hr = created->identity_.QueryInterface(iid, object);
    created->identity_.Release();
    return hr;
  }

  // The same, for a caller that wants the interface as a ComPtr.
  template <class Interface, class... Args>
  static HRESULT Create(ComPtr<Interface>* object, Args&&... args) {
    if (object == nullptr) return E_POINTER;
    return Create(nullptr, Interface::kIid, object->ReceiveVoid(), std::forward<Args>(args)...);
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return outer_ != nullptr ? outer_->QueryInterface(iid, object) : identity_.QueryInterface(iid, object);
  }
  ULONG AddRef() override { return outer_ != nullptr ? outer_->AddRef() : identity_.AddRef(); }
  ULONG Release() override { return outer_ != nullptr ? outer_->Release() : identity_.Release(); }

 private:
  static constexpr HRESULT NullOutResult() {
    if constexpr (requires { Impl::kNullOutResult; }) {
      return Impl::kNullOutResult;
    } else {
      return E_POINTER;
    }
  }

  // The object's own IUnknown: never delegates.
  class Identity final : public IUnknown {
   public:
    explicit Identity(ComObject* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
      if (object == nullptr) return NullOutResult();
      void* found = iid == IUnknown::kIid ? static_cast<IUnknown*>(this) : owner_->FindInterface(iid);
      *object = found;
      if (found == nullptr) return E_NOINTERFACE;
      static_cast<IUnknown*>(found)->AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
      const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
      if (left == 0) delete owner_;
      return left;
    }

   private:
    ComObject* owner_;
    std::atomic<ULONG> refs_{0};
  };

  template <class... Args>
  explicit ComObject(IUnknown* outer, Args&&... args)
      : Impl(std::forward<Args>(args)...), outer_(outer), identity_(this) {
    LockModule();
  }
  ~ComObject() { UnlockModule(); }

  IUnknown* outer_;
  Identity identity_;
};

}  // namespace torven::com
