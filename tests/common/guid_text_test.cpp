#include "common/guid_text/guid_text.h"

#include <gtest/gtest.h>

namespace torven {
namespace {

// MHubBaseModalityProvider's CLSID.
constexpr platform::Guid kBaseModalityProvider{
    0xBD85EE3E, 0xE819, 0x4430, {0x8C, 0x17, 0xDB, 0x3A, 0xB4, 0x94, 0x95, 0xFF}};

TEST(GuidTextTest, TextIsBracedUpperCase) {
  EXPECT_EQ(GuidToString(kBaseModalityProvider), u"{BD85EE3E-E819-4430-8C17-DB3AB49495FF}");
  EXPECT_EQ(GuidToString({}), u"{00000000-0000-0000-0000-000000000000}");
}

TEST(GuidTextTest, ClearAndCopy) {
  platform::Guid guid;
  CopyGuid(guid, kBaseModalityProvider);
  EXPECT_EQ(guid, kBaseModalityProvider);
  ClearGuid(guid);
  EXPECT_EQ(guid, platform::Guid{});
}

}  // namespace
}  // namespace torven
