/*
 * Tests an image that takes its capacity at creation and holds a picture of any size within it.
 * Loading puts a picture in, cutting replaces it by a window of itself, and the same object can be
 * read as an 8-bit bitmap with headers and a grey palette. The checks of a test run in turn on one
 * image, so each starts from the picture that the last successful step left.
 */
#include "veinprovider/imaging/image_classes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace torven::imaging {
namespace {

TEST(OperationalImageTest, CapacityIsChecked) {
  EXPECT_NE(OperationalImage::Create(), nullptr);
  EXPECT_NE(OperationalImage::Create(128, 32), nullptr);
  // Each size has just one bad side, zero or one past 640 by 480. The sizes 641 x 1 and 1 x 481
  // hold few pixels, so a limit on the area alone would let them through.
  for (const auto& [w, h] : std::array<std::array<int, 2>, 4>{{{0, 32}, {64, 0}, {641, 1}, {1, 481}}}) {
    EXPECT_EQ(OperationalImage::Create(w, h), nullptr) << w << "x" << h;
  }
}

TEST(OperationalImageTest, LoadPixelsWithinTheCapacity) {
  auto image = OperationalImage::Create(8, 4);
  const std::vector<std::uint8_t> source(40, 5);
  EXPECT_EQ(image->LoadPixels(source, 8, 4), 0);
  EXPECT_EQ(image->width(), 8);
  EXPECT_EQ(image->height(), 4);
  EXPECT_EQ(image->pixels().size(), 32u);
  // The 40 source bytes are enough for 9 x 4 = 36 and 8 x 5 = 40 pixels, so these two refusals
  // come from the 8 x 4 capacity and not from a short source.
  EXPECT_EQ(image->LoadPixels(source, 9, 4), -1);
  EXPECT_EQ(image->LoadPixels(source, 8, 5), -1);
  EXPECT_EQ(image->LoadPixels(std::span(source).first(5), 3, 2), -1);  // source too short
  EXPECT_EQ(image->width(), 8) << "a refused load leaves the picture";
  EXPECT_EQ(image->LoadPixels(source, 3, 2), 0);
  EXPECT_EQ(image->pixels().size(), 6u);
}

TEST(OperationalImageTest, CutRectangleFillsWhatLiesOutside) {
  auto image = OperationalImage::Create(6, 6);
  const std::vector<std::uint8_t> source = {1, 2, 3,  //
                                            4, 5, 6};
  ASSERT_EQ(image->LoadPixels(source, 3, 2), 0);
  // The window starts one column left of the picture, at row 1. Output columns 1 to 3 show source
  // columns 0 to 2 (4, 5, 6); columns 0 and 4 and the whole second row lie outside and take the
  // fill 9.
  ASSERT_EQ(image->CutRectangle(-1, 1, 5, 2, 9), 0);
  EXPECT_EQ(image->width(), 5);
  EXPECT_EQ(image->height(), 2);
  const std::vector<std::uint8_t> expected = {9, 4, 5, 6, 9,  //
                                              9, 9, 9, 9, 9};
  EXPECT_EQ(std::vector<std::uint8_t>(image->pixels().begin(), image->pixels().end()), expected);
  // The limit is the capacity of 6 columns, not the width of the current picture: the cut to 5
  // columns above was wider than its 3-column source.
  EXPECT_EQ(image->CutRectangle(0, 0, 7, 1, 0), -1);
  EXPECT_EQ(image->CutRectangle(0, 0, 0, 1, 0), -1);
  EXPECT_EQ(image->CutRectangle(2147483000, -2147483000, 2, 2, 3), 0) << "far outside: all fill";
  EXPECT_EQ(std::vector<std::uint8_t>(image->pixels().begin(), image->pixels().end()),
            (std::vector<std::uint8_t>{3, 3, 3, 3}));
}

TEST(OperationalImageTest, BitmapHeadersDescribeAnEightBitGreyPicture) {
  auto image = OperationalImage::Create(128, 32);
  const BmpImage& bitmap = *image;
  EXPECT_EQ(bitmap.bits_per_pixel(), 8);
  // Copies of the packed fields: a reference to one could be misaligned.
  const BmpImage::FileHeader file = bitmap.file_header();
  const BmpImage::InfoHeader info = bitmap.info_header();
  const std::array<std::uint32_t, 4> file_fields = {file.type, file.size, file.pixel_offset,
                                                    std::uint32_t{file.reserved1} + file.reserved2};
  // The pixels start after both headers and the palette: 14 + 40 + 256 * 4 = 1078. The reserved
  // fields are added up, so one zero stands for both.
  EXPECT_EQ(file_fields, (std::array<std::uint32_t, 4>{0x4D42, 128 * 32 + 1024 + 54, 1078, 0}));
  EXPECT_EQ(sizeof(BmpImage::FileHeader), 14u);
  EXPECT_EQ(sizeof(BmpImage::InfoHeader), 40u);
  const std::array<std::int64_t, 11> info_fields = {info.header_size, info.width,  info.height,
                                                    info.planes,      info.bit_count, info.compression,
                                                    info.image_size,  info.x_pixels_per_metre,
                                                    info.y_pixels_per_metre, info.colours_used,
                                                    info.colours_important};
  EXPECT_EQ(info_fields, (std::array<std::int64_t, 11>{40, 128, 32, 1, 8, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bitmap.colour_row_capacity(), 128u * 32u * 3u);
  for (int i = 0; i < 256; ++i) {
    const auto& entry = bitmap.palette()[i];
    EXPECT_EQ(entry.blue, i);
    EXPECT_EQ(entry.green, i);
    EXPECT_EQ(entry.red, i);
    EXPECT_EQ(entry.reserved, 0);
  }
}

}  // namespace
}  // namespace torven::imaging
