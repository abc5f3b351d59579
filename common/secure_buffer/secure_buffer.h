// CSecureBuffer: the byte buffer in which the biometric modules hold key
// material, plaintext, ciphertext, digests and signed messages while they
// need them. Whenever it gives bytes up (destruction, clearing, assignment,
// or the old block left behind when it grows) they are zeroed first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/secure_bytes.h"

namespace torven {

class CSecureBuffer {
 public:
  CSecureBuffer() = default;
  // `count` zero bytes (no storage for 0).
  explicit CSecureBuffer(std::size_t count);
  // `count` bytes, zero-filled, then `bytes` copied in when it is not null.
  CSecureBuffer(const void* bytes, std::size_t count);
  CSecureBuffer(const CSecureBuffer& other) = default;
  CSecureBuffer& operator=(const CSecureBuffer& other);
  // Virtual so that buffers held through a base pointer are wiped too.
  virtual ~CSecureBuffer() = default;

  // Zeroes the content and empties the buffer; the storage stays for reuse.
  void Clear();
  // Appends `count` bytes (nothing when `bytes` is null); growth wipes the old block.
  void Append(const void* bytes, std::size_t count);

  std::uint8_t* data() { return bytes_.empty() ? nullptr : bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

 private:
  // The allocator zeroes every block before it is freed.
  platform::SecureBytes bytes_;
};

}  // namespace torven
