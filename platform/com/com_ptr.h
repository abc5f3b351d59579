// ComPtr: holds one reference to a COM interface and releases it when it
// goes.
#pragma once

#include <utility>

#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

namespace torven::com {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Adds a reference to `pointer`.
  explicit ComPtr(T* pointer) : pointer_(pointer) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr Attach(T* pointer) {
    ComPtr held;
    held.pointer_ = pointer;
    return held;
  }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(pointer_, nullptr); }
  void Reset() {
    if (T* old = std::exchange(pointer_, nullptr)) old->Release();
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // Releases what is held and gives the slot to an out parameter.
  T** Receive() {
    Reset();
    return &pointer_;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

  // QueryInterface for U's IID.
  template <class U>
  HRESULT As(ComPtr<U>* other) const {
    if (pointer_ == nullptr) return E_POINTER;
    return pointer_->QueryInterface(U::kIid, other->ReceiveVoid());
  }

  // Gives the caller an added reference in *out (E_POINTER for null out).
  HRESULT CopyTo(T** out) const {
    if (out == nullptr) return E_POINTER;
    if (pointer_ != nullptr) pointer_->AddRef();
    *out = pointer_;
    return S_OK;
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace torven::com
