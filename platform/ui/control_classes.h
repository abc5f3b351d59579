// The procedures of the controls' classes, by class name.
#pragma once

#include <string_view>

#include "platform/ui/window.h"

namespace torven::platform::ui {

// The procedure of the class named `class_name` (ASCII case ignored); empty
// for a class without one.
WindowProcedure ClassProcedure(std::u16string_view class_name);

// The animation control's procedure (animation_control.cpp).
LResult AnimationProcedure(WindowHandle control, std::uint32_t message, WParam wparam, LParam lparam);

}  // namespace torven::platform::ui
