// The procedures of the controls' classes, by class name.
#pragma once

#include <string_view>

#include "platform/ui/window.h"

namespace torven::platform::ui {

// The procedure of the class named `class_name` (ASCII case ignored); empty
// for a class without one.
WindowProcedure ClassProcedure(std::u16string_view class_name);

// The message a list control gets when a person picks item wParam in it
// (the driver's Pick): it selects the item and tells its parent as the
// control's kind does; 1 when it did, 0 for an item outside the list or a
// pick the parent refused.
std::uint32_t PersonPicksMessage();

// The animation control's procedure (animation_control.cpp).
LResult AnimationProcedure(WindowHandle control, std::uint32_t message, WParam wparam, LParam lparam);

}  // namespace torven::platform::ui
