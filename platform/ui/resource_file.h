// The file form of a resource-only module (a data module such as
// "netmsg.dll" or "SharedText.dll"), and of the resources a program or code
// module carries in its kResourceSectionName section: string and message
// tables per language and a version block, and nothing that could run. All
// numbers are little-endian.
//
//   offset  size  field
//   0       8     magic "TRVRES\x00\x01" (format 1)
//   8       4     table count (at most kMaxResourceTables)
//   12      ...   the tables, one after the other:
//     0     1     kind: 1 string table, 2 message table, 16 version block
//     1     1     0 (reserved)
//     2     2     language (LANGID)
//   a string or message table:
//     4     4     entry count (at least 1)
//     8     ...   the entries, ids strictly ascending:
//       0   4     id
//       4   4     length in UTF-16 code units (at most kMaxResourceTextLength)
//       8   2*n   the text, UTF-16LE, no terminator
//   the version block (at most one per file; its tree is platform/version_info.h's):
//     4     4     length in bytes (1..kMaxVersionBlockSize)
//     8     n     the block
//
// A file is whole or it is malformed: a wrong magic, an unknown kind, a
// reserved byte that is not 0, a second table of the same kind and
// language (a second version block), an id out of order, a length running
// past the end, or bytes left after the last table all make the whole file
// unreadable, and its reader treats it as missing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/resources.h"

namespace torven::platform::ui {

inline constexpr std::uint32_t kMaxResourceTables = 256;
inline constexpr std::uint32_t kMaxResourceTextLength = 0xFFFF;
inline constexpr std::size_t kMaxResourceFileSize = 16u << 20;
// A version block's nodes give their lengths in 16 bits.
inline constexpr std::size_t kMaxVersionBlockSize = 0xFFFF;

// The ELF section of a program or code module that holds its resource file.
// The build adds it to every file it links (cmake/TorvenVersionResource.cmake),
// as a section the loader never maps.
inline constexpr char kResourceSectionName[] = ".trvres";

struct ResourceFileContents {
  TextsByLanguage texts;
  std::vector<std::uint8_t> version_block;  // empty: none
};

// The file form of `texts` (empty tables are left out); 87 when a text is
// longer than kMaxResourceTextLength or there are too many tables.
TORVEN_PLATFORM_API Result<std::vector<std::uint8_t>> EncodeResourceFile(const TextsByLanguage& texts);

// The file form of `contents`: the texts as above, then the version block
// unless it is empty (87 when it is longer than kMaxVersionBlockSize).
TORVEN_PLATFORM_API Result<std::vector<std::uint8_t>> EncodeResourceFile(const ResourceFileContents& contents);

// The texts and version block of a file; 11 (ERROR_BAD_FORMAT) when it is
// malformed. The version block is taken as bytes: its reader checks its tree.
TORVEN_PLATFORM_API Result<ResourceFileContents> DecodeResourceFileContents(std::span<const std::uint8_t> bytes);

// The texts of a file alone; 11 (ERROR_BAD_FORMAT) when it is malformed.
TORVEN_PLATFORM_API Result<TextsByLanguage> DecodeResourceFile(std::span<const std::uint8_t> bytes);

}  // namespace torven::platform::ui
