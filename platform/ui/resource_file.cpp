/*
 * Turns texts and a version block into one flat run of bytes and back. Encoding goes over the
 * contents twice, first to count tables and check limits, then to write, because the count stands
 * ahead of the tables. Decoding moves a single cursor from front to back: the count drives
 * ReadTable, which picks a reader by kind and fills a shared ResourceFileContents. A slot there
 * that is already filled is how a duplicate table shows, so empty tables and blocks are refused on
 * reading and left out on writing.
 */
#include "platform/ui/resource_file.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

namespace torven::platform::ui {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'T', 'R', 'V', 'R', 'E', 'S', 0x00, 0x01};
constexpr std::uint8_t kStringTable = 1;
constexpr std::uint8_t kMessageTable = 2;
constexpr std::uint8_t kVersionBlock = 16;  // the number the system gives version resources

class Writer {
 public:
  void Bytes(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  // Appends the low `size` bytes, lowest first, and drops higher bits silently: Number(0x1234, 2)
  // adds 0x34, 0x12. Callers must pass values that fit.
  void Number(std::uint64_t value, int size) {
    for (int at = 0; at < size; ++at) out_.push_back(static_cast<std::uint8_t>(value >> (8 * at)));
  }
  std::vector<std::uint8_t>& out() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

// Reads fields off the front of the file; every read checks what is left.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

  // `size` may be at most 4, the width of the value. A short read consumes nothing, so a later,
  // smaller read could still succeed; callers that check just the last of several fields rely on
  // sizes that never shrink.
  std::optional<std::uint32_t> Number(std::size_t size) {
    if (rest_.size() < size) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t at = 0; at < size; ++at) value |= static_cast<std::uint32_t>(rest_[at]) << (8 * at);
    rest_ = rest_.subspan(size);
    return value;
  }
  // The result is a view into the caller's bytes, not a copy.
  std::optional<std::span<const std::uint8_t>> Take(std::size_t size) {
    if (rest_.size() < size) return std::nullopt;
    const auto taken = rest_.first(size);
    rest_ = rest_.subspan(size);
    return taken;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::span<const std::uint8_t> rest_;
};

// Entries go out in the table's own order, which has to be ascending by id for ReadTextTable to
// accept them. A table with the single text "Hi" takes 8 + 8 + 4 = 20 bytes.
void WriteTable(Writer& writer, std::uint8_t kind, LanguageId language, const TextTable& table) {
  writer.Number(kind, 1);
  writer.Number(0, 1);
  writer.Number(language, 2);
  writer.Number(table.size(), 4);
  for (const auto& [id, text] : table) {
    writer.Number(id, 4);
    writer.Number(text.size(), 4);
    for (const char16_t unit : text) writer.Number(unit, 2);
  }
}

bool ReadTextTable(Reader& reader, std::uint8_t kind, LanguageId language, TextsByLanguage& texts) {
  const auto count = reader.Number(4);
  // A count of 0 would leave the table empty and hide a later duplicate from the check below. The
  // count reserves no memory, so one that is too large just ends at the first short read.
  if (!count || *count == 0) return false;
  LanguageTexts& language_texts = texts[language];
  TextTable& table = kind == kStringTable ? language_texts.strings : language_texts.messages;
  if (!table.empty()) return false;  // a second table of this kind and language
  std::optional<std::uint32_t> previous;
  for (std::uint32_t entry = 0; entry < *count; ++entry) {
    const auto id = reader.Number(4);
    const auto length = reader.Number(4);
    // Testing `length` covers `id` too: both are 4 bytes, so if the id is cut short the length is
    // as well. An id equal to the previous one is refused; a length of 0 is a valid empty text.
    if (!length || (previous && *id <= *previous) || *length > kMaxResourceTextLength) return false;
    const auto units = reader.Take(std::size_t{*length} * 2);
    if (!units) return false;
    std::u16string text(*length, u'\0');
    for (std::size_t at = 0; at < text.size(); ++at) {
      // Built byte by byte, so neither the host's byte order nor the alignment matters: 0x42, 0x30
      // becomes 0x3042.
      text[at] = static_cast<char16_t>((*units)[2 * at] | ((*units)[2 * at + 1] << 8));
    }
    // Ids only ascend here, so the end is the right hint for each entry.
    table.emplace_hint(table.end(), *id, std::move(text));
    previous = id;
  }
  return true;
}

bool ReadVersionBlock(Reader& reader, std::vector<std::uint8_t>& block) {
  const auto length = reader.Number(4);
  // With length 0 refused, a block that is not empty means one was already read.
  if (!length || *length == 0 || *length > kMaxVersionBlockSize || !block.empty()) return false;
  const auto bytes = reader.Take(*length);
  if (!bytes) return false;
  block.assign(bytes->begin(), bytes->end());
  return true;
}

bool ReadTable(Reader& reader, ResourceFileContents& contents) {
  const auto kind = reader.Number(1);
  const auto reserved = reader.Number(1);
  const auto language = reader.Number(2);
  // Reads stop at the first short one, so a language means every field before it.
  if (!language || *reserved != 0) return false;
  switch (*kind) {
    case kStringTable:
    case kMessageTable:
      return ReadTextTable(reader, static_cast<std::uint8_t>(*kind), static_cast<LanguageId>(*language),
                           contents.texts);
    case kVersionBlock:
      // The language field is read but neither checked nor kept for a version block.
      return ReadVersionBlock(reader, contents.version_block);
    default:
      // The common header holds no table size, so an unknown kind cannot be stepped over to reach
      // the next table.
      return false;
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> EncodeResourceFile(const TextsByLanguage& texts) {
  return EncodeResourceFile(ResourceFileContents{texts, {}});
}

Result<std::vector<std::uint8_t>> EncodeResourceFile(const ResourceFileContents& contents) {
  using Encoded = Result<std::vector<std::uint8_t>>;
  try {
    // Must count exactly the tables written below, or the decoder runs short or finds bytes left
    // over. Strings in two languages, messages in one of them and a version block make 1 + 3 = 4.
    std::uint32_t tables = contents.version_block.empty() ? 0 : 1;
    if (contents.version_block.size() > kMaxVersionBlockSize) return Encoded::Error(kErrorInvalidParameter);
    for (const auto& [language, language_texts] : contents.texts) {
      for (const TextTable* table : {&language_texts.strings, &language_texts.messages}) {
        if (table->empty()) continue;
        ++tables;
        const auto too_long = [](const auto& entry) { return entry.second.size() > kMaxResourceTextLength; };
        if (std::ranges::any_of(*table, too_long)) return Encoded::Error(kErrorInvalidParameter);
      }
    }
    // Checked before anything is written; DecodeResourceFileContents refuses a larger count.
    if (tables > kMaxResourceTables) return Encoded::Error(kErrorInvalidParameter);
    Writer writer;
    writer.Bytes(kMagic);
    writer.Number(tables, 4);
    for (const auto& [language, language_texts] : contents.texts) {
      if (!language_texts.strings.empty()) WriteTable(writer, kStringTable, language, language_texts.strings);
      if (!language_texts.messages.empty()) WriteTable(writer, kMessageTable, language, language_texts.messages);
    }
    if (!contents.version_block.empty()) {
      writer.Number(kVersionBlock, 1);
      writer.Number(0, 1);
      writer.Number(kLanguageNeutral, 2);  // the block names its own languages
      writer.Number(contents.version_block.size(), 4);
      writer.Bytes(contents.version_block);
    }
    // out() returns a reference, so without the move the whole buffer would be copied into the
    // result.
    return std::move(writer.out());
  } catch (const std::bad_alloc&) {
    return Encoded::Error(kErrorNotEnoughMemory);
  }
}

Result<ResourceFileContents> DecodeResourceFileContents(std::span<const std::uint8_t> bytes) {
  using Decoded = Result<ResourceFileContents>;
  try {
    Reader reader(bytes);
    const auto magic = reader.Take(kMagic.size());
    if (!magic || !std::ranges::equal(*magic, kMagic)) return Decoded::Error(kErrorBadFormat);
    const auto tables = reader.Number(4);
    if (!tables || *tables > kMaxResourceTables) return Decoded::Error(kErrorBadFormat);
    ResourceFileContents contents;
    for (std::uint32_t table = 0; table < *tables; ++table) {
      if (!ReadTable(reader, contents)) return Decoded::Error(kErrorBadFormat);
    }
    // Catches a count smaller than the number of tables present, which the loop alone would
    // accept.
    if (!reader.AtEnd()) return Decoded::Error(kErrorBadFormat);
    return contents;
  } catch (const std::bad_alloc&) {
    return Decoded::Error(kErrorNotEnoughMemory);
  }
}

Result<TextsByLanguage> DecodeResourceFile(std::span<const std::uint8_t> bytes) {
  // The whole file is decoded even though the version block is then dropped, so a malformed block
  // fails this call too.
  Result<ResourceFileContents> contents = DecodeResourceFileContents(bytes);
  if (!contents) return Result<TextsByLanguage>::Error(contents.error());
  return std::move(contents->texts);
}

}  // namespace torven::platform::ui
