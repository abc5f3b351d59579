// Finding one named section of an ELF file (64-bit, little-endian: the
// files our build makes) by its section headers, with every offset, size
// and count checked against the file before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace torven::platform {

// A file's bytes, read at offsets: the file itself, or bytes in memory.
class FileBytes {
 public:
  virtual ~FileBytes() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` from `offset`; false when the file ends first or the read fails.
  virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemoryBytes final : public FileBytes {
 public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Whether the file starts as an ELF file does.
bool HasElfMagic(const FileBytes& file);

// The contents of the first section named `name`. Errors: 1813 when the file
// is not a 64-bit little-endian ELF file or has no such section; 1815 when
// its headers or the section run past the file, contradict each other, or
// the section is larger than `max_size`.
Result<std::vector<std::uint8_t>> ReadElfSection(const FileBytes& file, std::string_view name, std::size_t max_size);

}  // namespace torven::platform
