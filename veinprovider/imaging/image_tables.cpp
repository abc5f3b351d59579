/*
 * Builds the trigonometric, edge-offset and valley lookups once and serves them as plain array
 * reads. The first accessor call that needs them runs every fill step inside GetTables, and later
 * calls share the same constant tables. Tables with signed arguments are stored shifted by their
 * maximum, so argument 0 sits in the middle. The pattern row weights use no table and follow from
 * the row directly.
 */
#include "veinprovider/imaging/image_tables.h"

#include <array>
#include <cassert>
#include <cmath>
#include <numbers>

#include "veinprovider/imaging/image_format.h"

namespace torven::imaging {
namespace {

constexpr int kSlopeSteps = 1024;
constexpr int kMaxAngleIndex = 450;
constexpr int kMaxDifference = 255;

struct Tables {
  std::array<std::int8_t, kImageHeight> edge_column_offset{};
  std::array<std::int16_t, kSlopeSteps + 1> slope_angle{};
  std::array<std::int16_t, 2 * kMaxAngleIndex + 1> cos4096{};
  std::array<std::int16_t, 2 * kMaxAngleIndex + 1> sin4096{};
  std::array<std::int8_t, 2 * kMaxDifference + 1> valley7{};
  std::array<std::int8_t, 2 * kMaxDifference + 1> valley5{};
  std::array<std::int32_t, 360> hough_sin{};
  std::array<std::int32_t, 360> hough_cos{};
};

// `row` carries on from band to band, so {2, -7} fills rows 1 and 2. The last rows must rise and
// end at kImageHeight - 1: a lower end leaves rows at 0, a higher one writes past the array.
void FillEdgeColumnOffsets(Tables& t) {
  // (last row of the band, offset) from the top down to the flat middle.
  constexpr std::array<std::array<int, 2>, 9> kUpperBands = {{
      {0, -8}, {2, -7}, {3, -6}, {6, -5}, {9, -4}, {14, -3}, {20, -2}, {29, -1}, {111, 0}}};
  constexpr std::array<std::array<int, 2>, 8> kLowerBands = {{
      {120, -1}, {126, -2}, {131, -3}, {134, -4}, {137, -5}, {138, -6}, {140, -7}, {141, -8}}};
  int row = 0;
  for (const auto& [last, offset] : kUpperBands) {
    for (; row <= last; ++row) t.edge_column_offset[row] = static_cast<std::int8_t>(offset);
  }
  for (const auto& [last, offset] : kLowerBands) {
    for (; row <= last; ++row) t.edge_column_offset[row] = static_cast<std::int8_t>(offset);
  }
}

void FillSlopeAngles(Tables& t) {
  for (int k = 0; k <= kSlopeSteps; ++k) {
    const double tenths = std::atan(static_cast<double>(k) / kSlopeSteps) * 1800.0 / std::numbers::pi;
    t.slope_angle[k] = static_cast<std::int16_t>(tenths);
  }
  // Slope 1 is 45 degrees, or 450 tenths; the entry is pinned to 449 whatever the truncation above
  // gives.
  t.slope_angle[kSlopeSteps] = 449;
}

void FillRotationTables(Tables& t) {
  for (int i = -kMaxAngleIndex; i <= kMaxAngleIndex; ++i) {
    const double radians = i * std::numbers::pi / 1800.0;
    t.cos4096[i + kMaxAngleIndex] = static_cast<std::int16_t>(4096.0 * std::cos(radians));
    t.sin4096[i + kMaxAngleIndex] = static_cast<std::int16_t>(4096.0 * std::sin(radians));
  }
  // Writes both signs, so that sin(-i) = -sin(i) also holds for the replaced entries. At 300 the
  // exact product is 2048, where a sine slightly too small would truncate to 2047.
  const auto set_odd = [&](int index, int value) {
    t.sin4096[kMaxAngleIndex + index] = static_cast<std::int16_t>(value);
    t.sin4096[kMaxAngleIndex - index] = static_cast<std::int16_t>(-value);
  };
  t.cos4096[kMaxAngleIndex + 121] = 4004;
  t.cos4096[kMaxAngleIndex - 121] = 4004;
  set_odd(300, 2048);
  set_odd(345, 2320);
  set_odd(407, 2671);
}

// 82 is the largest whole factor that fits std::int8_t: d = 255 at distance 5 gives 82 x 1.5512 =
// 127.2, stored as 127.
void FillValleyAngles(Tables& t) {
  for (int d = -kMaxDifference; d <= kMaxDifference; ++d) {
    t.valley7[d + kMaxDifference] = static_cast<std::int8_t>(82.0 * std::atan(d / 7.0));
    t.valley5[d + kMaxDifference] = static_cast<std::int8_t>(82.0 * std::atan(d / 5.0));
  }
}

// The value 65536 itself occurs (sine of 90, cosine of 0), so the entries need more than 16 bits.
void FillHoughTables(Tables& t) {
  for (int j = 0; j < 360; ++j) {
    const double radians = j * std::numbers::pi / 180.0;
    t.hough_sin[j] = static_cast<std::int32_t>(65536.0 * std::sin(radians));
    t.hough_cos[j] = static_cast<std::int32_t>(65536.0 * std::cos(radians));
  }
}

const Tables& GetTables() {
  // A function-local static is initialised once even under concurrent first calls, and spans into
  // it stay valid until the program ends.
  static const Tables tables = [] {
    Tables t;
    FillEdgeColumnOffsets(t);
    FillSlopeAngles(t);
    FillRotationTables(t);
    FillValleyAngles(t);
    FillHoughTables(t);
    return t;
  }();
  return tables;
}

}  // namespace

int EdgeColumnOffset(int row) {
  assert(row >= 0 && row < kImageHeight);
  return GetTables().edge_column_offset[row];
}

std::span<const std::int8_t> EdgeColumnOffsetTable() { return GetTables().edge_column_offset; }

int SlopeAngleTable(int k) {
  assert(k >= 0 && k <= kSlopeSteps);
  return GetTables().slope_angle[k];
}

int Cos4096(int index) {
  assert(index >= -kMaxAngleIndex && index <= kMaxAngleIndex);
  return GetTables().cos4096[index + kMaxAngleIndex];
}

int Sin4096(int index) {
  assert(index >= -kMaxAngleIndex && index <= kMaxAngleIndex);
  return GetTables().sin4096[index + kMaxAngleIndex];
}

int ValleyAngle7(int difference) {
  assert(difference >= -kMaxDifference && difference <= kMaxDifference);
  return GetTables().valley7[difference + kMaxDifference];
}

int ValleyAngle5(int difference) {
  assert(difference >= -kMaxDifference && difference <= kMaxDifference);
  return GetTables().valley5[difference + kMaxDifference];
}

std::span<const std::int8_t, 511> ValleyAngle7Table() { return GetTables().valley7; }
std::span<const std::int8_t, 511> ValleyAngle5Table() { return GetTables().valley5; }

int HoughSin(int degree) {
  assert(degree >= 0 && degree < 360);
  return GetTables().hough_sin[degree];
}

int HoughCos(int degree) {
  assert(degree >= 0 && degree < 360);
  return GetTables().hough_cos[degree];
}

std::span<const std::int32_t, 360> HoughSinTable() { return GetTables().hough_sin; }
std::span<const std::int32_t, 360> HoughCosTable() { return GetTables().hough_cos; }

// The result is a shift: 0, 1 or 2 for a weight of 1, 2 or 4. PadShifts in the mismatch kernels
// uses the same row bands, so change both together.
int PatternRowWeightExponent(int row) {
  assert(row >= 0 && row < kPatternRows);
  if (row < 4 || row >= 28) return 0;
  if (row < 8 || row >= 24) return 1;
  return 2;
}

}  // namespace torven::imaging
