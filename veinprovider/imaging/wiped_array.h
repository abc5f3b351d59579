// A fixed byte array for pictures held only while a routine runs: it is
// zeroed when it goes out of scope, as every buffer that held a pattern or
// an image must be.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/secure_bytes.h"

namespace torven::imaging {

template <std::size_t N>
struct WipedArray {
  WipedArray() = default;
  WipedArray(const WipedArray&) = delete;
  WipedArray& operator=(const WipedArray&) = delete;
  ~WipedArray() { platform::SecureWipe(bytes.data(), N); }

  std::array<std::uint8_t, N> bytes{};
};

}  // namespace torven::imaging
