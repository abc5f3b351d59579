/*
 * Checks the gate that accepts or rejects a finger placement from its measured values. ChooseGate
 * turns two settings and the purpose into a limit set and a flag for the extended checks, and
 * JudgePlacement applies that choice to the measures. The judging tests start from measures that
 * pass everything and change only what they are about, so a rejection has one possible cause.
 */
#include "veinprovider/provider/placement_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace torven::veinprovider {
namespace {

// Measures in the middle of every normal and tight range.
PlacementMeasures Passing() {
  PlacementMeasures m;
  // Rows below address these by position: 2 is the mean, 5 the second thickness and 6 the second
  // saturation.
  m.windows = {100, 100, 120, 1000, 100, 50, 100, 100, 1000, 100};
  m.balance = {600, 3000, 3000};
  return m;
}

TEST(PlacementGateTest, TheLimitSetAndExtendedChecksFollowTheSettingsAndPurpose) {
  struct Row {
    std::uint32_t tight, extend;
    BioAPI_BIR_PURPOSE purpose;
    const GateLimits* limits;
    bool extended;
  };
  // A setting of 2 depends on the purpose: it takes effect for purpose 3 but not for purpose 1.
  // The last row shows that the settings differ at 3, which leaves the limits normal but turns the
  // extended checks on.
  const std::vector<Row> rows = {
      {0, 0, 3, &kNormalLimits, false}, {1, 0, 1, &kTightLimits, false}, {2, 0, 1, &kNormalLimits, false},
      {2, 0, 3, &kTightLimits, false},  {0, 1, 1, &kNormalLimits, true}, {0, 2, 1, &kNormalLimits, false},
      {0, 2, 3, &kNormalLimits, true},  {3, 3, 2, &kNormalLimits, true},
  };
  for (const Row& row : rows) {
    const GateChoice choice = ChooseGate(row.tight, row.extend, row.purpose);
    // Compared by address, so ChooseGate must return one of the two shared sets and not a copy.
    // The purpose is cast so that it prints as a number.
    EXPECT_EQ(choice.limits, row.limits) << row.tight << "/" << row.extend << " purpose " << int(row.purpose);
    EXPECT_EQ(choice.extended, row.extended) << row.tight << "/" << row.extend << " purpose " << int(row.purpose);
  }
}

TEST(PlacementGateTest, EachValueIsJudgedOnItsHalfOpenRange) {
  constexpr GateChoice kNormal{&kNormalLimits, false};
  constexpr GateChoice kTight{&kTightLimits, false};
  struct Row {
    const char* what;
    int window;  // index into the windows, or -1 for a balance value
    int balance;
    std::int32_t value;
    GateChoice choice;
    BioAPI_RETURN expected;
  };
  // The low end belongs to the range and the high end does not: a normal mean passes from 50 to
  // 179 and fails at 49 and 180. The tight range ends earlier, at 173.
  const std::vector<Row> rows = {
      {"mean 179 passes", 2, -1, 179, kNormal, BioAPI_OK},
      {"mean 180 is the high end", 2, -1, 180, kNormal, kGateRejected},
      {"mean 50 is the low end, inside", 2, -1, 50, kNormal, BioAPI_OK},
      {"mean 49 is below", 2, -1, 49, kNormal, kGateRejected},
      {"tight mean 173", 2, -1, 173, kTight, kGateRejected},
      {"tight mean 172", 2, -1, 172, kTight, BioAPI_OK},
      {"second thickness has no upper limit", 5, -1, 0x7FFFFFFE, kNormal, BioAPI_OK},
      {"second saturation 280", 6, -1, 280, kNormal, kGateRejected},
      {"balance 1 at 800", -1, 0, 800, kNormal, kGateRejected},
      {"balance 3 at 26, tight", -1, 2, 26, kTight, kGateRejected},
      {"balance 3 at 0, normal", -1, 2, 0, kNormal, BioAPI_OK},
  };
  for (const Row& row : rows) {
    // Fresh measures for each row, so that one row's change cannot carry over into the next.
    PlacementMeasures m = Passing();
    if (row.window >= 0) m.windows[static_cast<std::size_t>(row.window)] = row.value;
    if (row.balance >= 0) m.balance[static_cast<std::size_t>(row.balance)] = row.value;
    EXPECT_EQ(JudgePlacement(m, row.choice), row.expected) << row.what;
  }
}

TEST(PlacementGateTest, OutlineChecksRejectOnlyWhenExtended) {
  // Each pair clears one check and leaves the other set, so either zero alone must be enough to
  // reject.
  for (auto [outline, edges] : {std::pair{0, 1}, std::pair{1, 0}}) {
    PlacementMeasures m = Passing();
    m.outline = outline;
    m.finger_edges = edges;
    EXPECT_EQ(JudgePlacement(m, GateChoice{&kNormalLimits, true}), kGateRejected);
    EXPECT_EQ(JudgePlacement(m, GateChoice{&kNormalLimits, false}), BioAPI_OK) << "not run, not read";
  }
  // The untouched measures pass even the strictest choice, tight limits with extended checks, so
  // the rejections above come from the zeros.
  EXPECT_EQ(JudgePlacement(Passing(), GateChoice{&kTightLimits, true}), BioAPI_OK);
}

}  // namespace
}  // namespace torven::veinprovider
