// An IDispatch that counts the references taken on it and given back, so a
// test can assert exactly how many a call keeps. It is never deleted by its
// last Release (a test owns it, usually on the stack), so a reference given
// back once too often shows as a count below zero instead of a crash.
#pragma once

#include <atomic>

#include "platform/com/dispatch.h"

namespace torven::testing {

class CountingDispatch final : public com::WithoutTypeInfo<com::IDispatch> {
 public:
  com::HRESULT QueryInterface(const com::IID& iid, void** object) override {
    if (object == nullptr) return com::E_POINTER;
    *object = nullptr;
    if (iid != com::IUnknown::kIid && iid != com::IDispatch::kIid) return com::E_NOINTERFACE;
    *object = static_cast<com::IDispatch*>(this);
    AddRef();
    return com::S_OK;
  }
  com::ULONG AddRef() override { return static_cast<com::ULONG>(++held_); }
  com::ULONG Release() override { return static_cast<com::ULONG>(--held_); }

  com::HRESULT Invoke(com::DISPID, const com::IID&, com::LCID, com::WORD, com::DISPPARAMS*, com::VARIANT*,
                      com::EXCEPINFO*, com::UINT*) override {
    return com::E_NOTIMPL;
  }

  // References taken and not given back.
  int held() const { return held_; }

 private:
  std::atomic<int> held_{0};
};

}  // namespace torven::testing
