// SecureBSTR: holds a BSTR that carries a secret (a password handed over
// COM). The COM layer's SysFreeString zeroes every string it frees, so the
// holder's release is the wipe; what this adds is ownership and a checked copy.
#pragma once

#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace torven {

class SecureBSTR {
 public:
  SecureBSTR() = default;
  SecureBSTR(SecureBSTR&&) noexcept = default;
  SecureBSTR& operator=(SecureBSTR&&) noexcept = default;
  SecureBSTR(const SecureBSTR&) = delete;
  SecureBSTR& operator=(const SecureBSTR&) = delete;

  // Replaces the string held (wiped) with a copy of the whole of `source`,
  // embedded NULs included; null copies as null. E_OUTOFMEMORY leaves the
  // holder empty.
  com::HRESULT CopyFrom(com::BSTR source) {
    text_ = com::Bstr();
    if (source == nullptr) return com::S_OK;
    com::BSTR copy = com::SysAllocStringLen(source, com::SysStringLen(source));
    if (copy == nullptr) return com::E_OUTOFMEMORY;
    *text_.Receive() = copy;
    return com::S_OK;
  }

  com::BSTR get() const { return text_.get(); }
  std::u16string_view view() const { return text_.view(); }
  // The slot of an out parameter; the string held before is wiped first.
  com::BSTR* Receive() { return text_.Receive(); }
  // Hands the string to the caller, who frees it with SysFreeString.
  com::BSTR Detach() { return text_.Detach(); }

 private:
  com::Bstr text_;
};

}  // namespace torven
