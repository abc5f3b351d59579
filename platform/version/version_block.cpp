/*
 * Builds a version block from a version and a file name, and reads such a block back as a tree.
 * Writing turns a NodeSpec tree into bytes in one recursive pass, filling in a node's lengths once
 * its children stand behind it. Nodes read back are located by offsets from the block's first
 * byte. The full check and the search by path both get their nodes from ReadVersionNode, which
 * keeps a node within the limit passed in, for a child its parent's end. Writer and reader must
 * round offsets alike, so both use Align4.
 */
#include "platform/version/version_block.h"

#include <charconv>
#include <new>

#include "platform/text.h"
#include "platform/ui/language.h"
#include "platform/ui/little_endian.h"
#include "platform/ui/resource_file.h"
#include "platform/version_info.h"

namespace torven::platform {
namespace {

constexpr std::uint16_t kTypeBinary = 0;
constexpr std::uint16_t kTypeText = 1;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedInfoStructureVersion = 0x00010000;
constexpr std::uint32_t kFileFlagsMask = 0x3F;
constexpr std::uint32_t kFileOsNtWindows32 = 0x00040004;
constexpr std::uint32_t kFileTypeProgram = 1;
constexpr std::uint32_t kFileTypeLibrary = 2;

// Rounds up to a multiple of 4 and leaves multiples alone: 30 becomes 32, 32 stays 32.
std::size_t Align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

// Takes the low byte first and checks nothing: the caller must know that `at + 1` lies inside the
// block.
std::uint16_t U16At(std::span<const std::uint8_t> block, std::size_t at) {
  return static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
}

// A node to write; its lengths are worked out as it is written.
struct NodeSpec {
  std::u16string key;
  // Picks the stored type and whether the value length counts 16-bit units or bytes.
  bool is_text = false;
  std::vector<std::uint8_t> value;
  std::vector<NodeSpec> children;
};

// The terminator is part of the value, so even an empty text has a value length of 1.
NodeSpec TextNode(std::u16string key, std::u16string_view text) {
  ui::LittleEndianWriter value;
  value.Units(std::u16string(text) + u'\0');
  return {std::move(key), true, value.Take(), {}};
}

void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Appends `node` at the next 4-byte boundary; false when it outgrows 16-bit lengths.
bool AppendNode(std::vector<std::uint8_t>& out, const NodeSpec& node) {
  out.resize(Align4(out.size()));
  const std::size_t begin = out.size();
  // Zeros hold the header's place, since the length is known only after the children are written.
  out.resize(begin + kVersionNodeHeaderBytes);
  for (const char16_t unit : node.key + u'\0') {
    out.push_back(static_cast<std::uint8_t>(unit));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  out.resize(Align4(out.size()));
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const NodeSpec& child : node.children) {
    if (!AppendNode(out, child)) return false;
  }
  const std::size_t length = out.size() - begin;
  if (length > ui::kMaxVersionBlockSize) return false;
  PutU16(out, begin, length);
  PutU16(out, begin + 2, node.is_text ? node.value.size() / 2 : node.value.size());
  PutU16(out, begin + 4, node.is_text ? kTypeText : kTypeBinary);
  return true;
}

std::vector<std::uint8_t> FixedInfo(const std::array<std::uint16_t, 4>& version, bool is_library) {
  const std::uint32_t most = static_cast<std::uint32_t>(version[0]) << 16 | version[1];
  const std::uint32_t least = static_cast<std::uint32_t>(version[2]) << 16 | version[3];
  ui::LittleEndianWriter info(sizeof(VS_FIXEDFILEINFO));
  // The order is that of the members of VS_FIXEDFILEINFO; the version pair appears twice, as file
  // version and as product version.
  for (const std::uint32_t field : {kFixedInfoSignature, kFixedInfoStructureVersion, most, least, most, least,
                                    kFileFlagsMask, std::uint32_t{0}, kFileOsNtWindows32,
                                    is_library ? kFileTypeLibrary : kFileTypeProgram, std::uint32_t{0},
                                    std::uint32_t{0}, std::uint32_t{0}}) {
    info.U32(field);
  }
  return info.Take();
}

bool KeyEquals(std::span<const std::uint8_t> block, const VersionNode& node, std::u16string_view key) {
  // Equal lengths also bound the loop below: ReadVersionNode has found `key_units` units inside
  // the node.
  if (node.key_units != key.size()) return false;
  std::u16string stored(key.size(), u'\0');
  for (std::size_t at = 0; at < key.size(); ++at) stored[at] = static_cast<char16_t>(U16At(block, node.key + 2 * at));
  return text::EqualsIgnoringAsciiCase(stored, key);
}

bool ChildrenAreWhole(std::span<const std::uint8_t> block, const VersionNode& node, int depth) {
  // Ends even on damaged input, since a node that reads is at least 6 bytes long and `at` grows
  // each time. It may step past `node.end`, because the last child's padding is not part of the
  // parent.
  for (std::size_t at = node.children; at < node.end;) {
    const auto child = ReadVersionNode(block, at, node.end);
    // `depth` is the level of `node`, 1 for the root, so a child below level 8 is refused before
    // the recursion goes deeper.
    if (!child || depth >= kMaxVersionNodeDepth || !ChildrenAreWhole(block, *child, depth + 1)) return false;
    at = NextSiblingOffset(*child);
  }
  return true;
}

}  // namespace

std::optional<std::array<std::uint16_t, 4>> ParseVersionText(std::string_view text) {
  std::array<std::uint16_t, 4> parts{};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t part = 0; part < parts.size(); ++part) {
    if (part > 0 && (at == end || *at++ != '.')) return std::nullopt;
    const auto [next, error] = std::from_chars(at, end, parts[part]);
    // from_chars reports a part above 65535 as out of range and takes no sign for an unsigned
    // type. Leading zeros pass.
    if (error != std::errc() || next == at) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  return parts;
}

Result<std::vector<std::uint8_t>> MakeVersionBlock(std::string_view version, std::u16string_view file_name) {
  using Block = Result<std::vector<std::uint8_t>>;
  const auto parts = ParseVersionText(version);
  if (!parts) return Block::Error(kErrorInvalidParameter);
  try {
    const std::u16string version_text(version.begin(), version.end());  // ASCII digits and dots
    // "core.dll" splits into "core" and ".dll". Without a dot rfind gives npos, so the stem is the
    // whole name and the extension is empty, which makes it a program.
    const std::u16string_view stem = file_name.substr(0, file_name.rfind(u'.'));
    const std::u16string_view extension = file_name.substr(stem.size());
    const bool is_library = text::EqualsIgnoringAsciiCase(extension, u".dll");
    // The key spells in hexadecimal the language and code page that Translation holds below (fde9
    // is 65001), so change both together.
    NodeSpec strings{u"0411fde9", true, {}, {
        TextNode(u"CompanyName", u"NORTAVI SOFT"),
        TextNode(u"FileDescription", stem),
        TextNode(u"FileVersion", version_text),
        TextNode(u"InternalName", stem),
        TextNode(u"LegalCopyright", u"Copyright (C) NORTAVI SOFT"),
        TextNode(u"OriginalFilename", file_name),
        TextNode(u"ProductName", u"Torven"),
        TextNode(u"ProductVersion", version_text),
    }};
    ui::LittleEndianWriter translation;
    translation.U16(ui::kLanguageJapanese);
    translation.U16(static_cast<std::uint16_t>(text::kCodePageUtf8));
    const NodeSpec root{u"VS_VERSION_INFO", false, FixedInfo(*parts, is_library), {
        NodeSpec{u"StringFileInfo", true, {}, {std::move(strings)}},
        NodeSpec{u"VarFileInfo", true, {}, {NodeSpec{u"Translation", false, translation.Take(), {}}}},
    }};
    std::vector<std::uint8_t> block;
    if (!AppendNode(block, root)) return Block::Error(kErrorInvalidParameter);
    return block;
  } catch (const std::bad_alloc&) {
    return Block::Error(kErrorNotEnoughMemory);
  }
}

std::optional<VersionNode> ReadVersionNode(std::span<const std::uint8_t> block, std::size_t at, std::size_t limit) {
  // `at > limit` is tested before the subtraction, which would wrap around otherwise.
  if (limit > block.size() || at > limit || limit - at < kVersionNodeHeaderBytes) return std::nullopt;
  const std::uint16_t length = U16At(block, at);
  const std::uint16_t value_length = U16At(block, at + 2);
  const std::uint16_t type = U16At(block, at + 4);
  if (length < kVersionNodeHeaderBytes || length > limit - at || (type != kTypeBinary && type != kTypeText)) {
    return std::nullopt;
  }
  VersionNode node;
  node.begin = at;
  node.end = at + length;
  node.key = at + kVersionNodeHeaderBytes;
  // Stops at the terminator or where no whole unit is left in the node, so a missing terminator
  // cannot lead the scan into a sibling.
  std::size_t unit = node.key;
  while (unit + 2 <= node.end && U16At(block, unit) != 0) unit += 2;
  if (unit + 2 > node.end) return std::nullopt;  // no terminator inside the node
  node.key_units = (unit - node.key) / 2;
  node.value_length = value_length;
  node.is_text = type == kTypeText;
  node.value_bytes = node.is_text ? std::size_t{value_length} * 2 : value_length;
  // A node may end right after its key, without padding. Capping at `end` keeps the subtraction
  // below from wrapping.
  node.value = std::min(Align4(unit + 2), node.end);
  if (node.value_bytes > node.end - node.value) return std::nullopt;
  // A text is handed out as a terminated string: it must hold its terminator.
  if (node.is_text && node.value_bytes > 0 && U16At(block, node.value + node.value_bytes - 2) != 0) {
    return std::nullopt;
  }
  // For a node at 0 of length 48 with an 11-unit key and 16 value bytes, the value starts at 32
  // and `children` is 48, its end, so loops over children do not run.
  node.children = std::min(Align4(node.value + node.value_bytes), node.end);
  return node;
}

std::size_t NextSiblingOffset(const VersionNode& node) { return Align4(node.end); }

// Bytes after the root make the block fail, even when the tree itself reads.
bool IsWholeVersionBlock(std::span<const std::uint8_t> block) {
  const auto root = ReadVersionNode(block, 0, block.size());
  return root && root->end == block.size() && ChildrenAreWhole(block, *root, 1);
}

// Reads siblings only up to the first match at each level, so damage behind that match goes
// unnoticed here; IsWholeVersionBlock is the check that visits the whole tree.
std::optional<VersionNode> FindVersionNode(std::span<const std::uint8_t> block, std::u16string_view path) {
  auto node = ReadVersionNode(block, 0, block.size());
  while (node && !path.empty()) {
    const std::size_t separator = path.find(u'\\');
    const std::u16string_view key = path.substr(0, separator);
    path = separator == std::u16string_view::npos ? std::u16string_view() : path.substr(separator + 1);
    if (key.empty()) continue;  // the leading "\" and doubled ones
    std::optional<VersionNode> found;
    for (std::size_t at = node->children; at < node->end && !found;) {
      const auto child = ReadVersionNode(block, at, node->end);
      if (!child) return std::nullopt;
      if (KeyEquals(block, *child, key)) found = child;
      at = NextSiblingOffset(*child);
    }
    // With no match this becomes empty, which ends the loop and is returned as not found.
    node = found;
  }
  return node;
}

}  // namespace torven::platform
