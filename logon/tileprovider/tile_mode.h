// What the tile provider shows: its own finger-vein tiles, the emergency
// password tile alone, the wrapped Windows password tiles, or the lock-out
// tile alone.
#pragma once

#include <cstdint>

namespace torven {

enum class TileMode : std::int32_t {
  Normal = 0,
  Emergency = 1,
  WrappedPassword = 2,
  Locked = 3,
};

}  // namespace torven
