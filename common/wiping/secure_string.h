// SecureString: the framework's wide-character string for passwords and
// other secrets. Copies share one reference-counted buffer until one of them
// changes (copy-on-write), as the framework's string class always has; the
// characters of a buffer are zeroed before it goes back to the heap.
//
// Wipe() zeroes this string's characters and keeps its length; when other
// strings share the buffer, this string first takes a buffer of its own, so
// they keep their text. Assignment does not wipe what this string held
// before (its old buffer is still zeroed when its last holder lets it go):
// code replacing a secret calls Wipe() first, then assigns.
//
// One string may not be used from two threads at once; strings sharing a
// buffer may be used from different threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

namespace torven {

class SecureString {
 public:
  SecureString() noexcept = default;
  // A copy of `text` (may throw std::bad_alloc, as any string does).
  SecureString(std::u16string_view text);  // NOLINT: implicit, as the framework's string class
  // A copy of the text up to its NUL; null is the empty string.
  SecureString(const char16_t* text);  // NOLINT
  SecureString(const SecureString& other) noexcept;
  SecureString(SecureString&& other) noexcept;
  SecureString& operator=(const SecureString& other) noexcept;
  SecureString& operator=(SecureString&& other) noexcept;
  // Wipe(), then the buffer is released.
  virtual ~SecureString();

  void Wipe() noexcept;
  // Releases the buffer: the string is empty.
  void Empty() noexcept;

  std::size_t GetLength() const noexcept { return buffer_ != nullptr ? buffer_->length : 0; }
  bool IsEmpty() const noexcept { return GetLength() == 0; }
  // The characters with a NUL after them, valid until this string changes.
  const char16_t* GetString() const noexcept { return buffer_ != nullptr ? buffer_->text : u""; }
  std::u16string_view view() const noexcept { return {GetString(), GetLength()}; }

  friend bool operator==(const SecureString& left, std::u16string_view right) noexcept {
    return left.view() == right;
  }

 private:
  struct Buffer {
    std::atomic<std::size_t> references{1};
    std::size_t length = 0;
    char16_t* text = nullptr;  // length + 1 characters, the last a NUL
  };

  // A new buffer of `length` zero characters, or null when memory is short.
  static Buffer* Allocate(std::size_t length) noexcept;
  // Drops one reference; the last one zeroes the characters and frees them.
  static void Release(Buffer* buffer) noexcept;

  Buffer* buffer_ = nullptr;
};

}  // namespace torven
