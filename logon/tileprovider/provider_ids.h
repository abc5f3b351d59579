// The class ids of the tile provider.
#pragma once

#include "platform/com/types.h"

namespace torven::logon {

// The provider class; also the provider id of every serialization a tile returns.
inline constexpr com::CLSID kClsidLogonTileProvider{
    0xCEE99A79, 0x2443, 0x469C, {0xA4, 0xAF, 0x46, 0xAD, 0xBD, 0xEE, 0x7B, 0x77}};
// The second class id of the same object.
inline constexpr com::CLSID kClsidLogonTileProvider2{
    0x48E6BA25, 0x40A6, 0x4E11, {0xA7, 0x30, 0x14, 0x28, 0xA3, 0xB6, 0xD3, 0xB4}};

}  // namespace torven::logon
