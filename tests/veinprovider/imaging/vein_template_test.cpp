// The template codec: the stored layouts read and written byte for byte,
// and every size that no template has refused before a byte is copied.
#include "veinprovider/imaging/vein_template.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/veinprovider/imaging/feature_patterns.h"

namespace torven::imaging::testing {
namespace {

// BiometricData points straight into `data`, so the vector must outlive the record and must not be
// resized while the record is in use. Header fields that are not set here stay zero.
BioAPI_BIR Record(std::uint16_t type, BioAPI_BIR_PURPOSE purpose, std::vector<std::uint8_t>& data,
                  BioAPI_BIR_DATA_TYPE data_type = BioAPI_BIR_DATA_TYPE_PROCESSED) {
  BioAPI_BIR record{};
  record.Header.Type = data_type;
  record.Header.Format = {kTemplateFormatOwner, type};
  record.Header.Purpose = purpose;
  record.BiometricData = {static_cast<std::uint32_t>(data.size()), data.data()};
  return record;
}

// Each byte is 7 more than the one before, modulo 256, so a read that starts a few bytes off gives
// a different word. With `first` 3 the bytes run 3, 10, 17, 24, which make the word 0x18110A03.
std::vector<std::uint8_t> Numbered(std::size_t size, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 7);
  return bytes;
}

TEST(VeinTemplateTest, SupportedFormatsInTheirOrder) {
  ASSERT_EQ(kSupportedTemplateFormats.size(), 4u);
  // Compared index by index, so a reordered table fails even when it holds the same four types.
  const std::uint16_t types[] = {0x0104, 0x0204, 0x0102, 0x0202};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(kSupportedTemplateFormats[i].FormatOwner, 0x0037);
    EXPECT_EQ(kSupportedTemplateFormats[i].FormatType, types[i]);
    EXPECT_TRUE(IsSupportedTemplateFormat(kSupportedTemplateFormats[i]));
  }
  // Owner and type must both match: first a wrong type under the right owner, then a right type
  // under the wrong owner.
  EXPECT_FALSE(IsSupportedTemplateFormat({0x0037, 0x0103}));
  EXPECT_FALSE(IsSupportedTemplateFormat({0x0038, 0x0104}));
}

TEST(VeinTemplateTest, ReadsEachLayoutAtItsSize) {
  // A length is two planes of 32 rows, each row `words_per_row` words of 4 bytes, plus 2 size
  // bytes where the layout has them. Widths round up to whole words: 65 columns take 3 words as 96
  // do, giving 2 + 2 * 32 * 12 = 770 bytes, and 100 columns take 4, giving 1026.
  struct Case {
    std::uint16_t type;
    BioAPI_BIR_PURPOSE purpose;
    std::size_t length;
    std::uint8_t width_byte, height_byte;
    int width, words_per_row;
  };
  const Case cases[] = {
      {0x0104, BioAPI_PURPOSE_ENROLL, 512, 0, 0, 64, 2},
      {0x0104, BioAPI_PURPOSE_VERIFY, 512, 0, 0, 64, 2},  // 512 bytes have no size bytes
      {0x0204, BioAPI_PURPOSE_IDENTIFY, 514, 64, 32, 64, 2},
      {0x0104, BioAPI_PURPOSE_VERIFY, 770, 96, 32, 96, 3},
      {0x0104, BioAPI_PURPOSE_VERIFY, 770, 65, 32, 65, 3},
      {0x0104, BioAPI_PURPOSE_VERIFY, 1026, 100, 32, 100, 4},
      {0x0204, BioAPI_PURPOSE_VERIFY, 1026, 128, 32, 128, 4},
      {0x0102, BioAPI_PURPOSE_VERIFY, 512, 0, 0, 64, 2},
      {0x0202, BioAPI_PURPOSE_ENROLL, 512, 0, 0, 64, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " length " << c.length);
    std::vector<std::uint8_t> data = Numbered(c.length, 3);
    // A zero `width_byte` marks a layout without size bytes. Its first two bytes then belong to
    // the vein plane and must keep their pattern.
    const bool sized = c.width_byte != 0;
    if (sized) {
      data[0] = c.width_byte;
      data[1] = c.height_byte;
    }
    const BioAPI_BIR record = Record(c.type, c.purpose, data);
    VeinFeature feature;
    ASSERT_EQ(LoadFeatureFromBIR(&record, &feature), 0);
    EXPECT_EQ(feature.width, c.width);
    EXPECT_EQ(feature.height, 32);
    // Words least significant byte first; background plane right after the vein plane.
    const std::size_t start = sized ? 2 : 0;
    const std::size_t plane_words = static_cast<std::size_t>(c.words_per_row) * 32;
    auto word_at = [&](std::size_t offset) {
      return std::uint32_t{data[offset]} | std::uint32_t{data[offset + 1]} << 8 |
             std::uint32_t{data[offset + 2]} << 16 | std::uint32_t{data[offset + 3]} << 24;
    };
    // The first and last word of each plane pin down where it starts and ends. At 96 columns a
    // plane is 96 words: the vein plane covers bytes 2 to 385 and the background plane bytes 386
    // to 769, the end of the record.
    EXPECT_EQ(feature.vein[0], word_at(start));
    EXPECT_EQ(feature.vein[plane_words - 1], word_at(start + 4 * (plane_words - 1)));
    EXPECT_EQ(feature.background[0], word_at(start + 4 * plane_words));
    EXPECT_EQ(feature.background[plane_words - 1], word_at(start + 8 * plane_words - 4));
    // Words past the stored plane must be zero, so that features of the same width can be compared
    // as whole arrays.
    for (std::size_t i = plane_words; i < kFeaturePlaneWords; ++i) {
      ASSERT_EQ(feature.vein[i], 0u);
      ASSERT_EQ(feature.background[i], 0u);
    }
  }
}

TEST(VeinTemplateTest, RefusesSizesNoTemplateHas) {
  struct Case {
    const char* what;
    std::uint16_t type;
    BioAPI_BIR_PURPOSE purpose;
    std::size_t length;
    std::uint8_t width, height;
    std::int32_t expected;
  };
  // Several rows differ from a valid record in one respect only. 64 x 33 really needs 2 + 2 * 33 *
  // 8 = 530 bytes, so the height alone refuses it; 63 columns fill 2 words and fit 514 bytes, so
  // the width does. 1025 bytes are one short of 128 x 32, and an ENROLL record of 514 bytes
  // carries two more than its layout without size bytes.
  const Case cases[] = {
      {"width 0", 0x0104, BioAPI_PURPOSE_VERIFY, 514, 0, 32, kTemplateInvalidRecord},
      {"200 x 10", 0x0104, BioAPI_PURPOSE_VERIFY, 514, 200, 10, kTemplateInvalidRecord},
      {"64 x 32 in 300 bytes", 0x0104, BioAPI_PURPOSE_VERIFY, 300, 64, 32, kTemplateInvalidRecord},
      {"64 x 32 in 1026 bytes", 0x0204, BioAPI_PURPOSE_IDENTIFY, 1026, 64, 32, kTemplateInvalidRecord},
      {"128 x 32 in 1025 bytes", 0x0104, BioAPI_PURPOSE_VERIFY, 1025, 128, 32, kTemplateInvalidRecord},
      {"63 columns", 0x0104, BioAPI_PURPOSE_VERIFY, 514, 63, 32, kTemplateInvalidRecord},
      {"129 columns", 0x0104, BioAPI_PURPOSE_VERIFY, 1026, 129, 32, kTemplateInvalidRecord},
      {"height 33", 0x0104, BioAPI_PURPOSE_VERIFY, 530, 64, 33, kTemplateInvalidRecord},
      {"one byte", 0x0104, BioAPI_PURPOSE_VERIFY, 1, 64, 0, kTemplateInvalidRecord},
      {"ENROLL of 514 bytes", 0x0104, BioAPI_PURPOSE_ENROLL, 514, 64, 32, kTemplateInvalidRecord},
      {"two planes of 2000 bytes", 0x0102, BioAPI_PURPOSE_VERIFY, 2000, 0, 0, kTemplateInvalidRecord},
      {"two planes of 256 bytes", 0x0202, BioAPI_PURPOSE_VERIFY, 256, 0, 0, kTemplateInvalidRecord},
      {"type 0x0103", 0x0103, BioAPI_PURPOSE_VERIFY, 512, 0, 0, kTemplateUnsupportedFormat},
  };
  for (const Case& c : cases) {
    // Exactly the announced length, so that a read past it is seen by the sanitizers.
    std::vector<std::uint8_t> data = Numbered(c.length, 1);
    // Guarded by length because the one-byte case has no second byte to write.
    if (c.length >= 1) data[0] = c.width;
    if (c.length >= 2) data[1] = c.height;
    const BioAPI_BIR record = Record(c.type, c.purpose, data);
    VeinFeature feature;
    EXPECT_EQ(LoadFeatureFromBIR(&record, &feature), c.expected) << c.what;
    // The feature is new in each case, so width 0 shows that a refusal leaves no size behind.
    EXPECT_EQ(feature.width, 0) << c.what;
  }
}

TEST(VeinTemplateTest, RefusesRecordsThatCarryNoTemplate) {
  std::vector<std::uint8_t> data = Numbered(512);
  VeinFeature feature;
  // 512 bytes of type 0x0104 would be a valid template; only the INTERMEDIATE data type makes this
  // record invalid.
  const BioAPI_BIR raw = Record(0x0104, BioAPI_PURPOSE_VERIFY, data, BioAPI_BIR_DATA_TYPE_INTERMEDIATE);
  EXPECT_EQ(LoadFeatureFromBIR(&raw, &feature), kTemplateInvalidRecord);
  BioAPI_BIR no_data = Record(0x0104, BioAPI_PURPOSE_VERIFY, data);
  no_data.BiometricData.Data = nullptr;
  EXPECT_EQ(LoadFeatureFromBIR(&no_data, &feature), kTemplateInvalidRecord);
  EXPECT_EQ(LoadFeatureFromBIR(nullptr, &feature), kTemplateInternalError);
  // `raw` is invalid as well, but the missing output takes precedence and gives the internal
  // error.
  EXPECT_EQ(LoadFeatureFromBIR(&raw, nullptr), kTemplateInternalError);
  // An empty buffer handed directly to the parser counts as a caller's error, not as an invalid
  // record.
  EXPECT_EQ(ParseSizedTemplateData({}, feature, BioAPI_PURPOSE_VERIFY), kTemplateInternalError);
}

TEST(VeinTemplateTest, WriteThenParseGivesTheFeatureBack) {
  struct Case {
    int width;
    BioAPI_BIR_PURPOSE purpose;
    std::size_t length;
  };
  // The purpose decides whether size bytes are written: 64 columns take 512 bytes for ENROLL but
  // 514 for VERIFY. 100 columns are stored in rows of 4 words, hence the same length as 128.
  for (const Case& c : {Case{64, BioAPI_PURPOSE_ENROLL, 512}, Case{64, BioAPI_PURPOSE_VERIFY, 514},
                        Case{96, BioAPI_PURPOSE_VERIFY, 770}, Case{100, BioAPI_PURPOSE_IDENTIFY, 1026},
                        Case{128, BioAPI_PURPOSE_IDENTIFY, 1026}}) {
    SCOPED_TRACE(c.width);
    const VeinFeature feature = ToFeature(RandomPicture(c.width, static_cast<std::uint32_t>(c.width)));
    ASSERT_EQ(TemplateDataLength(c.width, 32, c.purpose), c.length);
    std::vector<std::uint8_t> data(c.length);
    ASSERT_EQ(WriteTemplateData(feature, data, c.purpose), 0);
    if (c.purpose != BioAPI_PURPOSE_ENROLL) {
      EXPECT_EQ(data[0], c.width);
      EXPECT_EQ(data[1], 32);
    }
    VeinFeature back;
    ASSERT_EQ(ParseSizedTemplateData(data, back, c.purpose), 0);
    EXPECT_EQ(back.width, feature.width);
    EXPECT_EQ(back.height, feature.height);
    // This compares the whole arrays, so the words beyond the stored plane must match too, not
    // only the pixels that were written.
    EXPECT_EQ(back.vein, feature.vein);
    EXPECT_EQ(back.background, feature.background);
  }
}

TEST(VeinTemplateTest, WriteRefusesShortOutputsAndUnstorableSizes) {
  const VeinFeature feature = ToFeature(RandomPicture(96, 1));
  // One byte less than the 770 that 96 columns need. The 0xAB filling shows that the refusal comes
  // before the first byte is written.
  std::vector<std::uint8_t> short_output(769, 0xAB);
  EXPECT_EQ(WriteTemplateData(feature, short_output, BioAPI_PURPOSE_VERIFY), kTemplateInternalError);
  EXPECT_EQ(short_output, std::vector<std::uint8_t>(769, 0xAB));
  // Longer than either call below would need, so the refusals cannot come from a short buffer.
  std::vector<std::uint8_t> output(1026);
  // Enrolment templates are always the 64-column cut.
  EXPECT_EQ(WriteTemplateData(feature, output, BioAPI_PURPOSE_ENROLL), kTemplateInternalError);
  VeinFeature bad = feature;
  // 96 x 40 would take 2 + 2 * 40 * 12 = 962 bytes and fit the output, so it is the height that is
  // refused.
  bad.height = 40;
  EXPECT_EQ(WriteTemplateData(bad, output, BioAPI_PURPOSE_VERIFY), kTemplateInternalError);
}

}  // namespace
}  // namespace torven::imaging::testing
