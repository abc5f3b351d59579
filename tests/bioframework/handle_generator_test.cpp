/*
 * Checks how attachment handles are drawn: HandleRandom steps a state using the current second,
 * and MakeAttachmentHandle joins a draw to the module number and asks a callback whether the
 * result is taken. The state lives in the HandleRandom object, so one instance has to be kept
 * across draws.
 */
#include "bioframework/nvbioapi/handle_generator.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/clock.h"

namespace torven::bioframework {
namespace {

// The same second is passed three times and gives three values, so the state moves on with each
// draw.
TEST(HandleRandomTest, KnownSequenceFromAZeroState) {
  // Computed outside the code: rand()-style steps seeded with 2026-01-01 00:00:00 UTC.
  HandleRandom random;
  EXPECT_EQ(random.Next(1767225600), 0x3449474bu);
  EXPECT_EQ(random.Next(1767225600), 0x73022f20u);
  EXPECT_EQ(random.Next(1767225600), 0x1b6911ebu);
}

TEST(HandleRandomTest, SecondsComeFromTheInjectableClock) {
  const platform::FakeClock clock;  // 2026-01-01 00:00:00 UTC
  EXPECT_EQ(CurrentUnixSeconds(), 1767225600u);
}

// Module number 0x01000000 must fill the top nine bits unchanged, leaving bits 0-16 for the draw.
// Each handle joins the live set, so later calls have to avoid it.
TEST(AttachmentHandleTest, CarriesTheModuleNumberAndAvoidsLiveHandles) {
  HandleRandom random;
  std::set<BioAPI_HANDLE> live;
  for (int i = 0; i < 200; ++i) {
    BioAPI_HANDLE handle = 0;
    ASSERT_EQ(MakeAttachmentHandle(random, 0x01000000, [&](BioAPI_HANDLE h) { return live.count(h) != 0; }, handle),
              BioAPI_OK);
    EXPECT_EQ(handle & 0xFF800000u, 0x01000000u);
    EXPECT_EQ(handle & 0x007E0000u, 0u) << "bits 17-22 are never set";
    EXPECT_TRUE(live.insert(handle).second) << "handle issued twice";
  }
}

TEST(AttachmentHandleTest, ASecondWhoseDrawsRepeatStillGivesFreeHandles) {
  // Computed outside the code: from a zero state, the draws of this second
  // alternate between two values.
  const platform::FakeClock clock(1000, (1812517650ull + 11644473600ull) * 10000000ull);
  ASSERT_EQ(CurrentUnixSeconds(), 1812517650u);
  HandleRandom random;
  std::set<BioAPI_HANDLE> live;
  // Two alternating draws alone could give at most two handles, so 200 different ones show that
  // the generator gets past taken values by more than drawing again.
  for (int i = 0; i < 200; ++i) {
    BioAPI_HANDLE handle = 0;
    ASSERT_EQ(MakeAttachmentHandle(random, 0x01000000, [&](BioAPI_HANDLE h) { return live.count(h) != 0; }, handle),
              BioAPI_OK);
    EXPECT_TRUE(live.insert(handle).second) << "handle issued twice";
  }
}

// The callback calls every handle taken, so the search has to give up with an error instead of
// running on.
TEST(AttachmentHandleTest, EveryHandleTakenIsAnInternalError) {
  HandleRandom random;
  BioAPI_HANDLE handle = 0;
  EXPECT_EQ(MakeAttachmentHandle(random, 0x01000000, [](BioAPI_HANDLE) { return true; }, handle),
            BioAPIERR_INTERNAL_ERROR);
}

// With module number 0 a draw of 0 would make the whole handle 0, which must not be issued.
// Repeats are allowed here because the callback reports nothing as taken. The upper limit 0x20000
// is bit 17, the first one that stays clear.
TEST(AttachmentHandleTest, NeverZeroForModuleNumberZero) {
  HandleRandom random;
  for (int i = 0; i < 1000; ++i) {
    BioAPI_HANDLE handle = 0;
    ASSERT_EQ(MakeAttachmentHandle(random, 0, [](BioAPI_HANDLE) { return false; }, handle), BioAPI_OK);
    EXPECT_NE(handle, 0u);
    EXPECT_LT(handle, 0x20000u);
  }
}

}  // namespace
}  // namespace torven::bioframework
