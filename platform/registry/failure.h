// A Win32 error number on its way out of a function returning Result<T> or
// Status, so failures read `return Failure{code};` whatever T is.
#pragma once

#include "platform/result.h"

namespace torven::platform::registry {

struct Failure {
  Win32Error code;

  template <class T>
  operator Result<T>() const {  // NOLINT: implicit by design
    return Result<T>::Error(code);
  }
  operator Status() const { return Status(code); }  // NOLINT: implicit by design
};

}  // namespace torven::platform::registry
