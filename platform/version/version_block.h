// A version block's tree, as GetFileVersionInfoW hands it out and
// VerQueryValueW walks it. Every node is, in little-endian numbers:
//
//   0   2   length of the node in bytes, its children included
//   2   2   value length: characters with the terminator for a text,
//           bytes for binary data
//   4   2   type: 0 binary, 1 text
//   6   ... key, UTF-16 with a terminator; padding to 4 bytes
//       ... value; padding to 4 bytes
//       ... the children, each starting 4-byte aligned
//
// Alignment counts from the block's first byte. The root is
// "VS_VERSION_INFO" with the VS_FIXEDFILEINFO as its value; below it
// "StringFileInfo" holds one table per translation ("0411fde9") of named
// texts, and "VarFileInfo" holds "Translation": pairs of 16-bit language
// and code page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

// "a.b.c.d", each part 0..65535; nothing for anything else.
TORVEN_PLATFORM_API std::optional<std::array<std::uint16_t, 4>> ParseVersionText(std::string_view text);

// The version block that our file `file_name` carries, at `version`
// ("a.b.c.d"): the product's names, one Japanese translation in code page
// 65001, a library's file type for a ".dll" name, else a program's. 87 for
// a version that does not parse or names too long for the block.
TORVEN_PLATFORM_API Result<std::vector<std::uint8_t>> MakeVersionBlock(std::string_view version,
                                                                      std::u16string_view file_name);

inline constexpr std::size_t kVersionNodeHeaderBytes = 6;

// One node of a block, by byte offsets into it.
struct VersionNode {
  std::size_t begin = 0, end = 0;  // the node's bytes
  std::size_t key = 0;             // the key's first unit
  std::size_t key_units = 0;       // without the terminator
  std::size_t value = 0;           // the value's first byte
  std::size_t value_bytes = 0;
  std::uint16_t value_length = 0;  // as stored
  bool is_text = false;
  std::size_t children = 0;        // the first child's offset; `end` when none
};

// The node at `at` that must end by `limit`; nothing when its header, key or
// value runs past it, or its type or text is not one of a block's.
std::optional<VersionNode> ReadVersionNode(std::span<const std::uint8_t> block, std::size_t at, std::size_t limit);

// The offset of the node after `node` among its parent's children.
std::size_t NextSiblingOffset(const VersionNode& node);

// Whether `block` is one whole tree: the root fills it and every node of it
// reads (at most kMaxVersionNodeDepth levels: ours have four).
bool IsWholeVersionBlock(std::span<const std::uint8_t> block);
inline constexpr int kMaxVersionNodeDepth = 8;

// The node at `path` ("\StringFileInfo\0411fde9\FileVersion"; "\" or "" is
// the root), keys compared without regard to ASCII case; nothing when it is
// missing or a node on the way does not read.
std::optional<VersionNode> FindVersionNode(std::span<const std::uint8_t> block, std::u16string_view path);

}  // namespace torven::platform
