// The hidden window a logon module's watcher thread keeps for its messages:
// titled by its class, never activated, off screen and of no size.
#pragma once

#include <string_view>

#include "platform/ui/window.h"

namespace torven::logon {

inline platform::ui::WindowSpec WatchWindowSpec(std::u16string_view class_name) {
  constexpr std::uint32_t kWsDlgFrame = 0x00400000;
  constexpr std::uint32_t kWsExNoActivate = 0x08000000;
  platform::ui::WindowSpec spec;
  spec.class_name = class_name;
  spec.text = class_name;
  spec.style = kWsDlgFrame;
  spec.ex_style = kWsExNoActivate;
  spec.rect = {-100, -100, -100, -100};
  return spec;
}

}  // namespace torven::logon
