// The one way the framework objects hand string properties across COM.
//
// A getter gives the caller a new BSTR of the whole text (embedded NULs
// too), freeing whatever BSTR its out parameter held, so a caller reusing
// one variable for several gets leaks nothing: callers pass a null BSTR or
// one they own, never an unset one. A setter takes the text up to its first
// NUL (a null BSTR is the empty string).
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace torven {

// E_POINTER for a null `out`, E_OUTOFMEMORY when the copy cannot be made
// (*out is then null).
inline com::HRESULT GetBstrProperty(std::u16string_view value, com::BSTR* out) {
  if (out == nullptr) return com::E_POINTER;
  com::SysFreeString(*out);
  *out = com::AllocBstr(value);
  return *out != nullptr ? com::S_OK : com::E_OUTOFMEMORY;
}

// Stores the text of `text` in `value` (a SecureString or std::u16string);
// E_OUTOFMEMORY, with `value` unchanged, when the copy cannot be made.
template <class String>
com::HRESULT PutBstrProperty(com::BSTR text, String& value) {
  try {
    value = text != nullptr ? std::u16string_view(text) : std::u16string_view();
    return com::S_OK;
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  }
}

}  // namespace torven
