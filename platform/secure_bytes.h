// Byte storage for secrets: every block is overwritten with zeros before it
// goes back to the heap, including the old block a vector gives up when it
// grows, so no copy of a key or password is left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/export.h"

namespace torven::platform {

// Overwrites `size` bytes with zeros in a way the compiler cannot drop.
TORVEN_PLATFORM_API void SecureWipe(void* data, std::size_t size) noexcept;

template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: rebinding

  T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    SecureWipe(block, count * sizeof(T));
    std::allocator<T>{}.deallocate(block, count);
  }

  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

using SecureBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;
using SecureString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using SecureU16String = std::basic_string<char16_t, std::char_traits<char16_t>, WipingAllocator<char16_t>>;

}  // namespace torven::platform
