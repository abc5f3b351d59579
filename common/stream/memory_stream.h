// MHub::MemoryStream: an IStream over a SecureArray, in which the framework
// builds and parses the byte forms of its records and credentials. The code
// that needs one makes it (no class factory, not registered) and releases
// it; its bytes are zeroed when it goes, and it holds a lock on its module
// while it lives.
//
// Positions and sizes are 64-bit and a write that would run past the
// largest position fails, so a position never wraps round onto data.
// Reading at or past the end is an error (0x80070026), not an empty
// success; a seek or size beyond 32 bits, negative moves included, gives
// DISP_E_OVERFLOW. A seek past the end grows the stream (a growth that
// fails there is left to the next write).
#pragma once

#include <cstdint>

#include "common/wiping/secure_array.h"
#include "platform/com/object.h"
#include "platform/com/stream.h"

namespace torven::MHub {

// The IUnknown members come from com::ComObject, which makes it.
class MemoryStream : public com::IStream {
 public:
  // A new empty stream with one reference in *stream (E_POINTER for a null
  // `stream`, E_OUTOFMEMORY when memory is short). The caller releases it.
  static com::HRESULT Create(com::IStream** stream);

  // QueryInterface answers IUnknown and IStream only.
  void* FindInterface(com::REFIID iid) { return com::InterfaceFor<com::IStream>(this, iid); }

  com::HRESULT Read(void* data, com::ULONG size, com::ULONG* read) override;
  com::HRESULT Write(const void* data, com::ULONG size, com::ULONG* written) override;
  com::HRESULT Seek(com::LARGE_INTEGER move, com::DWORD origin, com::ULARGE_INTEGER* new_position) override;
  com::HRESULT SetSize(com::ULARGE_INTEGER new_size) override;
  com::HRESULT CopyTo(com::IStream* target, com::ULARGE_INTEGER size, com::ULARGE_INTEGER* read,
                      com::ULARGE_INTEGER* written) override;
  com::HRESULT Commit(com::DWORD flags) override;
  com::HRESULT Revert() override;
  com::HRESULT LockRegion(com::ULARGE_INTEGER offset, com::ULARGE_INTEGER size, com::DWORD lock_type) override;
  com::HRESULT UnlockRegion(com::ULARGE_INTEGER offset, com::ULARGE_INTEGER size, com::DWORD lock_type) override;
  com::HRESULT Stat(com::STATSTG* stat, com::DWORD flags) override;
  com::HRESULT Clone(com::IStream** clone) override;

 protected:
  MemoryStream() = default;
  ~MemoryStream() = default;

 private:
  SecureArray buffer_;  // its count is the stream's size
  std::uint64_t position_ = 0;
};

}  // namespace torven::MHub
