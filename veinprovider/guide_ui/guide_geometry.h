// Where things sit in a guide dialog, from the size W x H of its pictures:
// seven-frame dialogs are W + W/6 by H + H/2 with the cancel button's
// top-left corner at (Wd/2 - Wd/50 - bw/2, Hd - H/3 - bh/2); six-frame
// dialogs are W + W/15 by H + H/3 with it at (Wd/2 - bw/2, Hd - H/5 - bh/2),
// where Wd x Hd is the dialog's size and bw x bh the button's (integer
// divisions). The templates are laid out by these rules, and a dialog that
// learns its pictures' size when it starts lays itself out again by them.
#pragma once

#include "platform/ui/window.h"

namespace torven::veinprovider::guide_ui {

enum class GuideFrames { kSeven, kSix };

// The picture size when the first bitmap cannot be loaded.
inline constexpr int kSevenFrameWidth = 240;
inline constexpr int kSevenFrameHeight = 200;
inline constexpr int kSixFrameWidth = 400;
inline constexpr int kSixFrameHeight = 280;
// The cancel button's size.
inline constexpr int kButtonWidth = 75;
inline constexpr int kButtonHeight = 23;

struct GuideLayout {
  int width = 0;              // the dialog, caption included
  int height = 0;
  platform::ui::Rect picture;  // every picture control, in the client area
  platform::ui::Rect cancel;   // the cancel button, in the client area
};

GuideLayout LayOutGuide(GuideFrames frames, int picture_width, int picture_height);

}  // namespace torven::veinprovider::guide_ui
