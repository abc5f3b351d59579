/*
 * Keeps a stream's bytes in one growable array with a single position that Read, Write and Seek
 * share. Reading and writing both advance it, so a caller that has just written must seek back
 * before reading the same bytes. SetSize leaves the position alone: if it then lies past the new
 * end, Read reports the end and a non-empty Write grows the array again.
 */
#include "common/stream/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace torven::MHub {

using namespace torven::com;

namespace {

constexpr std::uint64_t kLargestMove = 0xFFFFFFFFu;

}  // namespace

HRESULT MemoryStream::Create(IStream** stream) {
  if (stream == nullptr) return E_POINTER;
  ComPtr<IStream> made;
  const HRESULT hr = ComObject<MemoryStream>::Create(&made);
  *stream = made.Detach();
  return hr;
}

HRESULT MemoryStream::Read(void* data, ULONG size, ULONG* read) {
  if (data == nullptr || read == nullptr) return E_POINTER;
  const std::uint64_t end = buffer_.GetCount();
  if (position_ >= end) {
    *read = 0;
    return kHresultHandleEof;
  }
  // A request past the end is shortened, not refused: at position 8 of 10 bytes, asking for 5
  // copies 2 and returns S_OK, so callers must look at *read.
  const auto count = static_cast<ULONG>(std::min<std::uint64_t>(size, end - position_));
  std::memcpy(data, buffer_.GetData() + position_, count);
  position_ += count;
  *read = count;
  return S_OK;
}

HRESULT MemoryStream::Write(const void* data, ULONG size, ULONG* written) {
  if (data == nullptr) return E_POINTER;
  // Comparing by subtraction keeps the sum below from wrapping. The limit is that of size_t, the
  // type in which memory is counted.
  if (position_ > std::numeric_limits<std::size_t>::max() - size) return E_OUTOFMEMORY;
  const std::uint64_t end = position_ + size;
  // The array grows before anything is copied or moved, so a failed growth leaves the position
  // unchanged. A write that ends inside the data never shortens it.
  if (end > buffer_.GetCount() && !buffer_.SetCount(end)) return E_OUTOFMEMORY;
  if (size != 0) std::memcpy(buffer_.GetData() + position_, data, size);
  position_ = end;
  if (written != nullptr) *written = size;
  return S_OK;
}

HRESULT MemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) {
  // As an unsigned number a negative move becomes huge (-1 is 0xFFFFFFFFFFFFFFFF), so the one
  // comparison below refuses backward moves and oversized ones alike.
  const auto distance = static_cast<std::uint64_t>(move);
  if (distance > kLargestMove) return DISP_E_OVERFLOW;
  switch (origin) {
    case STREAM_SEEK_SET:
      position_ = distance;
      break;
    case STREAM_SEEK_CUR:
      if (position_ > std::numeric_limits<std::uint64_t>::max() - distance) return DISP_E_OVERFLOW;
      position_ += distance;
      break;
    case STREAM_SEEK_END:
      // Moves only go forward, so this origin reaches the end or beyond: 10 bytes and a move of 4
      // give position 14, and the array is then grown to 14.
      position_ = buffer_.GetCount() + distance;
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  // A growth that fails here is retried by the next Write.
  if (position_ > buffer_.GetCount()) (void)buffer_.SetCount(position_);
  if (new_position != nullptr) *new_position = position_;
  return S_OK;
}

HRESULT MemoryStream::SetSize(ULARGE_INTEGER new_size) {
  if (new_size > kLargestMove) return DISP_E_OVERFLOW;
  return buffer_.SetCount(new_size) ? S_OK : E_OUTOFMEMORY;
}

HRESULT MemoryStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }
HRESULT MemoryStream::Commit(DWORD) { return E_NOTIMPL; }
HRESULT MemoryStream::Revert() { return E_NOTIMPL; }
HRESULT MemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT MemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT MemoryStream::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }
HRESULT MemoryStream::Clone(IStream**) { return E_NOTIMPL; }

}  // namespace torven::MHub
