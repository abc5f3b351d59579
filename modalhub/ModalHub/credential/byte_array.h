// The VARIANT form of the credential byte forms: VT_ARRAY | VT_UI1, a
// one-dimensional byte SAFEARRAY with lower bound 0 holding exactly the
// bytes. The bytes pass through a MHub::MemoryStream, which is zeroed when
// it goes, as is the array once its holder destroys it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/com/hresult.h"
#include "platform/com/stream.h"
#include "platform/com/variant.h"

namespace torven::MHub {

// Runs `write` on a new memory stream and gives what it wrote as a new byte
// array in *out, which is written as an [out] value without being read
// (E_POINTER for a null `out`; E_OUTOFMEMORY when the array
// cannot be made; else the first failure of `write`). A writer that writes
// in order from the start and knows how much passes it as `expected`: the
// stream then takes one block for all the writes instead of growing by each.
com::HRESULT WriteByteArray(const std::function<com::HRESULT(com::IStream*)>& write, com::VARIANT* out,
                            std::uint64_t expected = 0);

// Copies the bytes of `in` into a new memory stream and runs `read` on it
// from its start. `in` must carry an array (VT_ARRAY, also by reference):
// E_FAIL without one or with a null array, E_INVALIDARG unless it is one
// dimension of VT_UI1; the array calls' own failures as they come.
com::HRESULT ReadByteArray(const com::VARIANT& in, const std::function<com::HRESULT(com::IStream*)>& read);

}  // namespace torven::MHub
