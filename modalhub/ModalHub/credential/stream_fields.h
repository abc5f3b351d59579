// Fields of the credential byte forms on a stream: integers little-endian,
// one stream call per field on the writing side. Reading insists on every
// byte asked for: a stream that ends first gives 0x80070026, so a truncated
// record is never taken for a shorter one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/com/hresult.h"
#include "platform/com/stream.h"
#include "platform/guid.h"

namespace torven::MHub {

// Writes `size` bytes in one Write call; its failure is returned.
com::HRESULT WriteBytes(com::IStream* stream, const void* data, com::ULONG size);
// Reads exactly `size` bytes (as many Read calls as the stream needs).
com::HRESULT ReadBytes(com::IStream* stream, void* data, com::ULONG size);
// The bytes between the stream's position and its end, found by seeking
// there and back.
com::HRESULT RemainingBytes(com::IStream* stream, std::uint64_t* left);

template <class T>
  requires std::is_integral_v<T>
com::HRESULT WriteField(com::IStream* stream, T value) {
  std::array<std::uint8_t, sizeof(T)> bytes;
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(bits & 0xFF);
    bits = static_cast<std::make_unsigned_t<T>>(bits >> 4 >> 4);  // a whole shift of a byte-wide T is undefined
  }
  return WriteBytes(stream, bytes.data(), sizeof(T));
}

template <class T>
  requires std::is_integral_v<T>
com::HRESULT ReadField(com::IStream* stream, T* value) {
  std::array<std::uint8_t, sizeof(T)> bytes;
  const com::HRESULT hr = ReadBytes(stream, bytes.data(), sizeof(T));
  if (com::FAILED(hr)) return hr;
  std::make_unsigned_t<T> bits = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) bits = static_cast<std::make_unsigned_t<T>>((bits << 4 << 4) | bytes[i]);
  *value = static_cast<T>(bits);
  return com::S_OK;
}

// A GUID in its in-memory order: Data1, Data2, Data3 little-endian, then Data4.
com::HRESULT WriteGuid(com::IStream* stream, const platform::Guid& guid);
com::HRESULT ReadGuid(com::IStream* stream, platform::Guid* guid);

// A GUID in the big-endian order of a BioAPI UUID and of its text form.
std::array<std::uint8_t, 16> PackGuid(const platform::Guid& guid);
platform::Guid UnpackGuid(const std::array<std::uint8_t, 16>& bytes);

}  // namespace torven::MHub
