/*
 * Checks the per-sensor record of the finger that lies there: PlaceFinger and LiftFinger change
 * it, and FingerOn reads it back as an error, as no finger, or as a seed with a placement number.
 * The state is kept in files under the fixture's machine root, so separate processes share it.
 */
#include "sim/finger/finger_placement.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "tests/support/machine_root_fixture.h"

namespace torven::sim {
namespace {

class FingerPlacementTest : public torven::testing::MachineRootTest {};

TEST_F(FingerPlacementTest, EachPlacementIsNumberedAndLiftingKeepsTheCount) {
  EXPECT_EQ(FingerOn(0x4B370001).value(), std::nullopt);
  ASSERT_TRUE(PlaceFinger(0x4B370001, 1234));
  // `on` is a result that holds an optional, so both layers are checked before the finger is read.
  auto on = FingerOn(0x4B370001);
  ASSERT_TRUE(on && *on);
  EXPECT_EQ((*on)->finger_seed, 1234u);
  EXPECT_EQ((*on)->placement, 1u);

  ASSERT_TRUE(LiftFinger(0x4B370001));
  EXPECT_EQ(FingerOn(0x4B370001).value(), std::nullopt);
  ASSERT_TRUE(PlaceFinger(0x4B370001, 77));
  on = FingerOn(0x4B370001);
  ASSERT_TRUE(on && *on);
  EXPECT_EQ((*on)->finger_seed, 77u);
  EXPECT_EQ((*on)->placement, 2u);

  // Another sensor has its own finger.
  EXPECT_EQ(FingerOn(0x4B370002).value(), std::nullopt);
}

// Placements made at once by many processes are each counted.
TEST_F(FingerPlacementTest, ConcurrentPlacementsLoseNoUpdate) {
  constexpr int kProcesses = 50;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = fork();
    // _exit ends the child at once, so it never runs the parent's remaining test code or
    // tear-down; its exit status carries the outcome back.
    if (pid == 0) _exit(PlaceFinger(0x4B370003, 1000 + i) ? 0 : 1);
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto on = FingerOn(0x4B370003);
  ASSERT_TRUE(on && *on);
  EXPECT_EQ((*on)->placement, static_cast<std::uint32_t>(kProcesses));
}

TEST_F(FingerPlacementTest, StateIsAFileUnderTheMachineRootThatADamagedCopyCannotFool) {
  ASSERT_TRUE(PlaceFinger(0x0000ABCD, 5));
  const auto file = root() / "devices" / "k7" / "0000abcd.finger";
  ASSERT_TRUE(std::filesystem::exists(file));
  // A value that is no number, trailing characters, a missing line and an empty file all count as
  // damage, not as "no finger".
  for (const char* damaged : {"placement x\nfinger 5\n", "placement 1\nfinger 5z\n", "finger 5\n", ""}) {
    std::ofstream(file, std::ios::trunc) << damaged;
    EXPECT_EQ(FingerOn(0x0000ABCD).error(), platform::kErrorInvalidData) << damaged;
  }
  ASSERT_TRUE(PlaceFinger(0x0000ABCD, 6));  // a new placement replaces the damaged state
  const auto on = FingerOn(0x0000ABCD);
  ASSERT_TRUE(on && *on);
  EXPECT_EQ((*on)->finger_seed, 6u);
}

}  // namespace
}  // namespace torven::sim
