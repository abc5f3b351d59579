// Expected wire bytes written out by hand, field by field, for comparing
// with what the message library writes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "common/secure_buffer/secure_buffer.h"

namespace torven::remotesensor::testing {

// Turns library output and hand-written expectations into the same type, a vector of bytes, so
// that tests can compare them directly. The WireBytes methods that add or patch bytes return the
// builder itself, which lets a payload be written as one chain in wire order. At only changes
// bytes that are already there, so an image is first filled with Zeros and then patched.
inline std::vector<std::uint8_t> BytesOf(const CSecureBuffer& buffer) {
  return {buffer.data(), buffer.data() + buffer.size()};
}

class WireBytes {
 public:
  WireBytes& U8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  // The low byte goes first here and the low half first in U32, so U32(0x0A0B0C0D) adds 0D 0C 0B
  // 0A.
  WireBytes& U16(std::uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }
  WireBytes& U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
  WireBytes& Zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }
  WireBytes& Bytes(std::initializer_list<std::uint8_t> values) {
    bytes_.insert(bytes_.end(), values);
    return *this;
  }
  WireBytes& Bytes(std::span<const std::uint8_t> values) {
    bytes_.insert(bytes_.end(), values.begin(), values.end());
    return *this;
  }
  // Overwrites bytes at `offset` (for images laid out by offset).
  WireBytes& At(std::size_t offset, std::initializer_list<std::uint8_t> values) {
    // vector::at throws when the offset lies beyond the bytes added so far, so a wrong layout
    // stops the test instead of growing the image.
    std::size_t at = offset;
    for (std::uint8_t value : values) bytes_.at(at++) = value;
    return *this;
  }

  WireBytes& At(std::size_t offset, std::span<const std::uint8_t> values) {
    std::size_t at = offset;
    for (std::uint8_t value : values) bytes_.at(at++) = value;
    return *this;
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace torven::remotesensor::testing
