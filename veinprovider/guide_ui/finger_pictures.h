// The guide dialogs' pictures, drawn by us: a side view of the sensor and a
// finger coming down onto it frame by frame, resting on it, and then held
// in the sensor's light. Enrolment pictures carry a blue mark, verification
// pictures a green one. 8 bits per pixel, any size.
#pragma once

#include "platform/ui/bitmap.h"

namespace torven::veinprovider::guide_ui {

enum class GuidePurpose { kEnrol, kVerify };

// Frame `frame` (0-based) of a `frames`-frame animation, `width` x `height`.
platform::ui::Bitmap DrawFingerPlacement(int width, int height, int frame, int frames, GuidePurpose purpose);

}  // namespace torven::veinprovider::guide_ui
