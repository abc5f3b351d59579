/*
 * Finds a named section in a 64-bit little-endian ELF image and returns a copy of its bytes.
 * ReadElfSection reads the file header, locates the section header table and the section holding
 * the names, then walks the table until a name matches. Offsets and sizes come from the file
 * itself, so ranges are checked against its length. A file of another kind or without the section
 * gives kErrorVersionBlockMissing, a broken structure kErrorVersionBlockDamaged.
 */
#include "platform/version/elf_section.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "platform/version_info.h"

namespace torven::platform {
namespace {

constexpr std::array<std::uint8_t, 4> kElfMagic{0x7F, 'E', 'L', 'F'};
constexpr std::uint8_t kClass64 = 2;
constexpr std::uint8_t kLittleEndian = 1;
constexpr std::size_t kFileHeaderBytes = 64;
constexpr std::size_t kSectionHeaderBytes = 64;
constexpr std::uint32_t kSectionNoBits = 8;  // SHT_NOBITS: no bytes in the file

// Decodes a little-endian number whatever the host's byte order: 0x34, 0x12 gives 0x1234. Each
// byte is widened before the shift, which can reach 56 bits. The caller keeps at + size within
// `bytes`.
std::uint64_t Number(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

struct Section {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Whether [offset, offset + size) lies inside the file.
bool InFile(const FileBytes& file, std::uint64_t offset, std::uint64_t size) {
  // Subtracts because offset + size could wrap around. In a 100-byte file, offset 90 with size 20
  // fails, as only 10 bytes remain.
  return offset <= file.size() && size <= file.size() - offset;
}

class SectionTable {
 public:
  SectionTable(const FileBytes& file, std::uint64_t offset, std::uint64_t entry_size)
      : file_(file), offset_(offset), entry_size_(entry_size) {}

  std::optional<Section> At(std::uint32_t index) const {
    std::array<std::uint8_t, kSectionHeaderBytes> header;
    // The stride is the file's own entry size, which may exceed the 64 bytes read here. The index
    // is not checked, so callers keep it below the section count.
    if (!file_.Read(offset_ + index * entry_size_, header)) return std::nullopt;
    return Section{static_cast<std::uint32_t>(Number(header, 0, 4)), static_cast<std::uint32_t>(Number(header, 4, 4)),
                   Number(header, 24, 8), Number(header, 32, 8)};
  }

 private:
  const FileBytes& file_;
  std::uint64_t offset_;
  std::uint64_t entry_size_;
};

}  // namespace

bool MemoryBytes::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

bool HasElfMagic(const FileBytes& file) {
  std::array<std::uint8_t, kElfMagic.size()> magic;
  return file.Read(0, magic) && magic == kElfMagic;
}

Result<std::vector<std::uint8_t>> ReadElfSection(const FileBytes& file, std::string_view name, std::size_t max_size) {
  using Bytes = Result<std::vector<std::uint8_t>>;
  if (!HasElfMagic(file)) return Bytes::Error(kErrorVersionBlockMissing);
  std::array<std::uint8_t, kFileHeaderBytes> header;
  if (!file.Read(0, header)) return Bytes::Error(kErrorVersionBlockDamaged);
  if (header[4] != kClass64 || header[5] != kLittleEndian) return Bytes::Error(kErrorVersionBlockMissing);
  const std::uint64_t table_offset = Number(header, 40, 8);
  const std::uint64_t entry_size = Number(header, 58, 2);
  const std::uint64_t count = Number(header, 60, 2);
  const std::uint64_t names_index = Number(header, 62, 2);
  if (count == 0) return Bytes::Error(kErrorVersionBlockMissing);
  // 16-bit count and entry size: the product cannot overflow.
  if (entry_size < kSectionHeaderBytes || !InFile(file, table_offset, count * entry_size) || names_index >= count) {
    return Bytes::Error(kErrorVersionBlockDamaged);
  }
  const SectionTable table(file, table_offset, entry_size);
  const auto names = table.At(static_cast<std::uint32_t>(names_index));
  if (!names || names->type == kSectionNoBits || !InFile(file, names->offset, names->size)) {
    return Bytes::Error(kErrorVersionBlockDamaged);
  }
  // The name with its terminator, compared where the name table holds that many bytes.
  std::vector<std::uint8_t> wanted(name.begin(), name.end());
  wanted.push_back(0);
  std::vector<std::uint8_t> candidate(wanted.size());
  for (std::uint32_t index = 0; index < count; ++index) {
    const auto section = table.At(index);
    if (!section) return Bytes::Error(kErrorVersionBlockDamaged);
    // A name offset too near the end cannot match: with 20 bytes of names, offset 15 leaves 5, too
    // few for a five-letter name and its terminator. The section is skipped, not reported as
    // damage.
    if (section->name > names->size || wanted.size() > names->size - section->name) continue;
    if (!file.Read(names->offset + section->name, candidate)) return Bytes::Error(kErrorVersionBlockDamaged);
    if (candidate != wanted) continue;
    // The first section with the name decides, so a bad one ends the search. Checking max_size
    // before the allocation bounds the memory a damaged size can ask for, and keeps the cast to
    // size_t lossless.
    if (section->type == kSectionNoBits || section->size > max_size || !InFile(file, section->offset, section->size)) {
      return Bytes::Error(kErrorVersionBlockDamaged);
    }
    try {
      std::vector<std::uint8_t> contents(static_cast<std::size_t>(section->size));
      if (!file.Read(section->offset, contents)) return Bytes::Error(kErrorVersionBlockDamaged);
      return contents;
    } catch (const std::bad_alloc&) {
      return Bytes::Error(kErrorNotEnoughMemory);
    }
  }
  return Bytes::Error(kErrorVersionBlockMissing);
}

}  // namespace torven::platform
