// The procedures of the controls' classes, by class name.
#pragma once

#include <string_view>

#include "platform/ui/window.h"

namespace torven::platform::ui {

// The procedure of the class named `class_name` (ASCII case ignored); empty
// for a class without one.
WindowProcedure ClassProcedure(std::u16string_view class_name);

}  // namespace torven::platform::ui
