/*
 * Checks both text forms of a UUID, the stored byte order and the GUID structure order, in writing
 * and in parsing, against fixed values.
 */
#include "bioapi/uuid_text.h"

#include <gtest/gtest.h>

namespace torven::bioapi {
namespace {

constexpr BioAPI_UUID kFramework{0x7f, 0xb0, 0x38, 0x72, 0x4a, 0x74, 0x4c, 0x3f,
                                 0x9d, 0x3b, 0x60, 0x7e, 0x44, 0x06, 0x6e, 0xfc};
constexpr BioAPI_UUID kVeinProvider{0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5,
                                    0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42};

TEST(UuidTextTest, StorageOrderLowerCase) {
  BioAPI_UUID counting{};
  // Each byte equals its index, so the text shows directly where it ends up.
  for (int i = 0; i < 16; ++i) counting[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(UuidToText(counting), "{00010203-0405-0607-0809-0a0b0c0d0e0f}");
  EXPECT_EQ(UuidToText(kFramework), "{7fb03872-4a74-4c3f-9d3b-607e44066efc}");
  EXPECT_EQ(UuidToText(kVeinProvider, LetterCase::kUpper), "{E41A9357-67DF-44D5-80E3-64935D21B642}");
}

TEST(UuidTextTest, GuidStructureFormSwapsTheFirstThreeFields) {
  // Only the first 4, 2 and 2 bytes are reversed: e4 1a 93 57 becomes 57931AE4 and 67 df becomes
  // DF67, while the last eight keep their order.
  EXPECT_EQ(GuidStructText(kVeinProvider), "{57931AE4-DF67-D544-80E3-64935D21B642}");
}

TEST(UuidTextTest, ParsingRoundTripsBothForms) {
  const auto stored = UuidFromText("{7FB03872-4a74-4c3f-9d3b-607e44066efc}");
  // An assertion ends the test on failure, since the next line dereferences the result.
  ASSERT_TRUE(stored);
  EXPECT_TRUE(std::equal(stored->begin(), stored->end(), kFramework));
  const auto guid = UuidFromGuidStructText("{57931AE4-DF67-D544-80E3-64935D21B642}");
  ASSERT_TRUE(guid);
  EXPECT_TRUE(std::equal(guid->begin(), guid->end(), kVeinProvider));
}

TEST(UuidTextTest, RejectsAnythingButTheExactForm) {
  // The third, fourth and fifth entries have the right length of 38, so a length check alone would
  // not reject them.
  for (std::string_view bad : {"", "{7fb03872-4a74-4c3f-9d3b-607e44066efc", "7fb03872-4a74-4c3f-9d3b-607e44066efc00",
                               "{7fb03872-4a74-4c3f-9d3b-607e44066efg}", "{7fb038724-a74-4c3f-9d3b-607e44066efc}",
                               "{7fb03872-4a74-4c3f-9d3b-607e44066efc} "}) {
    EXPECT_FALSE(UuidFromText(bad)) << bad;
  }
}

TEST(UuidTextTest, NilUuid) {
  const BioAPI_UUID nil{};
  EXPECT_TRUE(IsNilUuid(nil));
  EXPECT_FALSE(IsNilUuid(kFramework));
}

}  // namespace
}  // namespace torven::bioapi
