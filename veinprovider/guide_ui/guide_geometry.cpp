/*
 * Computes a guide dialog's size and the places of its picture and cancel button from the picture
 * size alone, using integer arithmetic.
 */
#include "veinprovider/guide_ui/guide_geometry.h"

namespace torven::veinprovider::guide_ui {

using platform::ui::Rect;

GuideLayout LayOutGuide(GuideFrames frames, int picture_width, int picture_height) {
  const int w = picture_width;
  const int h = picture_height;
  GuideLayout layout;
  int button_left = 0;
  int button_top = 0;
  if (frames == GuideFrames::kSeven) {
    // With 240 x 200 pictures the dialog is 280 x 300 and the button's corner is at 98, 223.
    layout.width = w + w / 6;
    layout.height = h + h / 2;
    button_left = layout.width / 2 - layout.width / 50 - kButtonWidth / 2;
    button_top = layout.height - h / 3 - kButtonHeight / 2;
  } else {
    // With 400 x 280 pictures the dialog is 426 x 373 and the button's corner is at 176, 306.
    layout.width = w + w / 15;
    layout.height = h + h / 3;
    button_left = layout.width / 2 - kButtonWidth / 2;
    button_top = layout.height - h / 5 - kButtonHeight / 2;
  }
  // The pictures are centred across and sit a little below the caption.
  const int picture_left = (layout.width - w) / 2;
  // The caption is subtracted because the height includes it while the picture is placed in the
  // client area.
  const int picture_top = (layout.height - platform::ui::kCaptionHeight - h) / 8;
  layout.picture = Rect{picture_left, picture_top, picture_left + w, picture_top + h};
  layout.cancel = Rect{button_left, button_top, button_left + kButtonWidth, button_top + kButtonHeight};
  return layout;
}

}  // namespace torven::veinprovider::guide_ui
