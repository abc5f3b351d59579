/*
 * Converts between plain byte vectors and the two COM carriers used by the credential tests,
 * memory streams and VT_UI1 arrays. Streams are rewound before they are handed out or read, so
 * callers need not track the position.
 */
#include "tests/modalhub/byte_form_helpers.h"

#include <cstring>

#include "common/stream/memory_stream.h"
#include "platform/com/safearray.h"

namespace torven::testing {

com::ComPtr<com::IStream> StreamOf(const Bytes& bytes) {
  com::ComPtr<com::IStream> stream;
  if (com::FAILED(MHub::MemoryStream::Create(stream.Receive()))) return stream;
  com::ULONG written = 0;
  // An empty vector may have a null data pointer, so nothing is written for it.
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<com::ULONG>(bytes.size()), &written);
  stream->Seek(0, com::STREAM_SEEK_SET, nullptr);
  return stream;
}

Bytes ContentsOf(com::IStream* stream) {
  com::ULARGE_INTEGER end = 0;
  // Seeking to the end yields the size; the next seek goes back so the read covers everything.
  stream->Seek(0, com::STREAM_SEEK_END, &end);
  stream->Seek(0, com::STREAM_SEEK_SET, nullptr);
  Bytes bytes(end);
  com::ULONG read = 0;
  if (end != 0) stream->Read(bytes.data(), static_cast<com::ULONG>(end), &read);
  return bytes;
}

void PutByteArray(const Bytes& bytes, com::Variant* value) {
  com::SAFEARRAY* array = com::SafeArrayCreateVector(com::VT_UI1, 0, static_cast<com::ULONG>(bytes.size()));
  if (!bytes.empty()) std::memcpy(array->pvData, bytes.data(), bytes.size());
  com::VARIANT* slot = value->Receive();
  slot->vt = com::VT_ARRAY | com::VT_UI1;
  slot->parray = array;
}

Bytes BytesOf(const com::VARIANT& value) {
  // Checked first, because the parray member means nothing under another type tag.
  if (value.vt != (com::VT_ARRAY | com::VT_UI1) || value.parray == nullptr) return {};
  const auto* data = static_cast<const std::uint8_t*>(value.parray->pvData);
  return Bytes(data, data + value.parray->rgsabound[0].cElements);
}

}  // namespace torven::testing
