// The logon tiles' own pictures (bitmap resources 10102 to 10106), drawn by
// us at 128 x 128: one per tile kind, for a logon module's resource set.
// Loaded with LoadBitmapW they are 24 bits per pixel.
#pragma once

#include <cstdint>
#include <map>

#include "platform/export.h"
#include "platform/ui/resources.h"

namespace torven::platform::ui {

inline constexpr std::uint32_t kTileBitmapIdAndFinger = 10102;
inline constexpr std::uint32_t kTileBitmapFinger = 10103;
inline constexpr std::uint32_t kTileBitmapIdAndPassword = 10104;
inline constexpr std::uint32_t kTileBitmapEmergency = 10105;
inline constexpr std::uint32_t kTileBitmapLock = 10106;
inline constexpr int kTilePictureSide = 128;

// The five drawings by id.
TORVEN_PLATFORM_API std::map<std::uint32_t, ResourceSet::Drawing> TilePictureDrawings();

}  // namespace torven::platform::ui
