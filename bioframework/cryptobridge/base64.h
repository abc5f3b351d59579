// Base64Encode: the encoder behind application identities. Standard
// alphabet with "=" padding, a line feed after every 72 characters and one
// more at the end of a non-empty last line; so a 20-byte SHA-1 digest gives
// 28 characters and a line feed. The line feed is part of the stored form.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace torven::cryptobridge {

std::string Base64Encode(std::span<const std::uint8_t> bytes);

}  // namespace torven::cryptobridge
