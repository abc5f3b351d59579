// Fixed tables of the image routines. The trigonometry is computed once, at
// first use, so that every per-pixel step stays integer or fixed point; the
// few entries listed where the tables are built differ from plain truncation
// and are kept as the templates made so far were made with them.
#pragma once

#include <cstdint>
#include <span>

namespace torven::imaging {

// Column offset of the edge tracker's start and target by image row (142
// rows): the tracker runs shorter near the top and bottom of the frame.
int EdgeColumnOffset(int row);
// The whole table for inner loops: entry r holds row r.
std::span<const std::int8_t> EdgeColumnOffsetTable();

// Angle of slope k / 1024 in tenths of a degree, k = 0..1024.
int SlopeAngleTable(int k);

// 4096 x cos / sin of angle index i (tenths of a degree), i = -450..450.
int Cos4096(int index);
int Sin4096(int index);

// Valley measure of a grey difference d = -255..255 at distance 7 or 5:
// trunc(82 x arctan(d / 7)) and trunc(82 x arctan(d / 5)).
int ValleyAngle7(int difference);
int ValleyAngle5(int difference);
// The whole valley tables for inner loops: entry d + 255 holds difference d.
std::span<const std::int8_t, 511> ValleyAngle7Table();
std::span<const std::int8_t, 511> ValleyAngle5Table();

// Sine and cosine of whole degrees 0..359 in 16.16 fixed point, for the
// Hough transform of the border check.
int HoughSin(int degree);
int HoughCos(int degree);
std::span<const std::int32_t, 360> HoughSinTable();
std::span<const std::int32_t, 360> HoughCosTable();

// Weight exponents of the 32 pattern rows: central rows count four times,
// rows 4-7 and 24-27 twice, the outer four rows once.
int PatternRowWeightExponent(int row);

}  // namespace torven::imaging
