// Finger positions and names, both ways.
#include "useradmin/utilities/finger_names.h"

#include <gtest/gtest.h>

#include "tests/useradmin/utilities/utilities_fixture.h"

namespace torven::useradmin {
namespace {

class FingerNamesTest : public fixture::UtilitiesTest {};

TEST_F(FingerNamesTest, EachPositionHasItsNameAndEachNameItsPosition) {
  // The array index is the position: 0 to 4 run from the right thumb to the right little finger, 5
  // to 9 do the same for the left hand.
  const std::u16string_view names[] = {u"右手親指", u"右手人差し指", u"右手中指", u"右手薬指", u"右手小指",
                                       u"左手親指", u"左手人差し指", u"左手中指", u"左手薬指", u"左手小指"};
  for (std::uint32_t position = 0; position < std::size(names); ++position) {
    std::u16string name;
    EXPECT_TRUE(GetFingerName(position, name));
    EXPECT_EQ(name, names[position]);
    // 99 is no position, so a lookup that returned true without setting the result would be
    // caught.
    std::uint32_t found = 99;
    EXPECT_TRUE(GetFingerIndex(names[position], found));
    EXPECT_EQ(found, position);
  }
}

TEST_F(FingerNamesTest, OutsideTheTenThereIsNoFinger) {
  for (const std::uint32_t position : {10u, 11u, 0xFFFFFFFFu}) {
    std::u16string name = u"stale";
    EXPECT_FALSE(GetFingerName(position, name));
    EXPECT_EQ(name, u"");
  }
  // Only the whole name counts: no prefix, no extra space, no empty name.
  for (const std::u16string_view name : {u"右手", u"右手親指 ", u"", u"right thumb"}) {
    // 0 is a real position, the right thumb. A failed lookup must overwrite it, or a caller could
    // take it for a match.
    std::uint32_t position = 0;
    EXPECT_FALSE(GetFingerIndex(name, position));
    EXPECT_EQ(position, kNoFingerPosition);
  }
}

}  // namespace
}  // namespace torven::useradmin
