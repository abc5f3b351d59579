// The tile provider's own tile pictures, drawn in code: shown when a tile's
// TILE_* picture file is missing or unreadable.
#pragma once

#include <cstdint>

#include "platform/ui/bitmap.h"

namespace torven::logon {

inline constexpr int kTilePictureSize = 128;

// Bitmap ids: 10102 + kind for the finger-vein kinds 0..2, then the
// emergency and the lock-out tile.
inline constexpr std::uint32_t kBitmapTileKind0 = 10102;
inline constexpr std::uint32_t kBitmapEmergencyTile = 10105;
inline constexpr std::uint32_t kBitmapLockTile = 10106;

// The picture of bitmap `id` (10102..10106), 128 x 128.
platform::ui::Bitmap DrawTilePicture(std::uint32_t id);

}  // namespace torven::logon
