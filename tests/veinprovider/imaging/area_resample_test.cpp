/*
 * Holds ResampleArea to a slow reference that applies the area rule pixel by pixel. Both get the
 * same random image and the same windows, some of them partly or wholly outside the image, and
 * their outputs must agree exactly, rounding included.
 */
#include "veinprovider/imaging/area_resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace torven::imaging {
namespace {

constexpr int kStride = 50;
constexpr int kRows = 30;

// The rule as plainly as it reads: a source pixel is worth `out` units a
// side and an output pixel `span` units; each output pixel is the overlap-
// weighted sum of every source pixel of the window, those outside the
// image counting 0, divided by the window's area.
std::vector<std::uint8_t> PlainResample(const std::vector<std::uint8_t>& source, const ResampleWindow& w,
                                        int out_columns, int out_rows) {
  // Scaling by both sizes keeps the overlaps in whole numbers. With 7 columns grown to 16, a
  // source pixel covers 16 units and an output pixel 7: output 2 spans 14 to 21, so it takes 2
  // units of source 0 and 5 of source 1. Pixels that do not touch give a negative difference,
  // raised to 0.
  const auto overlap = [](int index, int span, int out, int source_index) {
    return std::max(
        0, std::min((index + 1) * span, (source_index + 1) * out) - std::max(index * span, source_index * out));
  };
  std::vector<std::uint8_t> output(static_cast<std::size_t>(out_columns * out_rows));
  for (int i = 0; i < out_rows; ++i) {
    for (int j = 0; j < out_columns; ++j) {
      std::int64_t sum = 0;
      for (int sy = 0; sy < w.rows; ++sy) {
        for (int sx = 0; sx < w.columns; ++sx) {
          const int x = w.first_column + sx, y = w.first_row + sy;
          if (x < 0 || x >= kStride || y < 0 || y >= kRows) continue;
          sum += std::int64_t{overlap(j, w.columns, out_columns, sx)} * overlap(i, w.rows, out_rows, sy) *
                 source[static_cast<std::size_t>(y * kStride + x)];
        }
      }
      // The divisor is the whole window's area even where pixels were skipped, so outputs that
      // reach over the border get darker. The division rounds down.
      output[static_cast<std::size_t>(i * out_columns + j)] =
          static_cast<std::uint8_t>(sum / (std::int64_t{w.columns} * w.rows));
    }
  }
  return output;
}

TEST(AreaResampleTest, MatchesThePlainRuleInsideAndAcrossTheImageBorders) {
  std::mt19937 random(41);
  std::vector<std::uint8_t> source(kStride * kRows);
  for (auto& p : source) p = static_cast<std::uint8_t>(random());
  struct Case {
    const char* name;
    ResampleWindow window;
    int out_columns, out_rows;
  };
  for (const Case& c : std::array<Case, 7>{{{"inside, shrunk", {5, 3, 37, 22}, 13, 8},
                                            {"inside, grown", {10, 10, 7, 5}, 16, 12},
                                            {"left and top outside", {-9, -4, 40, 20}, 17, 9},
                                            {"right and bottom outside", {30, 21, 33, 15}, 11, 6},
                                            {"wider than the image", {-6, 2, 63, 11}, 12, 4},
                                            {"six times the output", {0, 0, 48, 30}, 8, 5},
                                            {"all outside", {60, 40, 10, 10}, 5, 5}}}) {
    // The filler shows any output byte left unwritten, notably in the last case, where every
    // expected byte is 0.
    std::vector<std::uint8_t> output(static_cast<std::size_t>(c.out_columns * c.out_rows), 0xAB);
    ASSERT_EQ(ResampleArea(source.data(), kStride, kRows, c.window, output.data(), c.out_columns, c.out_rows), 0)
        << c.name;
    EXPECT_EQ(output, PlainResample(source, c.window, c.out_columns, c.out_rows)) << c.name;
  }
}

}  // namespace
}  // namespace torven::imaging
