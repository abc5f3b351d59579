// The capture dialog's guidance clips: a finger coming down onto the
// sensor, frame by frame. Placeholder pictures of the stated sizes and
// frame counts, drawn at run time.
#pragma once

#include "platform/ui/bitmap.h"

namespace torven::vein {

inline constexpr std::uint32_t kPlacementFrameMs = 500;

// `frames` pictures of `width` x `height`, kPlacementFrameMs each.
platform::ui::Animation DrawPlacementClip(int frames, int width, int height);

}  // namespace torven::vein
