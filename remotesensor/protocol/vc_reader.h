// The running position of a payload reader and what it has found so far.
//
// A fixed-width field is taken only when the payload still holds all of it;
// otherwise the field keeps its value, the position stays, and the payload
// counts as short (a missing tail, which the protocol tolerates). A count
// of array elements that the bytes left cannot hold, or storage that cannot
// be had, makes the payload malformed: the ends reject such a message.
// Bytes after the last field are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace torven::remotesensor {

enum class VCReadResult {
  kWhole,      // every field was there
  kShort,      // the payload ended early; later fields kept their values
  kMalformed,  // a count the payload cannot hold, or no memory for it
};

// Loads a little-endian integer (signed values as their two's-complement
// bytes) or a byte array (UUID, string field) from `at`.
template <class T>
void LoadField(const std::uint8_t* at, T* field) {
  static_assert(std::is_trivially_copyable_v<T>);
  if constexpr (std::is_array_v<T>) {
    std::memcpy(field, at, sizeof(T));
  } else {
    std::make_unsigned_t<T> value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<decltype(value)>(value << 8 | at[i]);
    *field = static_cast<T>(value);
  }
}

class VCReader {
 public:
  explicit VCReader(std::span<const std::uint8_t> payload) : payload_(payload) {}

  // A fixed-width field (see LoadField); false when it was not all there.
  template <class T>
  bool Read(T* field) {
    const std::span<const std::uint8_t> bytes = Take(sizeof(T));
    if (bytes.empty()) return false;
    LoadField(bytes.data(), field);
    return true;
  }

  // The next `width` bytes, or an empty span (and a short payload) when
  // fewer remain.
  std::span<const std::uint8_t> Take(std::size_t width);

  // Skips zero filler one byte at a time, as far as the payload goes.
  void SkipFiller(std::size_t width);

  // An array's uint32 count; 0 when it is missing or when the bytes left
  // cannot hold `count` elements of at least `smallest_element` bytes each
  // (the payload is then malformed).
  std::uint32_t ReadCount(std::size_t smallest_element);

  std::size_t remaining() const { return payload_.size() - position_; }
  std::size_t position() const { return position_; }
  void MarkShort();
  void MarkMalformed() { result_ = VCReadResult::kMalformed; }
  VCReadResult result() const { return result_; }

 private:
  std::span<const std::uint8_t> payload_;
  std::size_t position_ = 0;
  VCReadResult result_ = VCReadResult::kWhole;
};

}  // namespace torven::remotesensor
