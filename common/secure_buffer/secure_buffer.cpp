#include "common/secure_buffer/secure_buffer.h"

#include <cstring>

namespace torven {

CSecureBuffer::CSecureBuffer(std::size_t count) : bytes_(count, 0) {}

CSecureBuffer::CSecureBuffer(const void* bytes, std::size_t count) : bytes_(count, 0) {
  if (bytes != nullptr && count != 0) std::memcpy(bytes_.data(), bytes, count);
}

CSecureBuffer& CSecureBuffer::operator=(const CSecureBuffer& other) {
  if (this != &other) {
    Clear();
    bytes_.assign(other.bytes_.begin(), other.bytes_.end());
  }
  return *this;
}

void CSecureBuffer::Clear() {
  platform::SecureWipe(bytes_.data(), bytes_.size());
  bytes_.clear();
}

void CSecureBuffer::Append(const void* bytes, std::size_t count) {
  if (bytes == nullptr || count == 0) return;
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  if (!bytes_.empty() && first >= bytes_.data() && first < bytes_.data() + bytes_.size()) {
    // Appending part of ourselves: growth would free the source first.
    const platform::SecureBytes copy(first, first + count);
    bytes_.insert(bytes_.end(), copy.begin(), copy.end());
    return;
  }
  // Growth is geometric (the vector's); the bytes go in with one copy, as
  // an element-wise insert through the wiping allocator copies byte by byte.
  const std::size_t old_size = bytes_.size();
  bytes_.resize(old_size + count);
  std::memcpy(bytes_.data() + old_size, first, count);
}

}  // namespace torven
