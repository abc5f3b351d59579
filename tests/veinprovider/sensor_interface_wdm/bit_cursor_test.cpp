// The bit-cursor helpers: fields most significant bit first, across byte
// boundaries, never past the buffer's end.
#include "veinprovider/sensor_interface_wdm/bit_cursor.h"

#include <gtest/gtest.h>

#include <array>

namespace torven::veinprovider {
namespace {

TEST(SensorBitCursorTest, ReadsFieldsMostSignificantBitFirstAcrossBytes) {
  std::array<std::uint8_t, 5> bytes{0xA5, 0x3C, 0xFF, 0x00, 0x81};  // 1010 0101 0011 1100 ...
  SensorBitCursor cursor(bytes);
  EXPECT_EQ(cursor.Read(1), 1u);
  EXPECT_EQ(cursor.Read(3), 0b010u);
  // This field takes the last 4 bits of 0xA5 and the first 4 of 0x3C. With the next 4 bits, 16 of
  // the 40 are used and 24 are left.
  EXPECT_EQ(cursor.Read(8), 0x53u);  // 0101 | 0011
  EXPECT_EQ(cursor.Read(4), 0xCu);
  EXPECT_EQ(cursor.BitsLeft(), 24u);
  EXPECT_EQ(cursor.Read(24), 0xFF0081u);
  EXPECT_EQ(cursor.BitsLeft(), 0u);
}

TEST(SensorBitCursorTest, RefusesFieldsPastTheEndOrOfABadWidthAndStaysPut) {
  std::array<std::uint8_t, 5> bytes{0x12, 0x34, 0x56, 0x78, 0x9A};
  SensorBitCursor cursor(bytes);
  // Widths run from 1 to 32. The full 32-bit read that follows starts at the first bit, so the
  // refused calls have not moved the cursor.
  for (const int count : {0, 33, -1}) EXPECT_FALSE(cursor.Read(count)) << count;
  EXPECT_EQ(cursor.Read(32), 0x12345678u);
  // Only 8 bits are left, so 9 are refused whole, not shortened. Reading 0x9A afterwards shows
  // that position and data are unchanged.
  EXPECT_FALSE(cursor.Read(9));
  EXPECT_FALSE(cursor.Write(9, 0));
  EXPECT_EQ(cursor.Read(8), 0x9Au);
  EXPECT_FALSE(cursor.Read(1));
}

TEST(SensorBitCursorTest, WritesTheLowBitsOfAValueAndLeavesTheOtherBits) {
  std::array<std::uint8_t, 3> bytes{0xFF, 0x00, 0xF0};
  SensorBitCursor writer(bytes);
  EXPECT_TRUE(writer.Read(2));  // skip two bits
  EXPECT_TRUE(writer.Write(4, 0xF0A));  // only 1010 is written
  EXPECT_TRUE(writer.Write(10, 0x3FF));
  // The kept bits 11, then 1010, then ten ones give 1110 1011 and 1111 1111. That is 16 bits, so
  // the third byte stays 0xF0.
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 3>{0xEB, 0xFF, 0xF0}));
  SensorBitCursor reader(bytes);
  EXPECT_EQ(reader.Read(2), 3u);
  EXPECT_EQ(reader.Read(4), 0xAu);
  EXPECT_EQ(reader.Read(10), 0x3FFu);
}

}  // namespace
}  // namespace torven::veinprovider
