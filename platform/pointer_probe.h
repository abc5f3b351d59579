// Pointer probes, as the system checks the buffers callers hand it.
//
// Linux gives no reliable way to ask whether a range is mapped and readable,
// and a probe that catches faults would hide real bugs, so these are null
// checks only: an empty range is always fine; a range of one byte or more
// needs a pointer; code needs a pointer.
#pragma once

#include <cstddef>
#include <type_traits>

namespace torven::platform {

constexpr bool IsReadablePointer(const void* pointer, std::size_t size) noexcept {
  return size == 0 || pointer != nullptr;
}

constexpr bool IsWritablePointer(const void* pointer, std::size_t size) noexcept {
  return size == 0 || pointer != nullptr;
}

// For code addresses held as data, such as Module::Resolve() results.
constexpr bool IsCallablePointer(const void* code) noexcept { return code != nullptr; }

template <class Function>
  requires std::is_function_v<Function>
constexpr bool IsCallablePointer(Function* code) noexcept {
  return code != nullptr;
}

}  // namespace torven::platform
