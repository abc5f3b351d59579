// The file form of a resource-only module (a data module such as
// "netmsg.dll" or "SharedText.dll"): string and message tables per
// language, and nothing that could run. All numbers are little-endian.
//
//   offset  size  field
//   0       8     magic "TRVRES\x00\x01" (format 1)
//   8       4     table count (at most kMaxResourceTables)
//   12      ...   the tables, one after the other:
//     0     1     kind: 1 string table, 2 message table
//     1     1     0 (reserved)
//     2     2     language (LANGID)
//     4     4     entry count (at least 1)
//     8     ...   the entries, ids strictly ascending:
//       0   4     id
//       4   4     length in UTF-16 code units (at most kMaxResourceTextLength)
//       8   2*n   the text, UTF-16LE, no terminator
//
// A file is whole or it is malformed: a wrong magic, an unknown kind, a
// reserved byte that is not 0, a second table of the same kind and
// language, an id out of order, a length running past the end, or bytes
// left after the last table all make the whole file unreadable, and its
// reader treats it as missing.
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

// The file form of `texts` (empty tables are left out); 87 when a text is
// longer than kMaxResourceTextLength or there are too many tables.
TORVEN_PLATFORM_API Result<std::vector<std::uint8_t>> EncodeResourceFile(const TextsByLanguage& texts);

// The texts of a file; 11 (ERROR_BAD_FORMAT) when it is malformed.
TORVEN_PLATFORM_API Result<TextsByLanguage> DecodeResourceFile(std::span<const std::uint8_t> bytes);

}  // namespace torven::platform::ui
