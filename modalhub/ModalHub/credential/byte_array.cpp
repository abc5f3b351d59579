/*
 * Carries bytes between a VARIANT's byte array and callbacks that know only streams. Going out,
 * the callback writes to a memory stream, which is rewound and copied into a new array; coming in,
 * the array is checked, copied into a stream and handed to the callback at its start. No state is
 * kept between calls, and the output VARIANT is set only after everything else has succeeded.
 */
#include "modalhub/ModalHub/credential/byte_array.h"

#include <cstdint>

#include "common/stream/memory_stream.h"
#include "modalhub/ModalHub/credential/stream_fields.h"
#include "platform/com/com_ptr.h"
#include "platform/com/safearray.h"

namespace torven::MHub {

using com::HRESULT;

namespace {

// The array `in` carries, or null.
com::SAFEARRAY* ArrayOf(const com::VARIANT& in) {
  if ((in.vt & com::VT_BYREF) == 0) return in.parray;
  return in.pparray != nullptr ? *in.pparray : nullptr;
}

// Writes the array's elements, lower bound to upper, into `stream`.
HRESULT CopyElements(com::SAFEARRAY* array, com::IStream* stream) {
  com::LONG lower = 0;
  com::LONG upper = 0;
  HRESULT hr = com::SafeArrayGetLBound(array, 1, &lower);
  if (com::SUCCEEDED(hr)) hr = com::SafeArrayGetUBound(array, 1, &upper);
  if (com::FAILED(hr)) return hr;
  // Both bounds are inclusive: 5 to 9 is 5 elements, and an empty array's 0 to -1 gives 0. In 64
  // bits, bounds far apart cannot overflow.
  const std::int64_t count = std::int64_t{upper} - lower + 1;
  if (count <= 0) return com::S_OK;
  void* data = nullptr;
  hr = com::SafeArrayAccessData(array, &data);
  if (com::FAILED(hr)) return hr;
  hr = WriteBytes(stream, data, static_cast<com::ULONG>(count));
  // Must run after a failed write too, or the array would stay locked; the write's failure is then
  // the one reported.
  const HRESULT unaccess = com::SafeArrayUnaccessData(array);
  return com::FAILED(hr) ? hr : unaccess;
}

HRESULT NewStream(com::ComPtr<com::IStream>* stream) { return MemoryStream::Create(stream->Receive()); }

}  // namespace

HRESULT WriteByteArray(const std::function<HRESULT(com::IStream*)>& write, com::VARIANT* out, std::uint64_t expected) {
  if (out == nullptr) return com::E_POINTER;
  com::ComPtr<com::IStream> stream;
  HRESULT hr = NewStream(&stream);
  if (com::SUCCEEDED(hr) && expected > 0) hr = stream->SetSize(expected);
  if (com::SUCCEEDED(hr)) hr = write(stream.get());
  // Room expected but not written is no part of the array.
  com::ULARGE_INTEGER written = 0;
  if (com::SUCCEEDED(hr) && expected > 0) hr = stream->Seek(0, com::STREAM_SEEK_CUR, &written);
  // With 160 expected and 100 written the stream is cut to 100; a writer that goes past `expected`
  // loses nothing.
  if (com::SUCCEEDED(hr) && written < expected) hr = stream->SetSize(written);
  std::uint64_t size = 0;
  if (com::SUCCEEDED(hr)) hr = stream->Seek(0, com::STREAM_SEEK_SET, nullptr);
  if (com::SUCCEEDED(hr)) hr = RemainingBytes(stream.get(), &size);
  if (com::FAILED(hr)) return hr;
  com::SAFEARRAY* array = com::SafeArrayCreateVector(com::VT_UI1, 0, static_cast<com::ULONG>(size));
  if (array == nullptr) return com::E_OUTOFMEMORY;
  void* data = nullptr;
  hr = com::SafeArrayAccessData(array, &data);
  if (com::SUCCEEDED(hr)) {
    hr = size > 0 ? ReadBytes(stream.get(), data, static_cast<com::ULONG>(size)) : com::S_OK;
    // Unlocks before the possible destroy below, which fails on a locked array.
    com::SafeArrayUnaccessData(array);
  }
  if (com::FAILED(hr)) {
    com::SafeArrayDestroy(array);
    return hr;
  }
  out->vt = com::VT_ARRAY | com::VT_UI1;
  out->parray = array;
  return com::S_OK;
}

HRESULT ReadByteArray(const com::VARIANT& in, const std::function<HRESULT(com::IStream*)>& read) {
  // Tested before ArrayOf, since without this flag the union holds no array pointer.
  if ((in.vt & com::VT_ARRAY) == 0) return com::E_FAIL;
  com::SAFEARRAY* array = ArrayOf(in);
  if (array == nullptr) return com::E_FAIL;
  if ((in.vt & com::VT_TYPEMASK) != com::VT_UI1 || com::SafeArrayGetDim(array) != 1 ||
      com::SafeArrayGetElemsize(array) != 1) {
    return com::E_INVALIDARG;
  }
  com::ComPtr<com::IStream> stream;
  HRESULT hr = NewStream(&stream);
  if (com::SUCCEEDED(hr)) hr = CopyElements(array, stream.get());
  if (com::SUCCEEDED(hr)) hr = stream->Seek(0, com::STREAM_SEEK_SET, nullptr);
  return com::SUCCEEDED(hr) ? read(stream.get()) : hr;
}

}  // namespace torven::MHub
