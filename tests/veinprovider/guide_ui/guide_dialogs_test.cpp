// The provider's dialogs as a person sees them: each one shown, rendered to
// a PNG and checked for its size, caption, controls, texts and pictures;
// the guide layout rules; the finger-placement pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"
#include "tests/support/machine_root_fixture.h"
#include "veinprovider/guide_ui/guide_geometry.h"
#include "veinprovider/guide_ui/guide_ids.h"
#include "veinprovider/guide_ui/guide_resources.h"

namespace torven::veinprovider::guide_ui {
namespace {

using namespace platform::ui;

// Ends the dialog with the button pressed; nothing else.
LResult EndOnButton(WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) {
  // Returning 0 leaves the message to the dialog's default handling.
  if (message != kWmCommand) return 0;
  (void)EndDialog(dialog, CommandId(wparam));
  // Tells the dialog that the command was handled. The button's id becomes the result of
  // DialogBoxParam, which TearDown checks.
  return 1;
}

// Shows a dialog on its own thread, renders it to a PNG and cancels it.
class ShownDialogTest : public ::testing::Test {
 protected:
  // The dialog's rendering, also saved under the test's root.
  Rendering Show(std::uint32_t id) {
    // DialogBoxParam does not return until the dialog ends, so it needs a thread of its own while
    // the test looks at the window.
    thread_.emplace([id] { return DialogBoxParam(GuideResources(), id, 0, EndOnButton, 0); });
    dialog_ = thread_->WaitForWindow();
    EXPECT_NE(dialog_, 0u);
    const auto png = root_.path() / ("dialog" + std::to_string(id) + ".png");
    EXPECT_TRUE(SaveWindowPng(dialog_, png).ok());
    // A file of this size holds more than a bare header, which guards against an empty picture
    // being saved without an error.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    // Rendered again in memory, because the tests need the list of drawn items, which the PNG does
    // not give them.
    platform::Result<Rendering> rendering = RenderWindow(dialog_);
    EXPECT_TRUE(rendering.ok());
    return rendering.ok() ? std::move(*rendering) : Rendering{};
  }
  void TearDown() override {
    // No thread means that Show was never called and there is no dialog to close.
    if (!thread_) return;
    // The press ends the modal loop and so lets the thread finish; the result then shows that it
    // was Cancel that closed the dialog.
    EXPECT_TRUE(Press(FindControl(dialog_, kIdCancel)).ok());
    EXPECT_EQ(thread_->Result(), kIdCancel);
  }

  // Declared first and so destroyed last: the root outlives the dialog's thread.
  torven::testing::ScopedMachineRoot root_;
  std::optional<DialogThread> thread_;
  WindowHandle dialog_ = 0;
};

// One guide dialog with its outer size, the size of its pictures, and the bitmap ids in the order
// of its picture controls.
struct GuideCase {
  std::uint32_t dialog;
  int width;
  int height;
  int picture_width;
  int picture_height;
  std::vector<std::uint32_t> bitmaps;
};

class GuideDialogTest : public ShownDialogTest, public ::testing::WithParamInterface<GuideCase> {};

// Pictures are matched by position: the control at index i must hold the bitmap at index i.
TEST_P(GuideDialogTest, ShowsItsCaptionCancelButtonAndFirstPictureAtItsSize) {
  const GuideCase& c = GetParam();
  const Rendering rendering = Show(c.dialog);
  EXPECT_EQ(rendering.width, c.width);
  EXPECT_EQ(rendering.height, c.height);
  EXPECT_EQ(rendering.Find(dialog_)->text, u"撮影の実行");
  const WindowHandle cancel = FindControl(dialog_, kIdCancel);
  ASSERT_NE(rendering.Find(cancel), nullptr);
  EXPECT_EQ(rendering.Find(cancel)->text, u"キャンセル");
  // Japanese texts need glyphs that a font may lack; zero means that every character was drawn as
  // itself.
  for (const RenderedItem& item : rendering.items) EXPECT_EQ(item.unknown_glyphs, 0);

  const std::span<const std::uint32_t> pictures = GuidePictures(c.dialog);
  // ASSERT, since the loop below indexes both lists with the same i.
  ASSERT_EQ(pictures.size(), c.bitmaps.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const WindowHandle picture = FindControl(dialog_, pictures[i]);
    ASSERT_NE(picture, 0u) << pictures[i];
    // Checked for hidden controls too, so that each frame is already loaded before it is its turn
    // to show.
    EXPECT_EQ(ControlImage(picture), GuideResources().LoadBitmap(c.bitmaps[i]));
    // Find gives null for a control that exists but was not drawn, which is how a hidden frame is
    // recognised.
    const RenderedItem* drawn = rendering.Find(picture);
    // Only the first picture shows until the animation moves on.
    ASSERT_EQ(drawn != nullptr, i == 0) << pictures[i];
    if (drawn == nullptr) continue;
    EXPECT_EQ(drawn->image_width, c.picture_width);
    EXPECT_EQ(drawn->image_height, c.picture_height);
    // The control is exactly as wide as its bitmap, so the picture is neither stretched nor cut at
    // the side.
    EXPECT_EQ(drawn->rect.Width(), c.picture_width);
    EXPECT_LT(drawn->rect.bottom, rendering.Find(cancel)->rect.top) << "the button sits below the picture";
  }
}

// The dialogs come in pairs of equal layout with different bitmaps: 101 and 102 have seven frames
// each, 124 and 126 six.
INSTANTIATE_TEST_SUITE_P(
    AllGuides, GuideDialogTest,
    ::testing::Values(GuideCase{101, 280, 300, 240, 200, {108, 109, 110, 111, 112, 113, 114}},
                      GuideCase{102, 280, 300, 240, 200, {115, 116, 117, 118, 119, 120, 121}},
                      GuideCase{124, 426, 373, 400, 280, {127, 128, 129, 130, 131, 132}},
                      GuideCase{126, 426, 373, 400, 280, {133, 134, 135, 136, 137, 138}}),
    [](const auto& info) { return "Dialog" + std::to_string(info.param.dialog); });

struct PromptCase {
  std::uint32_t dialog;
  std::u16string text;
};

class PromptDialogTest : public ShownDialogTest, public ::testing::WithParamInterface<PromptCase> {};

// The two prompts share their layout and caption and differ only in the request.
TEST_P(PromptDialogTest, ShowsTheInformationIconTheRequestAndOkAndCancel) {
  const Rendering rendering = Show(GetParam().dialog);
  EXPECT_EQ(rendering.Find(dialog_)->text, u"登録画像の撮影");
  const RenderedItem* icon = rendering.Find(FindControl(dialog_, kInformationIcon));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->image_width, 32);
  const RenderedItem* text = rendering.Find(FindControl(dialog_, kPromptText));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, GetParam().text);
  EXPECT_EQ(rendering.Find(FindControl(dialog_, kIdOk))->text, u"OK");
  EXPECT_EQ(rendering.Find(FindControl(dialog_, kIdCancel))->text, u"キャンセル");
  for (const RenderedItem& item : rendering.items) {
    EXPECT_EQ(item.unknown_glyphs, 0);
    // The request is the longest text; an item reaching past the right or bottom edge would be cut
    // off on screen.
    EXPECT_LE(item.rect.right, rendering.width);
    EXPECT_LE(item.rect.bottom, rendering.height);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothPrompts, PromptDialogTest,
    ::testing::Values(PromptCase{123, u"OKボタンを押して認証装置に指を置いてください。"},
                      PromptCase{122, u"OKボタンを押して認証装置に置いた指を置き直してください。"}),
    [](const auto& info) { return "Dialog" + std::to_string(info.param.dialog); });

TEST(GuideLayoutTest, TheDialogAndItsButtonFollowTheSizeOfThePictures) {
  // Seven frames of 240 x 200: 280 x 300, button at (140 - 5 - 37, 300 - 66 - 11).
  const GuideLayout seven = LayOutGuide(GuideFrames::kSeven, 240, 200);
  // Width and height here include the caption. 280 is 240 x 7 / 6 and 300 is 200 x 3 / 2.
  EXPECT_EQ(seven.width, 280);
  EXPECT_EQ(seven.height, 300);
  EXPECT_EQ(seven.cancel, (Rect{98, 223, 98 + kButtonWidth, 223 + kButtonHeight}));
  EXPECT_EQ(seven.picture.Width(), 240);
  // Six frames of 400 x 280: 426 x 373, button at (213 - 37, 373 - 56 - 11).
  const GuideLayout six = LayOutGuide(GuideFrames::kSix, 400, 280);
  // Fractions are cut, not rounded: 400 x 16 / 15 is 426.67 and gives 426, 280 x 4 / 3 is 373.33
  // and gives 373.
  EXPECT_EQ(six.width, 426);
  EXPECT_EQ(six.height, 373);
  EXPECT_EQ(six.cancel, (Rect{176, 306, 176 + kButtonWidth, 306 + kButtonHeight}));
  EXPECT_EQ(six.picture.Height(), 280);
}

// Pictures of any size, as a dialog lays itself out again once it has
// loaded them: the dialog and button follow the rules, and every picture is
// W x H, centred across, inside the client area and above the button.
TEST(GuideLayoutTest, ThePicturesAreCentredAboveTheButtonAtAnySize) {
  struct Case {
    GuideFrames frames;
    int w, h;
    int width, height;
    int button_left, button_top;
  };
  // Each kind of guide appears once with the size of its own pictures and once with another, so
  // that fixed numbers in the layout would fail. The sums follow the same steps as in the test
  // above: for 300 x 250 the dialog is 350 x 375, and the button's left edge is 175 - 7 - 37 =
  // 131. Halves are cut as well: 341 / 2 counts as 170.
  const Case cases[] = {
      {GuideFrames::kSeven, 240, 200, 280, 300, 98, 223},
      {GuideFrames::kSeven, 300, 250, 350, 375, 175 - 7 - 37, 375 - 83 - 11},
      {GuideFrames::kSix, 400, 280, 426, 373, 176, 306},
      {GuideFrames::kSix, 320, 240, 341, 320, 170 - 37, 320 - 48 - 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    const GuideLayout layout = LayOutGuide(c.frames, c.w, c.h);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.cancel, (Rect{c.button_left, c.button_top, c.button_left + kButtonWidth,
                                   c.button_top + kButtonHeight}));
    EXPECT_EQ(layout.picture.Width(), c.w);
    EXPECT_EQ(layout.picture.Height(), c.h);
    // The margins may differ by one pixel, because the space left over can be odd: 341 - 320 = 21
    // splits into 10 and 11.
    EXPECT_LE(std::abs(layout.picture.left - (layout.width - layout.picture.right)), 1) << "centred across";
    EXPECT_GT(layout.picture.top, 0);
    EXPECT_LT(layout.picture.bottom, layout.cancel.top);
    // The button's position counts from the top of the client area while the height includes the
    // caption, so the caption is taken off before comparing.
    EXPECT_LE(layout.cancel.bottom, layout.height - kCaptionHeight) << "inside the client area";
  }
}

TEST(FingerPicturesTest, EveryFrameHasItsSizeAndDiffersFromTheOthers) {
  const ResourceSet& resources = GuideResources();
  std::set<std::vector<std::uint8_t>> distinct;
  std::vector<std::uint32_t> ids = resources.BitmapIds();
  // Two guides of seven frames and two of six: 14 + 12 = 26.
  ASSERT_EQ(ids.size(), 26u);
  for (const std::uint32_t id : ids) {
    const auto bitmap = resources.LoadBitmap(id);
    ASSERT_TRUE(bitmap) << id;
    // Ids 108 to 121 are the frames of the seven-picture guides, 127 to 138 those of the
    // six-picture ones. The next check refuses an id outside both ranges.
    const bool small = id >= 108 && id <= 121;
    EXPECT_TRUE(small || (id >= 127 && id <= 138)) << id;
    EXPECT_EQ(bitmap->width, small ? 240 : 400) << id;
    EXPECT_EQ(bitmap->height, small ? 200 : 280) << id;
    // One byte for each pixel with no padding at the row ends: 240 x 200 gives 48000 bytes.
    EXPECT_EQ(bitmap->pixels.size(), std::size_t(bitmap->width) * bitmap->height);
    // Only the pixels go into the set, not the palette. They are palette indexes, so two frames
    // that differ in colour alone count once.
    distinct.insert(bitmap->pixels);
  }
  // Enrolment and verification frames differ only in their mark's colour.
  EXPECT_EQ(distinct.size(), 7u + 6u);
  // 108 and 115 are the first frames of such a pair; their different palettes keep them from being
  // the same picture.
  EXPECT_NE(resources.LoadBitmap(108)->palette, resources.LoadBitmap(115)->palette);
}

}  // namespace
}  // namespace torven::veinprovider::guide_ui
