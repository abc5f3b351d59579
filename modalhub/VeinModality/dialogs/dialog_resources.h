// VeinModality's resources, described in code: the capture dialog 203, the
// timed message box 206, strings 101-106, 61441, 61442 and 501-505 and the animation clips 205 (7
// frames, 240 x 200) and 208 (6 frames, 400 x 280), whose frames are
// placeholder pictures drawn at run time, 500 ms each.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/resources.h"

namespace torven::vein {

// The resources, made once; safe to use from any thread.
const platform::ui::ResourceSet& VeinModalityResources();

// String `id` of the resources; empty when they have none.
std::u16string_view VeinModalityString(std::uint32_t id);

}  // namespace torven::vein
