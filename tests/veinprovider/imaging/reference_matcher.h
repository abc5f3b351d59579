// A plain matcher written pixel by pixel from the matching rules, without
// bit tricks, against which the fast matcher is checked bit for bit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace torven::imaging::testing {

// A ternary pattern as one flag a pixel for each plane.
struct PixelPattern {
  int width = 0;
  int rows = 0;
  std::vector<bool> vein, background;

  bool Vein(int r, int c) const { return Inside(r, c) && vein[Index(r, c)]; }
  bool Background(int r, int c) const { return Inside(r, c) && background[Index(r, c)]; }
  bool Inside(int r, int c) const { return r >= 0 && r < rows && c >= 0 && c < width; }
  std::size_t Index(int r, int c) const { return static_cast<std::size_t>(r * width + c); }
};

// Reads planes of the stored layout: ceil(width / 32) words a row, column
// 32k + c in bit 31 - c of word k.
PixelPattern FromPlanes(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background, int width,
                        int rows);

struct ReferenceCount {
  std::uint64_t raw = 0;
  int rows = 0;
};
ReferenceCount ReferenceCountMismatch(const PixelPattern& probe, const PixelPattern& reference, int h, int t);

struct ReferenceAlignment {
  int h = 0, t = 0;
  std::uint64_t best = 0, mismatch = 0, vein_count = 0;
  int score = 0;
};
ReferenceAlignment ReferenceSearch(const PixelPattern& probe, const PixelPattern& reference, int hmin, int hmax,
                                   int hs, int vmin, int vmax, int vs);

int ReferenceMatch(const PixelPattern& probe, const PixelPattern& reference);

}  // namespace torven::imaging::testing
