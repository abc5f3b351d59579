/*
 * Moves integers, raw bytes and GUIDs between memory and a COM stream, and converts GUIDs to and
 * from a 16-byte array. The GUID stream functions chain field calls and stop at the first failure,
 * while the pack functions touch no stream and cannot fail.
 */
#include "modalhub/ModalHub/credential/stream_fields.h"

namespace torven::MHub {

using com::HRESULT;
using com::ULONG;

HRESULT WriteBytes(com::IStream* stream, const void* data, ULONG size) {
  ULONG written = 0;
  return stream->Write(data, size, &written);
}

// Loops because a stream may deliver less than asked: for 16 bytes, a Read giving 10 leaves size
// at 6 for the next pass. A size of 0 succeeds without touching the stream.
HRESULT ReadBytes(com::IStream* stream, void* data, ULONG size) {
  auto* at = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(at, size, &read);
    if (com::FAILED(hr)) return hr;
    // A successful Read of 0 bytes means the end, and without this test the loop would not finish.
    // A count above size would wrap the unsigned subtraction below.
    if (read == 0 || read > size) return com::kHresultHandleEof;
    at += read;
    size -= read;
  }
  return com::S_OK;
}

HRESULT RemainingBytes(com::IStream* stream, std::uint64_t* left) {
  com::ULARGE_INTEGER position = 0;
  com::ULARGE_INTEGER end = 0;
  HRESULT hr = stream->Seek(0, com::STREAM_SEEK_CUR, &position);
  if (com::SUCCEEDED(hr)) hr = stream->Seek(0, com::STREAM_SEEK_END, &end);
  // Puts the position back so that the caller's next read continues where it was. A position
  // beyond the end gives 0 rather than a wrapped difference.
  if (com::SUCCEEDED(hr)) hr = stream->Seek(static_cast<com::LARGE_INTEGER>(position), com::STREAM_SEEK_SET, nullptr);
  if (com::FAILED(hr)) return hr;
  *left = end > position ? end - position : 0;
  return com::S_OK;
}

HRESULT WriteGuid(com::IStream* stream, const platform::Guid& guid) {
  HRESULT hr = WriteField(stream, guid.data1);
  if (com::SUCCEEDED(hr)) hr = WriteField(stream, guid.data2);
  if (com::SUCCEEDED(hr)) hr = WriteField(stream, guid.data3);
  if (com::SUCCEEDED(hr)) hr = WriteBytes(stream, guid.data4.data(), 8);
  return hr;
}

HRESULT ReadGuid(com::IStream* stream, platform::Guid* guid) {
  // Filled apart from the output, so a failure part way leaves *guid unchanged.
  platform::Guid read;
  HRESULT hr = ReadField(stream, &read.data1);
  if (com::SUCCEEDED(hr)) hr = ReadField(stream, &read.data2);
  if (com::SUCCEEDED(hr)) hr = ReadField(stream, &read.data3);
  if (com::SUCCEEDED(hr)) hr = ReadBytes(stream, read.data4.data(), 8);
  if (com::SUCCEEDED(hr)) *guid = read;
  return hr;
}

// For data1 0x12345678 the shifts 24, 16, 8 and 0 give 12 34 56 78, where WriteGuid puts 78 56 34
// 12 on the stream.
std::array<std::uint8_t, 16> PackGuid(const platform::Guid& guid) {
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(guid.data1 >> (24 - 8 * i));
  bytes[4] = static_cast<std::uint8_t>(guid.data2 >> 8);
  bytes[5] = static_cast<std::uint8_t>(guid.data2);
  bytes[6] = static_cast<std::uint8_t>(guid.data3 >> 8);
  bytes[7] = static_cast<std::uint8_t>(guid.data3);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.data4[i];
  return bytes;
}

platform::Guid UnpackGuid(const std::array<std::uint8_t, 16>& bytes) {
  platform::Guid guid;
  for (int i = 0; i < 4; ++i) guid.data1 = guid.data1 << 8 | bytes[i];
  guid.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.data4[i] = bytes[8 + i];
  return guid;
}

}  // namespace torven::MHub
