/*
 * Checks on fixed values how wide a line of text is and how dialog units become pixels.
 */
#include "platform/ui/text_metrics.h"

#include <gtest/gtest.h>

namespace torven::platform::ui {
namespace {

TEST(TextMetricsTest, FullWidthCharactersTakeTwiceTheWidthOfHalfWidthOnes) {
  const struct {
    std::u16string_view line;
    int width;
  } cases[] = {
      {u"", 0},
      {u"OK", 2 * kHalfWidth},
      {u"キャンセル", 10 * kHalfWidth},
      {u"ｷｬﾝｾﾙ", 5 * kHalfWidth},
      {u"指を置いて。OK", 14 * kHalfWidth},
      {u"\U0002000B", 2 * kHalfWidth},  // one character beyond the BMP
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeasureTextLine(c.line), (TextExtent{c.width, kLineHeight}));
  }
}

TEST(TextMetricsTest, DialogUnitsScaleByTheFontsBaseUnitsRoundingToTheNearest) {
  // At one and a half pixels a unit, 7 gives 10.5 and 27 gives 40.5; the expected 11 and 41 show
  // halves going up.
  EXPECT_EQ(MapDialogRect(Rect{7, 7, 27, 27}, kMsUiGothic9), (Rect{11, 11, 41, 41}));
  EXPECT_EQ(MapDialogRect(Rect{0, 0, 177, 161}, kMsShellDlg8), (Rect{0, 0, 266, 262}));
  // A 4 by 8 base makes a unit one pixel.
  EXPECT_EQ(MapDialogRect(Rect{-2, -1, 4, 8}, DialogFont{4, 8}), (Rect{-2, -1, 4, 8}));
}

}  // namespace
}  // namespace torven::platform::ui
