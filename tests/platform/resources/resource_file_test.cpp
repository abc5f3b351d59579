/*
 * Encodes a small set of texts, then decodes it whole, cut short or with single bytes changed.
 * Each damaged file must be refused altogether, with kErrorBadFormat, and never read in part. The
 * damage is done at fixed offsets, so these tests depend on the byte layout and on the order in
 * which the encoder writes its tables. The last test adds a version block, which is stored as one
 * more table after the texts.
 */
#include "platform/ui/resource_file.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace torven::platform::ui {
namespace {

// String 2 is empty on purpose: an empty text is still an entry and must come back, while an empty
// table is not written.
const TextsByLanguage kTexts{
    {kLanguageJapanese, {{{1, u"指"}, {61441, u"静脈"}}, {{2103, u"サーバー\r\n"}}}},
    {kLanguageEnglishUs, {{{1, u"finger"}, {2, u""}}, {}}},
};

// A new copy for each call, so a test can damage its bytes without touching another's.
std::vector<std::uint8_t> Encoded() { return EncodeResourceFile(kTexts).value(); }

// Byte offsets in Encoded(): header 12; the first table (English strings) at 12,
// its first entry at 20 (id), 24 (length), 28 (text).
constexpr std::size_t kFirstTable = 12;
constexpr std::size_t kFirstEntry = 20;

TEST(ResourceFileTest, TextsComeBackAsWritten) {
  const auto decoded = DecodeResourceFile(Encoded());
  ASSERT_TRUE(decoded.ok());
  // The empty English message table is left out, so compare table by table.
  EXPECT_EQ(decoded->at(kLanguageJapanese).strings, kTexts.at(kLanguageJapanese).strings);
  EXPECT_EQ(decoded->at(kLanguageJapanese).messages, kTexts.at(kLanguageJapanese).messages);
  EXPECT_EQ(decoded->at(kLanguageEnglishUs).strings, kTexts.at(kLanguageEnglishUs).strings);
  EXPECT_TRUE(decoded->at(kLanguageEnglishUs).messages.empty());
  EXPECT_EQ(Encoded()[8], 3u) << "three non-empty tables";
}

TEST(ResourceFileTest, EveryTruncationIsMalformed) {
  const std::vector<std::uint8_t> bytes = Encoded();
  // Even a cut exactly between two tables fails, because the header still promises three.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_EQ(DecodeResourceFile(std::span(bytes).first(size)).error(), kErrorBadFormat) << size;
  }
}

TEST(ResourceFileTest, DamagedFilesAreMalformedAsAWhole) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  };
  // Numbers are stored low byte first, so a changed higher byte makes a large jump. A 1 at offset
  // 10 adds 65536 to the table count, a 1 at kFirstEntry + 5 adds 256 to the length 6 of "finger",
  // and 0xFF at kFirstEntry + 2 lifts id 1 far above the id 2 that follows.
  const Case cases[] = {
      {"magic", 0, 'X'},
      {"format version", 7, 2},
      {"table count beyond the limit", 10, 1},
      {"unknown table kind", kFirstTable, 3},
      {"reserved byte", kFirstTable + 1, 1},
      {"no entries", kFirstTable + 4, 0},
      {"entry count beyond the data", kFirstTable + 4, 200},
      {"length beyond the data", kFirstEntry + 5, 1},
      {"ids out of order", kFirstEntry + 2, 0xFF},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = Encoded();
    bytes[c.offset] = c.value;
    EXPECT_EQ(DecodeResourceFile(bytes).error(), kErrorBadFormat) << c.what;
  }
  std::vector<std::uint8_t> trailing = Encoded();
  trailing.push_back(0);
  EXPECT_EQ(DecodeResourceFile(trailing).error(), kErrorBadFormat) << "bytes after the last table";
}

TEST(ResourceFileTest, ASecondTableOfOneKindAndLanguageIsMalformed) {
  // Two one-entry Japanese string tables.
  std::vector<std::uint8_t> bytes = EncodeResourceFile({{kLanguageJapanese, {{{1, u"a"}}, {}}}}).value();
  // Everything after the 12-byte header is the one table. The count is raised to 2 below, so the
  // repeated language and kind are all that is wrong.
  const std::vector<std::uint8_t> table(bytes.begin() + kFirstTable, bytes.end());
  bytes.insert(bytes.end(), table.begin(), table.end());
  bytes[8] = 2;
  EXPECT_EQ(DecodeResourceFile(bytes).error(), kErrorBadFormat);
}

TEST(ResourceFileTest, TextsTooLongForATableAreRefused) {
  const TextsByLanguage too_long{{kLanguageJapanese, {{{1, std::u16string(kMaxResourceTextLength + 1, u'x')}}, {}}}};
  EXPECT_EQ(EncodeResourceFile(too_long).error(), kErrorInvalidParameter);
}

TEST(ResourceFileTest, AVersionBlockComesBackBesideTheTexts) {
  const std::vector<std::uint8_t> block{1, 2, 3};
  const auto bytes = EncodeResourceFile(ResourceFileContents{kTexts, block});
  ASSERT_TRUE(bytes.ok());
  const auto decoded = DecodeResourceFileContents(*bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->version_block, block);
  EXPECT_EQ(decoded->texts.at(kLanguageJapanese).strings, kTexts.at(kLanguageJapanese).strings);
  EXPECT_TRUE(DecodeResourceFile(*bytes).ok()) << "the texts' reader passes over the block";

  // The block is the last table: 8 bytes of header, then the block.
  std::vector<std::uint8_t> second = *bytes;
  // 11 bytes are the 8 of the table header and the 3 of the block; with the count raised too, only
  // the repetition is at fault.
  second.insert(second.end(), bytes->end() - 11, bytes->end());
  ++second[8];
  EXPECT_EQ(DecodeResourceFileContents(second).error(), kErrorBadFormat) << "a second version block";
  std::vector<std::uint8_t> empty_block = *bytes;
  // Cuts the 3 block bytes off, so the file now ends with the table header. Its last four bytes
  // hold the size, whose low byte is set from 3 to 0 to match.
  empty_block.resize(empty_block.size() - 3);
  empty_block[empty_block.size() - 4] = 0;
  EXPECT_EQ(DecodeResourceFileContents(empty_block).error(), kErrorBadFormat) << "an empty block";
  // One byte above the cap, refused when encoding, before any file exists.
  const std::vector<std::uint8_t> too_long(kMaxVersionBlockSize + 1);
  EXPECT_EQ(EncodeResourceFile(ResourceFileContents{{}, too_long}).error(), kErrorInvalidParameter);
}

}  // namespace
}  // namespace torven::platform::ui
