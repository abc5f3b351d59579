// Bytes in and out of the credential objects for the tests: streams and
// byte-array VARIANTs made from and read into plain vectors.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"
#include "platform/com/variant.h"

namespace torven::testing {

using Bytes = std::vector<std::uint8_t>;

// A memory stream holding `bytes`, positioned at its start.
com::ComPtr<com::IStream> StreamOf(const Bytes& bytes);
// Everything `stream` holds, from its start.
Bytes ContentsOf(com::IStream* stream);
// A VT_ARRAY | VT_UI1 VARIANT of `bytes`.
void PutByteArray(const Bytes& bytes, com::Variant* value);
// The elements of a VT_ARRAY | VT_UI1 VARIANT (empty for anything else).
Bytes BytesOf(const com::VARIANT& value);

// What `serialize` (Serialize of a credential or finger template) writes.
template <class Object>
Bytes Serialized(Object* object) {
  com::ComPtr<com::IStream> stream = StreamOf({});
  if (com::FAILED(object->Serialize(stream.get()))) return {};
  return ContentsOf(stream.get());
}

}  // namespace torven::testing
