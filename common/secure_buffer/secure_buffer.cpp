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
  bytes_.insert(bytes_.end(), first, first + count);
}

}  // namespace torven
