// The matcher against a plain pixel-by-pixel matcher written from the
// matching rules (bit for bit, on random, vein-like and moved pairs), and
// the behaviours the callers rely on: identical patterns score 0, a moved
// copy scores low, empty overlaps score 10000, the search visits offsets
// from 0 outward and keeps the first of equal alignments. Every build of
// the kernels the processor runs is held to the plain matcher alike.
#include "veinprovider/imaging/feature_matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/veinprovider/imaging/feature_patterns.h"
#include "tests/veinprovider/imaging/reference_matcher.h"
#include "veinprovider/imaging/forced_mismatch_kernel.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/mismatch_kernels.h"

namespace torven::imaging::testing {
namespace {

int Match(const VeinFeature& probe, const VeinFeature& reference) {
  return MatchVeinFeatures(probe.vein, probe.background, probe.width, probe.height, reference.vein,
                           reference.background, reference.width, reference.height);
}

PixelPattern Pixels(const VeinFeature& f) { return FromPlanes(f.vein, f.background, f.width, f.height); }

ProbeRows Probe(const VeinFeature& f) {
  ProbeRows rows;
  EXPECT_EQ(ToProbeRows(f.vein, f.background, f.width, f.height, rows), 0);
  return rows;
}

ReferenceRows Reference(const VeinFeature& f) {
  ReferenceRows rows;
  EXPECT_EQ(ToReferenceRows(f.vein, f.background, f.width, f.height, rows), 0);
  return rows;
}

void ExpectSameAlignment(const Alignment& fast, const ReferenceAlignment& plain) {
  EXPECT_EQ(fast.h, plain.h);
  EXPECT_EQ(fast.t, plain.t);
  EXPECT_EQ(fast.best, plain.best);
  EXPECT_EQ(fast.mismatch, plain.mismatch);
  EXPECT_EQ(fast.vein_count, plain.vein_count);
  EXPECT_EQ(fast.score, plain.score);
}

// Pairs of every kind the matcher meets: unrelated random pictures, a vein
// picture against a moved noisy copy of itself, and unrelated vein pictures.
struct Pair {
  VeinFeature probe, reference;
};
std::vector<Pair> Pairs(int count) {
  std::vector<Pair> pairs;
  std::mt19937 random(20261216);
  for (int i = 0; i < count; ++i) {
    const int width = 64 + static_cast<int>(random() % 65);
    const Picture reference = VeinCurves(64, random());
    Pair pair;
    pair.reference = ToFeature(reference);
    switch (i % 3) {
      case 0:
        pair.probe = ToFeature(RandomPicture(width, random()));
        break;
      case 1: {
        const int h = (width - 64) / 2 + static_cast<int>(random() % 25) - 12;
        const int t = static_cast<int>(random() % 13) - 6;
        pair.probe = ToFeature(Moved(reference, width, h, t, static_cast<int>(random() % 200), random()));
        break;
      }
      default:
        pair.probe = ToFeature(VeinCurves(width, random()));
    }
    pairs.push_back(pair);
  }
  return pairs;
}

TEST(FeatureMatchingTest, MatchesThePlainMatcherBitForBit) {
  for (const Pair& pair : Pairs(300)) {
    SCOPED_TRACE(::testing::Message() << "probe width " << pair.probe.width);
    EXPECT_EQ(Match(pair.probe, pair.reference), ReferenceMatch(Pixels(pair.probe), Pixels(pair.reference)));
  }
}

TEST(FeatureMatchingTest, SearchAndCountMatchThePlainOnesOnEveryKindOfRange) {
  const std::vector<SearchRange> ranges = {
      {-12, 12, 2, -6, 6, 1},  // spans 0: 0 downward first, then upward
      {-11, 13, 2, -6, 6, 1},  // odd ends: the last steps are shortened
      {20, 44, 2, -6, 6, 1},   // all positive
      {-9, -3, 3, -2, 5, 2},   // all negative
      {5, 5, 1, -3, -3, 1},    // one point
  };
  for (const Pair& pair : Pairs(30)) {
    const ProbeRows probe = Probe(pair.probe);
    const ReferenceRows reference = Reference(pair.reference);
    const PixelPattern probe_pixels = Pixels(pair.probe), reference_pixels = Pixels(pair.reference);
    for (const SearchRange& r : ranges) {
      SCOPED_TRACE(::testing::Message() << "columns " << r.column_min << ".." << r.column_max << " width "
                                        << pair.probe.width);
      ExpectSameAlignment(SearchAlignment(probe, reference, r),
                          ReferenceSearch(probe_pixels, reference_pixels, r.column_min, r.column_max, r.column_step,
                                          r.row_min, r.row_max, r.row_step));
    }
    for (int first : {0, 16, 32}) {
      const ReferenceRows cut = CutSubPattern(reference, first);
      PixelPattern cut_pixels{32, 32, std::vector<bool>(32 * 32), std::vector<bool>(32 * 32)};
      for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
          cut_pixels.vein[cut_pixels.Index(r, c)] = reference_pixels.Vein(r, first + c);
          cut_pixels.background[cut_pixels.Index(r, c)] = reference_pixels.Background(r, first + c);
        }
      }
      for (int h = -20; h <= 110; h += 13) {
        for (int t = -8; t <= 8; t += 4) {
          const Mismatch fast = CountMismatch(probe, cut, h, t);
          const ReferenceCount plain = ReferenceCountMismatch(probe_pixels, cut_pixels, h, t);
          EXPECT_EQ(fast.raw, plain.raw) << "cut " << first << " h " << h << " t " << t;
          EXPECT_EQ(fast.rows, plain.rows);
        }
      }
    }
  }
}

TEST(FeatureMatchingTest, BitsPastTheProbeWidthNeverCount) {
  // Stored templates may carry stray bits past their width.
  VeinFeature probe = ToFeature(VeinCurves(100, 5));
  const VeinFeature reference = ToFeature(VeinCurves(64, 6));
  const int clean = Match(probe, reference);
  for (int r = 0; r < 32; ++r) {
    probe.vein[static_cast<std::size_t>(r * 4 + 3)] |= 0x0FFFFFFFu;
    probe.background[static_cast<std::size_t>(r * 4 + 3)] |= 0x0FFFFFFFu;
  }
  EXPECT_EQ(Match(probe, reference), clean);
}

TEST(FeatureMatchingTest, IdenticalPatternsScoreZeroAndEmptyOverlapsScoreTheMaximum) {
  const VeinFeature pattern = ToFeature(VeinCurves(64, 11));
  EXPECT_EQ(Match(pattern, pattern), 0);
  const ReferenceRows reference = Reference(pattern);
  const Alignment same = SearchAlignment(Probe(pattern), reference, {-12, 12, 2, -6, 6, 1});
  EXPECT_EQ(same.mismatch, 0u);
  EXPECT_EQ(same.h, 0);

  const VeinFeature blank = ToFeature(Blank(64));
  EXPECT_EQ(Match(blank, blank), 10000);
  EXPECT_EQ(SearchAlignment(Probe(blank), Reference(blank), {0, 0, 1, 0, 0, 1}).score, 10000);
}

TEST(FeatureMatchingTest, MovedNoisyCopyScoresLowAndUnrelatedPatternsHigh) {
  const Picture finger = VeinCurves(64, 21);
  const VeinFeature reference = ToFeature(finger);
  const int moved = Match(ToFeature(Moved(finger, 64, 3, -2, 40, 1)), reference);
  const int moved_wide = Match(ToFeature(Moved(finger, 128, 32 + 3, -2, 40, 2)), reference);
  const int other = Match(ToFeature(RandomPicture(64, 22)), reference);
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 1500);
  EXPECT_LT(moved_wide, 1500);
  EXPECT_GT(other, 4000);
}

TEST(FeatureMatchingTest, WideProbesAreSearchedAroundTheirCentre) {
  // A 128-column probe meets the reference at columns 20..44 around its
  // centre.
  const Picture finger = VeinCurves(64, 31);
  const VeinFeature reference = ToFeature(finger);
  const Alignment centre = SearchAlignment(Probe(ToFeature(Moved(finger, 128, 32, 0, 0, 0))), Reference(reference),
                                           {20, 44, 2, -6, 6, 1});
  EXPECT_EQ(centre.h, 32);
  EXPECT_EQ(centre.mismatch, 0u);
  EXPECT_EQ(Match(ToFeature(Moved(finger, 128, 32, 0, 0, 0)), reference), 0);
}

TEST(FeatureMatchingTest, EqualAlignmentsKeepTheFirstVisited) {
  // All undecided: every alignment has mismatch 0, so the first visited wins.
  const ProbeRows blank = Probe(ToFeature(Blank(64)));
  const ReferenceRows blank_reference = Reference(ToFeature(Blank(64)));
  struct Case {
    SearchRange range;
    int h, t;
  };
  for (const Case& c : std::vector<Case>{{{-12, 12, 2, -6, 6, 1}, 0, -6},
                                         {{-12, -4, 2, -6, 6, 1}, -4, -6},
                                         {{3, 9, 2, 2, 6, 1}, 3, 2}}) {
    const Alignment a = SearchAlignment(blank, blank_reference, c.range);
    EXPECT_EQ(a.h, c.h);
    EXPECT_EQ(a.t, c.t);
  }

  // Reference veins at columns 30 and 34, the probe's at 32: moving the
  // probe 2 columns either way fits equally well; -2 is visited first.
  Picture reference = Blank(64), probe = Blank(64);
  for (auto& px : reference.pixels) px = kBackground;
  for (auto& px : probe.pixels) px = kBackground;
  for (int r = 0; r < 32; ++r) {
    reference.At(r, 30) = reference.At(r, 34) = kVein;
    probe.At(r, 32) = kVein;
  }
  const Alignment a = SearchAlignment(Probe(ToFeature(probe)), Reference(ToFeature(reference)), {-12, 12, 2, 0, 0, 1});
  EXPECT_EQ(a.h, -2);
  const Alignment b = SearchAlignment(Probe(ToFeature(probe)), Reference(ToFeature(reference)), {2, 12, 2, 0, 0, 1});
  EXPECT_EQ(b.h, 2);
  EXPECT_EQ(a.best, b.best);
}

// A reference whose columns 0-47 repeat every 16 columns, so that its left
// and middle cuts are the same picture, and a probe that repeats alike with
// some noise of its own: the two cuts fit equally at the coarse alignment.
// Which one is refined first then changes the score: the middle goes first.
TEST(FeatureMatchingTest, TiedLeftAndMiddleCutsRefineTheMiddleFirst) {
  constexpr std::uint32_t kSeed = 1177;
  std::mt19937 random(kSeed);
  const Picture base = RandomPicture(16, kSeed);
  const Picture noisy = Moved(base, 16, 0, 0, static_cast<int>(random() % 60), kSeed + 7);
  const Picture other = RandomPicture(64, kSeed + 1000);
  const int dh = static_cast<int>(random() % 16);
  const int dt = static_cast<int>(random() % 3) - 1;
  Picture reference{64, std::vector<std::uint8_t>(64 * 32)};
  Picture probe{64, std::vector<std::uint8_t>(64 * 32)};
  for (int r = 0; r < 32; ++r) {
    for (int c = 0; c < 64; ++c) {
      reference.At(r, c) = c < 48 ? base.At(r, c % 16) : other.At(r, c);
      probe.At(r, c) = c < 48 ? noisy.At(std::clamp(r + dt, 0, 31), (c + dh) % 16) : other.At(31 - r, c);
    }
  }
  const int score = Match(ToFeature(probe), ToFeature(reference));
  EXPECT_EQ(score, ReferenceMatch(Pixels(ToFeature(probe)), Pixels(ToFeature(reference))));
  EXPECT_EQ(score, 1456);  // refined from the left cut first, it would be 1505
}

TEST(FeatureMatchingTest, SizesOutsideTheTemplatesAreRefused) {
  const VeinFeature pattern = ToFeature(VeinCurves(64, 41));
  const VeinFeature wide = ToFeature(VeinCurves(96, 42));
  struct Case {
    int probe_width, probe_rows, reference_width, reference_rows;
  };
  for (const Case& c : std::vector<Case>{{63, 32, 64, 32}, {129, 32, 64, 32}, {64, 31, 64, 32}, {64, 32, 96, 32}, {64, 32, 64, 33}}) {
    EXPECT_EQ(MatchVeinFeatures(wide.vein, wide.background, c.probe_width, c.probe_rows, pattern.vein,
                                pattern.background, c.reference_width, c.reference_rows),
              -1);
  }
  EXPECT_EQ(MatchVeinFeatures(std::span(pattern.vein).first(63), pattern.background, 64, 32, pattern.vein,
                              pattern.background, 64, 32),
            -1);
}

}  // namespace
}  // namespace torven::imaging::testing

namespace torven::imaging::testing {
namespace {

TEST(MismatchKernelsTest, EveryKernelGivesThePlainWeightedSum) {
  // Every build this processor runs (at least the portable one) must agree,
  // so that the choice of build never changes a score.
  const auto kernels = AvailableMismatchKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.front(), SelectedMismatchKernel());
  auto weight = [](int row) -> std::uint64_t { return row < 4 || row >= 28 ? 1 : row < 8 || row >= 24 ? 2 : 4; };
  std::mt19937_64 random(77);
  for (int round = 0; round < 40; ++round) {
    ShiftedProbe probe;
    PaddedReference reference;
    for (int r = 0; r < 32; ++r) {
      probe.vein[static_cast<std::size_t>(r)] = random();
      probe.background[static_cast<std::size_t>(r)] = random() & ~probe.vein[static_cast<std::size_t>(r)];
      reference.vein[static_cast<std::size_t>(r + 32)] = random();
      reference.background[static_cast<std::size_t>(r + 32)] = random();
    }
    for (int t = -32; t <= 32; ++t) {
      std::uint64_t expected = 0;
      for (int r = std::max(t, 0); r < std::min(32, 32 + t); ++r) {
        const std::size_t i = static_cast<std::size_t>(r - t + 32);
        for (int bit = 0; bit < 64; ++bit) {
          const std::uint64_t b = std::uint64_t{1} << bit;
          if ((probe.vein[static_cast<std::size_t>(r)] & b) && (reference.background[i] & b)) expected += weight(r);
          if ((probe.background[static_cast<std::size_t>(r)] & b) && (reference.vein[i] & b)) expected += weight(r - t);
        }
      }
      for (std::size_t k = 0; k < kernels.size(); ++k) {
        ASSERT_EQ(kernels[k](probe, reference, t), expected) << "kernel " << k << " t " << t;
      }
    }
  }
}

}  // namespace
}  // namespace torven::imaging::testing

namespace torven::imaging::testing {
namespace {

int MatchPrepared(const VeinFeature& probe, const VeinFeature& reference) {
  MatchProbe prepared;
  if (PrepareMatchProbe(probe.vein, probe.background, probe.width, probe.height, prepared) != 0) return kBadArguments;
  return MatchVeinFeatures(prepared, reference.vein, reference.background, reference.width, reference.height);
}

// `tile` repeated across `width` columns and down the rows every
// `tile_rows` rows: many alignments of two such pictures fit equally.
Picture Tiled(const Picture& tile, int width, int tile_rows) {
  Picture out = Blank(width);
  for (int r = 0; r < kPatternRows; ++r) {
    for (int c = 0; c < width; ++c) out.At(r, c) = tile.At(r % tile_rows, c % tile.width);
  }
  return out;
}

// Pairs for holding every kernel to the plain matcher: probes of 64, 96,
// 128 and any other width; unrelated random pictures, moved noisy copies,
// unrelated vein pictures, and pictures whose alignments tie (tiled, or
// nearly all undecided).
std::vector<Pair> KernelPairs(int count, std::uint32_t seed) {
  std::vector<Pair> pairs;
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    const std::array<int, 4> widths = {64, 96, 128, 64 + static_cast<int>(random() % 65)};
    const int width = widths[static_cast<std::size_t>(i % 4)];
    const Picture reference = VeinCurves(64, random());
    const int flips = static_cast<int>(random() % 100);
    Pair pair{ToFeature(RandomPicture(width, random())), ToFeature(reference)};
    switch ((i / 4) % 5) {
      case 0:
        break;
      case 1:
        pair.probe = ToFeature(Moved(reference, width, (width - 64) / 2 + static_cast<int>(random() % 25) - 12,
                                     static_cast<int>(random() % 13) - 6, flips, random()));
        break;
      case 2:
        pair.probe = ToFeature(VeinCurves(width, random()));
        break;
      case 3: {
        const Picture tile = RandomPicture(1 << (1 + random() % 5), random());
        const int tile_rows = std::array<int, 4>{1, 2, 4, 32}[random() % 4];
        pair.reference = ToFeature(Tiled(tile, 64, tile_rows));
        pair.probe = ToFeature(Moved(Tiled(tile, width, tile_rows), width, 0, 0, flips / 10, random()));
        break;
      }
      default:
        pair.reference = ToFeature(Moved(Blank(64), 64, 0, 0, flips / 20, random()));
        pair.probe = ToFeature(Moved(Blank(width), width, 0, 0, flips / 20, random()));
    }
    pairs.push_back(pair);
  }
  return pairs;
}

// Every build of the kernels this processor runs, and the portable one,
// with the probe prepared or not: the plain matcher's score, bit for bit.
TEST(FeatureMatchingTest, EveryKernelScoresAsThePlainMatcher) {
  for (const Pair& pair : KernelPairs(300, 20261218)) {
    const int expected = ReferenceMatch(Pixels(pair.probe), Pixels(pair.reference));
    for (const MismatchKernel& kernel : AvailableMismatchKernels()) {
      const ScopedMismatchKernel forced(kernel);
      SCOPED_TRACE(::testing::Message() << kernel.name << " kernel, probe width " << pair.probe.width);
      EXPECT_EQ(Match(pair.probe, pair.reference), expected);
      EXPECT_EQ(MatchPrepared(pair.probe, pair.reference), expected);
    }
  }
}

TEST(FeatureMatchingTest, EveryKernelSearchesAsThePlainSearch) {
  // Down to one overlapping column or row at the ends.
  const std::vector<SearchRange> ranges = {
      {-12, 12, 2, -6, 6, 1}, {-11, 13, 1, -8, 8, 3}, {20, 44, 2, -6, 6, 1}, {-63, -3, 5, -31, 31, 7},
      {40, 63, 7, -2, 2, 1},  {5, 5, 1, -3, -3, 1},
  };
  for (const Pair& pair : KernelPairs(20, 20261219)) {
    const ProbeRows probe = Probe(pair.probe);
    const ReferenceRows reference = Reference(pair.reference);
    const PixelPattern probe_pixels = Pixels(pair.probe), reference_pixels = Pixels(pair.reference);
    for (const SearchRange& r : ranges) {
      const ReferenceAlignment plain = ReferenceSearch(probe_pixels, reference_pixels, r.column_min, r.column_max,
                                                       r.column_step, r.row_min, r.row_max, r.row_step);
      for (const MismatchKernel& kernel : AvailableMismatchKernels()) {
        const ScopedMismatchKernel forced(kernel);
        SCOPED_TRACE(::testing::Message() << kernel.name << " kernel, columns " << r.column_min << ".."
                                          << r.column_max << ", probe width " << pair.probe.width);
        ExpectSameAlignment(SearchAlignment(probe, reference, r), plain);
      }
    }
  }
}

TEST(FeatureMatchingTest, PreparedProbesRefuseWhatThePlainMatcherRefuses) {
  const VeinFeature pattern = ToFeature(VeinCurves(64, 41));
  const VeinFeature wide = ToFeature(VeinCurves(96, 42));
  MatchProbe probe;
  EXPECT_EQ(MatchVeinFeatures(probe, pattern.vein, pattern.background, 64, 32), -1) << "never prepared";

  ASSERT_EQ(PrepareMatchProbe(wide.vein, wide.background, 96, 32, probe), 0);
  const int score = MatchVeinFeatures(probe, pattern.vein, pattern.background, 64, 32);
  EXPECT_EQ(score, Match(wide, pattern));
  struct Size {
    int width, rows;
  };
  for (const Size& bad : std::vector<Size>{{63, 32}, {129, 32}, {96, 31}, {96, 33}, {0, 0}}) {
    EXPECT_EQ(PrepareMatchProbe(wide.vein, wide.background, bad.width, bad.rows, probe), -1);
    EXPECT_EQ(MatchVeinFeatures(probe, pattern.vein, pattern.background, bad.width, bad.rows), -1);
  }
  EXPECT_EQ(PrepareMatchProbe(std::span(wide.vein).first(95), wide.background, 96, 32, probe), -1);
  EXPECT_EQ(MatchVeinFeatures(probe, std::span(pattern.vein).first(63), pattern.background, 64, 32), -1);
  // A refused preparation leaves the probe as it was.
  EXPECT_EQ(MatchVeinFeatures(probe, pattern.vein, pattern.background, 64, 32), score);
}

// The weighted sum of the rows that overlap at row offset t, pixel by pixel.
std::uint64_t PlainWeightedSum(const ShiftedProbe& probe, const PaddedReference& reference, int t) {
  auto weight = [](int row) -> std::uint64_t { return row < 4 || row >= 28 ? 1 : row < 8 || row >= 24 ? 2 : 4; };
  std::uint64_t sum = 0;
  for (int r = std::max(t, 0); r < std::min(32, 32 + t); ++r) {
    const std::size_t i = static_cast<std::size_t>(r - t + 32);
    for (int bit = 0; bit < 64; ++bit) {
      const std::uint64_t b = std::uint64_t{1} << bit;
      if ((probe.vein[static_cast<std::size_t>(r)] & b) && (reference.background[i] & b)) sum += weight(r);
      if ((probe.background[static_cast<std::size_t>(r)] & b) && (reference.vein[i] & b)) sum += weight(r - t);
    }
  }
  return sum;
}

TEST(MismatchKernelsTest, EveryKernelStopsOnlyAtItsBound) {
  // Sparse rows keep the sums small enough to try every bound up to them:
  // below its bound a kernel gives the exact sum; at or above it, a partial
  // sum that has reached the bound.
  std::mt19937_64 random(78);
  auto sparse = [&] { return random() & random() & random() & random(); };
  for (int round = 0; round < 4; ++round) {
    ShiftedProbe probe;
    PaddedReference reference;
    for (std::size_t r = 0; r < 32; ++r) {
      probe.vein[r] = sparse();
      probe.background[r] = sparse() & ~probe.vein[r];
      reference.vein[r + 32] = sparse();
      reference.background[r + 32] = sparse() & ~reference.vein[r + 32];
    }
    for (int t = -6; t <= 6; t += 3) {
      const std::uint64_t exact = PlainWeightedSum(probe, reference, t);
      for (const MismatchKernel& kernel : AvailableMismatchKernels()) {
        EXPECT_EQ(kernel(probe, reference, t, kNoBound), exact) << kernel.name;
        for (std::uint64_t bound = 0; bound <= exact + 1; ++bound) {
          const std::uint64_t raw = kernel(probe, reference, t, bound);
          if (exact < bound) {
            ASSERT_EQ(raw, exact) << kernel.name << " t " << t << " bound " << bound;
          } else {
            ASSERT_GE(raw, bound) << kernel.name << " t " << t;
            ASSERT_LE(raw, exact) << kernel.name << " t " << t;
          }
        }
      }
    }
  }
}

TEST(MismatchKernelsTest, EveryKernelReplacesTheBestOnlyWhenStrictlyLower) {
  // An alignment replaces the best exactly when raw x 2^mc_bits / area (its
  // normalised mismatch) is below the best: tried with bests just around
  // that value, over areas and scales whose rounding differs.
  std::mt19937_64 random(79);
  ShiftedProbe probe;
  PaddedReference reference;
  for (std::size_t r = 0; r < 32; ++r) {
    probe.vein[r] = random() & random();
    probe.background[r] = random() & ~probe.vein[r];
    reference.vein[r + 32] = random() & random();
    reference.background[r + 32] = random() & ~reference.vein[r + 32];
  }
  struct Area {
    std::uint64_t rows, columns;
  };
  for (const MismatchKernel& kernel : AvailableMismatchKernels()) {
    for (int t = -6; t <= 6; t += 2) {
      const std::uint64_t raw = PlainWeightedSum(probe, reference, t);
      for (const int mc_bits : {0, 1, 2, 3, 10, 11}) {
        for (const Area& a : std::vector<Area>{{1, 1}, {1, 3}, {3, 5}, {7, 64}, {26, 33}, {32, 64}}) {
          const std::uint64_t normalised = (raw << mc_bits) / (a.rows * a.columns);
          for (std::uint64_t before = normalised == 0 ? 0 : normalised - 1; before <= normalised + 3; ++before) {
            SearchBest best{before, 0, 1, 2};
            const RowOffset offset{t, a.rows};
            kernel.count_column(probe, reference, std::span(&offset, 1), 7, a.columns, mc_bits, best);
            SCOPED_TRACE(::testing::Message() << kernel.name << " t " << t << " mc_bits " << mc_bits << " area "
                                              << a.rows * a.columns << " best " << before);
            if (normalised < before) {
              EXPECT_EQ(best.normalised, normalised);
              EXPECT_EQ(best.area, a.rows * a.columns);
              EXPECT_EQ(best.h, 7);
              EXPECT_EQ(best.t, t);
            } else {
              EXPECT_EQ(best.normalised, before);
              EXPECT_EQ(best.h, 1);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace torven::imaging::testing
