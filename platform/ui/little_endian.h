// Little-endian values in a byte string, as the desktop's frames and its
// directory's window records are written: each value as wide as its type,
// a text as a count of UTF-16 units and the units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torven::platform::ui {

class LittleEndianWriter {
 public:
  explicit LittleEndianWriter(std::size_t expected_size = 0) { bytes_.reserve(expected_size); }

  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) { Put(value, 2); }
  void U32(std::uint32_t value) { Put(value, 4); }
  void U64(std::uint64_t value) { Put(value, 8); }
  void I32(int value) { U32(static_cast<std::uint32_t>(value)); }
  // The units alone; Text puts their count first.
  void Units(const std::u16string& text) {
    for (const char16_t unit : text) U16(unit);
  }
  void Text(const std::u16string& text) {
    U32(static_cast<std::uint32_t>(text.size()));
    Units(text);
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  void Put(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }

  std::vector<std::uint8_t> bytes_;
};

// Reads values in order; once a read runs past the end every later read
// fails too (giving 0), so the caller checks ok() once at the end.
class LittleEndianReader {
 public:
  explicit LittleEndianReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && position_ == bytes_.size(); }
  std::size_t Left() const { return ok_ ? bytes_.size() - position_ : 0; }

  std::uint8_t U8() { return static_cast<std::uint8_t>(Unsigned(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Unsigned(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
  std::uint64_t U64() { return Unsigned(8); }
  int I32() { return static_cast<int>(U32()); }
  // `count` units, refused when fewer bytes are left.
  std::u16string Units(std::uint32_t count) {
    if (!ok_ || Left() / 2 < count) {
      ok_ = false;
      return {};
    }
    std::u16string text(count, u'\0');
    for (char16_t& unit : text) unit = static_cast<char16_t>(U16());
    return text;
  }
  std::u16string Text() { return Units(U32()); }
  // A count of entries each at least `entry_bytes` long, refused when the
  // bytes left cannot hold that many.
  std::uint32_t Count(std::size_t entry_bytes) {
    const std::uint32_t count = U32();
    if (ok_ && Left() / entry_bytes < count) ok_ = false;
    return ok_ ? count : 0;
  }

 private:
  std::uint64_t Unsigned(int size) {
    if (!ok_ || Left() < static_cast<std::size_t>(size)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t{bytes_[position_ + i]} << (8 * i);
    position_ += static_cast<std::size_t>(size);
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace torven::platform::ui
