// The provider's dialog resources: guide dialogs 101, 102, 124 and 126,
// enrolment prompts 123 and 122, and the finger-placement bitmaps 108-121
// (240 x 200) and 127-138 (400 x 280), with the provider's own texts.
// The provider has no string table of its own.
#pragma once

#include "platform/ui/resources.h"

namespace torven::veinprovider::guide_ui {

// The resources, made once; safe to use from any thread.
const platform::ui::ResourceSet& GuideResources();

}  // namespace torven::veinprovider::guide_ui
