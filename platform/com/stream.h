// ISequentialStream and IStream in COM member order. Positions and sizes
// are 64-bit (COM's LARGE_INTEGER / ULARGE_INTEGER).
#pragma once

#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"

namespace torven::com {

using LARGE_INTEGER = std::int64_t;
using ULARGE_INTEGER = std::uint64_t;

// Seek origins.
enum : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

// What Stat reports (our streams report only type and size).
struct STATSTG {
  // A name stored here crosses modules, so by COM convention it is task memory that the receiver
  // frees with CoTaskMemFree.
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  ULONGLONG mtime;
  ULONGLONG ctime;
  ULONGLONG atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

// Declaration order fixes the vtable: IUnknown takes slots 0 to 2, Read is slot 3 and Write slot
// 4. Reordering or inserting a member would make callers in other modules reach the wrong method.
struct ISequentialStream : IUnknown {
  static constexpr IID kIid{0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};

  virtual HRESULT Read(void* data, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* data, ULONG size, ULONG* written) = 0;

 protected:
  ~ISequentialStream() = default;
};

// Continues the ISequentialStream table, so Seek is slot 5 and Clone slot 13.
struct IStream : ISequentialStream {
  static constexpr IID kIid{0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

  // `move` is signed while positions are unsigned: -16 with STREAM_SEEK_END means 16 bytes before
  // the end.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER new_size) = 0;
  // Sizes are 64-bit here, so one copy can exceed the 32-bit count of a single Read or Write.
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lock_type) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lock_type) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** clone) = 0;

 protected:
  ~IStream() = default;
};

}  // namespace torven::com
