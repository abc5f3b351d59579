// The bytes a window is kept as in the session directory: little-endian
// fields, UTF-16 texts each prefixed with its length in characters, then the
// properties, the list items, the list view, the menus (popups nested at
// most 8 deep) and the toolbar, each list prefixed with its count.
// Decoding checks every length and count against the bytes it has: a blob
// that does not add up exactly is not a window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/export.h"
#include "platform/ui/session_directory.h"

namespace torven::platform::ui {

TORVEN_PLATFORM_API std::vector<std::uint8_t> EncodePublishedWindow(const PublishedWindow& window);
TORVEN_PLATFORM_API std::optional<PublishedWindow> DecodePublishedWindow(std::span<const std::uint8_t> bytes);

}  // namespace torven::platform::ui
