// Accuracy on the simulated fingers: templates made from five captures of
// each of 50 fingers; every pair of captures of one finger must match at
// the level-3 threshold (rate 2119) and no pair of different fingers may.
// The run prints both score distributions and the equal error rate. The
// real patterns also serve the check against the plain matcher, with every
// build of the matcher's kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <thread>
#include <vector>

#include "tests/veinprovider/imaging/reference_matcher.h"
#include "tests/veinprovider/imaging/simulated_capture.h"
#include "veinprovider/imaging/feature_matching.h"
#include "veinprovider/imaging/forced_mismatch_kernel.h"
#include "veinprovider/imaging/score_fmr_table.h"
#include "veinprovider/imaging/vein_template.h"

namespace torven::imaging::testing {
namespace {

constexpr int kFingers = 50;
constexpr int kCaptures = 5;
constexpr std::int32_t kLevelThreeFmr = 2119;

// The enrolment template (central cut) and the verification template
// (whole width) of one capture.
struct CaptureTemplates {
  VeinFeature enroll, verify;
  bool ok = false;
};

CaptureTemplates MakeTemplates(const sim::FingerModel& finger, std::uint32_t placement) {
  CaptureTemplates out;
  const SimulatedCapture capture(finger, placement);
  if (!capture.steady) return out;
  const CaptureRun& run = *capture.run;
  std::array<std::uint8_t, kCropBytes> crop{};
  int width = 0, height = 0;
  out.ok = CropCentre64(run.pattern, run.pattern_width, kPatternRows, crop, width, height) == 0 &&
           PackPatternPlanes(crop, width, height, out.enroll.vein, out.enroll.background, out.enroll.width,
                             out.enroll.height) == 0 &&
           PackPatternPlanes(run.pattern, run.pattern_width, kPatternRows, out.verify.vein, out.verify.background,
                             out.verify.width, out.verify.height) == 0;
  return out;
}

int Score(const VeinFeature& probe, const VeinFeature& reference) {
  return MatchVeinFeatures(probe.vein, probe.background, probe.width, probe.height, reference.vein,
                           reference.background, reference.width, reference.height);
}

bool MatchesAtLevelThree(int score) {
  return score != 0 && ScoreToFmrTable[static_cast<std::size_t>(score)] <= kLevelThreeFmr;
}

// Runs body(i) for i in 0..count-1 on all processors.
template <class Body>
void ParallelFor(int count, Body body) {
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int i = t; i < count; i += threads) body(i);
    });
  }
  for (auto& thread : pool) thread.join();
}

void PrintDistribution(const char* name, std::vector<int> scores) {
  std::sort(scores.begin(), scores.end());
  std::printf("%s scores (%zu pairs): min %d, median %d, max %d\n", name, scores.size(), scores.front(),
              scores[scores.size() / 2], scores.back());
  std::array<int, 20> bins{};
  for (int s : scores) ++bins[static_cast<std::size_t>(std::min(s / 500, 19))];
  for (std::size_t b = 0; b < bins.size(); ++b) {
    if (bins[b] != 0) std::printf("  %5zu..%-5zu %6d\n", b * 500, b * 500 + 499, bins[b]);
  }
}

// The rate where false rejections (genuine above the score) and false
// acceptances (impostors at or below it) are closest, and its score; both
// lists sorted, so that each count is a binary search.
void PrintEqualErrorRate(std::vector<int> genuine, std::vector<int> impostor) {
  std::sort(genuine.begin(), genuine.end());
  std::sort(impostor.begin(), impostor.end());
  auto at_or_below = [](const std::vector<int>& sorted, int s) {
    return static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), s) - sorted.begin());
  };
  double best_gap = 2, eer = 0;
  int at = 0;
  for (int s = 0; s <= kMaxScore; ++s) {
    const std::size_t rejected = genuine.size() - at_or_below(genuine, s);
    const double frr = static_cast<double>(rejected) / static_cast<double>(genuine.size());
    const double far = static_cast<double>(at_or_below(impostor, s)) / static_cast<double>(impostor.size());
    if (std::abs(frr - far) < best_gap) {
      best_gap = std::abs(frr - far);
      eer = (frr + far) / 2;
      at = s;
    }
  }
  std::printf("equal error rate %.4f%% at score %d\n", eer * 100, at);
}

// The scores of every probe capture against every other capture's
// enrolment template, split into genuine and impostor pairs; computed once.
struct Scores {
  std::vector<int> genuine, impostor;
};

// Both templates of every capture, made once.
const std::vector<CaptureTemplates>& SimulatedTemplates() {
  static const std::vector<CaptureTemplates> templates = [] {
    std::vector<CaptureTemplates> made(kFingers * kCaptures);
    ParallelFor(kFingers, [&](int f) {
      const sim::FingerModel finger(static_cast<std::uint64_t>(f + 1) * 7919);
      for (int c = 0; c < kCaptures; ++c) {
        made[static_cast<std::size_t>(f * kCaptures + c)] = MakeTemplates(finger, static_cast<std::uint32_t>(c + 1));
      }
    });
    return made;
  }();
  return templates;
}

const Scores& SimulatedScores() {
  static const Scores scores = [] {
    const std::vector<CaptureTemplates>& templates = SimulatedTemplates();
    const int total = kFingers * kCaptures;
    std::vector<Scores> of(static_cast<std::size_t>(total));
    ParallelFor(total, [&](int p) {
      const CaptureTemplates& probe = templates[static_cast<std::size_t>(p)];
      for (int r = 0; r < total; ++r) {
        const CaptureTemplates& reference = templates[static_cast<std::size_t>(r)];
        if (r == p) continue;
        // A capture that made no template scores as far apart as can be.
        const int score = probe.ok && reference.ok ? Score(probe.verify, reference.enroll) : kMaxScore;
        Scores& mine = of[static_cast<std::size_t>(p)];
        (p / kCaptures == r / kCaptures ? mine.genuine : mine.impostor).push_back(score);
      }
    });
    Scores all;
    for (const Scores& s : of) {
      all.genuine.insert(all.genuine.end(), s.genuine.begin(), s.genuine.end());
      all.impostor.insert(all.impostor.end(), s.impostor.begin(), s.impostor.end());
    }
    PrintDistribution("genuine", all.genuine);
    PrintDistribution("impostor", all.impostor);
    PrintEqualErrorRate(all.genuine, all.impostor);
    return all;
  }();
  return scores;
}

TEST(SimulatedMatchingTest, MatcherEqualsThePlainMatcherOnSimulatedPairs) {
  // Real patterns, same finger and different fingers, against the
  // pixel-by-pixel matcher written from the matching rules.
  const std::vector<CaptureTemplates>& templates = SimulatedTemplates();
  int pairs = 0;
  for (std::size_t p = 0; p < templates.size(); p += 10) {
    for (std::size_t r : {(p + 1) % templates.size(), (p + 38) % templates.size()}) {
      const VeinFeature& probe = templates[p].verify;
      const VeinFeature& reference = templates[r].enroll;
      ASSERT_TRUE(templates[p].ok && templates[r].ok);
      EXPECT_EQ(Score(probe, reference),
                ReferenceMatch(FromPlanes(probe.vein, probe.background, probe.width, probe.height),
                               FromPlanes(reference.vein, reference.background, reference.width, reference.height)))
          << "probe capture " << p << ", reference capture " << r;
      ++pairs;
    }
  }
  EXPECT_EQ(pairs, 50);
}

TEST(SimulatedMatchingTest, EveryKernelScoresAsThePlainMatcherOnSimulatedPairs) {
  // Each build of the matcher's kernels this processor runs, and the
  // portable one, with the probe prepared once for all its references:
  // held to the plain matcher on pairs other than the test above, and to
  // each other on many more.
  const std::vector<CaptureTemplates>& templates = SimulatedTemplates();
  const std::size_t count = templates.size();
  auto prepared_scores = [&](std::size_t p, std::span<const std::size_t> references) {
    const VeinFeature& probe = templates[p].verify;
    MatchProbe prepared;
    EXPECT_EQ(PrepareMatchProbe(probe.vein, probe.background, probe.width, probe.height, prepared), 0);
    std::vector<int> scores;
    for (std::size_t r : references) {
      const VeinFeature& reference = templates[r].enroll;
      scores.push_back(MatchVeinFeatures(prepared, reference.vein, reference.background, reference.width,
                                         reference.height));
    }
    return scores;
  };
  for (std::size_t p = 5; p < count; p += 10) {
    const std::array<std::size_t, 2> references = {(p + 2) % count, (p + 77) % count};
    std::vector<int> plain;
    for (std::size_t r : references) {
      const VeinFeature& probe = templates[p].verify;
      const VeinFeature& reference = templates[r].enroll;
      plain.push_back(ReferenceMatch(FromPlanes(probe.vein, probe.background, probe.width, probe.height),
                                     FromPlanes(reference.vein, reference.background, reference.width,
                                                reference.height)));
    }
    for (const MismatchKernel& kernel : AvailableMismatchKernels()) {
      const ScopedMismatchKernel forced(kernel);
      EXPECT_EQ(prepared_scores(p, references), plain) << kernel.name << " kernel, probe capture " << p;
      EXPECT_EQ(Score(templates[p].verify, templates[references[0]].enroll), plain[0]) << kernel.name;
    }
  }
  for (std::size_t p = 0; p < count; p += 2) {
    std::array<std::size_t, 12> references;
    for (std::size_t i = 0; i < references.size(); ++i) references[i] = (p + 1 + i * 20) % count;
    const std::vector<int> selected = prepared_scores(p, references);
    for (const MismatchKernel& kernel : AvailableMismatchKernels()) {
      const ScopedMismatchKernel forced(kernel);
      EXPECT_EQ(prepared_scores(p, references), selected) << kernel.name << " kernel, probe capture " << p;
    }
  }
}

TEST(SimulatedMatchingTest, EveryGenuinePairMatchesAtLevelThreeAndNoImpostorComesClose) {
  const Scores& scores = SimulatedScores();
  EXPECT_EQ(std::count_if(scores.genuine.begin(), scores.genuine.end(), [](int s) { return !MatchesAtLevelThree(s); }), 0)
      << "genuine pairs rejected at level 3";
  EXPECT_LT(*std::max_element(scores.genuine.begin(), scores.genuine.end()),
            *std::min_element(scores.impostor.begin(), scores.impostor.end()))
      << "genuine and impostor scores overlap";
}

TEST(SimulatedMatchingTest, NoImpostorPairMatchesAtLevelThree) {
  const Scores& scores = SimulatedScores();
  EXPECT_EQ(std::count_if(scores.impostor.begin(), scores.impostor.end(), MatchesAtLevelThree), 0)
      << "impostor pairs accepted at level 3";
}

}  // namespace
}  // namespace torven::imaging::testing
