/*
 * Manages a shared, reference-counted text buffer that is zeroed before it is freed. Copying only
 * raises the count, moving passes the pointer on, and letting go ends in Release, where the last
 * holder wipes and frees. A null buffer stands for the empty string, so an empty text allocates
 * nothing. Wipe separates from other holders before it zeroes anything.
 */
#include "common/wiping/secure_string.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/secure_bytes.h"

namespace torven {

SecureString::Buffer* SecureString::Allocate(std::size_t length) noexcept {
  auto* buffer = new (std::nothrow) Buffer;
  if (buffer == nullptr) return nullptr;
  buffer->text = new (std::nothrow) char16_t[length + 1]();
  if (buffer->text == nullptr) {
    delete buffer;
    return nullptr;
  }
  buffer->length = length;
  return buffer;
}

void SecureString::Release(Buffer* buffer) noexcept {
  // fetch_sub returns the count before the drop: 2 means another holder remains, 1 means this was
  // the last. The acquire-release order makes the other holders' earlier work on the buffer
  // visible before it is wiped.
  if (buffer == nullptr || buffer->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  platform::SecureWipe(buffer->text, (buffer->length + 1) * sizeof(char16_t));
  delete[] buffer->text;
  delete buffer;
}

SecureString::SecureString(std::u16string_view text) {
  if (text.empty()) return;
  buffer_ = Allocate(text.size());
  if (buffer_ == nullptr) throw std::bad_alloc();
  std::ranges::copy(text, buffer_->text);
}

SecureString::SecureString(const char16_t* text)
    : SecureString(text != nullptr ? std::u16string_view(text) : std::u16string_view()) {}

SecureString::SecureString(const SecureString& other) noexcept : buffer_(other.buffer_) {
  if (buffer_ != nullptr) buffer_->references.fetch_add(1, std::memory_order_relaxed);
}

SecureString::SecureString(SecureString&& other) noexcept : buffer_(std::exchange(other.buffer_, nullptr)) {}

SecureString& SecureString::operator=(const SecureString& other) noexcept {
  // The new reference is taken before the old one goes, so self-assignment with a count of 1 runs
  // 1, 2, 1 and never frees the text.
  if (other.buffer_ != nullptr) other.buffer_->references.fetch_add(1, std::memory_order_relaxed);
  Release(std::exchange(buffer_, other.buffer_));
  return *this;
}

SecureString& SecureString::operator=(SecureString&& other) noexcept {
  if (this != &other) Release(std::exchange(buffer_, std::exchange(other.buffer_, nullptr)));
  return *this;
}

SecureString::~SecureString() {
  Wipe();
  Release(buffer_);
}

void SecureString::Wipe() noexcept {
  if (buffer_ == nullptr) return;
  if (buffer_->references.load(std::memory_order_acquire) > 1) {
    // The other holders keep the text; this string gets zeros of its own.
    // Without memory for them it lets go of the text and is empty.
    Buffer* own = Allocate(buffer_->length);
    Release(std::exchange(buffer_, own));
    return;
  }
  platform::SecureWipe(buffer_->text, buffer_->length * sizeof(char16_t));
}

void SecureString::Empty() noexcept { Release(std::exchange(buffer_, nullptr)); }

}  // namespace torven
