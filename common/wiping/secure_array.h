// SecureArray: the framework's growable byte array for records, keys and
// the byte forms built from them. It grows as the framework's array always
// has (a new block when the count passes the capacity, by at least an
// eighth, 4 to 1024 bytes); unlike that array, it zeroes every block it
// gives back, whether it grows, empties or goes, so no copy of a secret is
// left in freed memory. New bytes read 0.
//
// The allocator is a parameter so tests can watch the blocks come back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/secure_bytes.h"

namespace torven {

template <class Allocator = std::allocator<std::uint8_t>>
class BasicSecureArray {
 public:
  BasicSecureArray() = default;
  explicit BasicSecureArray(const Allocator& allocator) : allocator_(allocator) {}
  BasicSecureArray(const BasicSecureArray&) = delete;
  BasicSecureArray& operator=(const BasicSecureArray&) = delete;
  virtual ~BasicSecureArray() { RemoveAll(); }

  std::size_t GetCount() const noexcept { return count_; }
  bool IsEmpty() const noexcept { return count_ == 0; }
  std::uint8_t* GetData() noexcept { return data_; }
  const std::uint8_t* GetData() const noexcept { return data_; }
  std::uint8_t& operator[](std::size_t index) noexcept { return data_[index]; }
  const std::uint8_t& operator[](std::size_t index) const noexcept { return data_[index]; }

  // Makes the count `count`: 0 releases the storage; more than the capacity
  // moves the bytes to a larger block. False, with nothing changed, when
  // memory is short.
  [[nodiscard]] bool SetCount(std::size_t count) noexcept {
    if (count == 0) {
      RemoveAll();
      return true;
    }
    if (count > capacity_) {
      const std::size_t step = std::clamp<std::size_t>(count_ / 8, 4, 1024);
      const std::size_t capacity = std::max(count, capacity_ > SIZE_MAX - step ? SIZE_MAX : capacity_ + step);
      std::uint8_t* block = Allocate(capacity);
      if (block == nullptr) return false;
      if (count_ != 0) std::memcpy(block, data_, count_);
      Release();
      data_ = block;
      capacity_ = capacity;
    } else if (count > count_) {
      std::memset(data_ + count_, 0, count - count_);
    }
    count_ = count;
    return true;
  }

  // Empties the array and releases its storage.
  void RemoveAll() noexcept {
    Release();
    data_ = nullptr;
    count_ = capacity_ = 0;
  }

 private:
  std::uint8_t* Allocate(std::size_t capacity) noexcept {
    try {
      std::uint8_t* block = std::allocator_traits<Allocator>::allocate(allocator_, capacity);
      std::memset(block, 0, capacity);
      return block;
    } catch (const std::bad_alloc&) {
      return nullptr;
    } catch (const std::length_error&) {
      return nullptr;
    }
  }

  // Zeroes the whole block (bytes a shrink left behind too) and frees it.
  void Release() noexcept {
    if (data_ == nullptr) return;
    platform::SecureWipe(data_, capacity_);
    std::allocator_traits<Allocator>::deallocate(allocator_, data_, capacity_);
  }

  Allocator allocator_;
  std::uint8_t* data_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

using SecureArray = BasicSecureArray<>;

}  // namespace torven
