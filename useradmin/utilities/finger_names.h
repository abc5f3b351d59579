// Finger positions 0..9 (right thumb to right little finger, then the
// left hand likewise) and their names, the program's strings 62481..62490.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torven::useradmin {

// The position no finger has, as GetFingerIndex reports an unknown name.
inline constexpr std::uint32_t kNoFingerPosition = 10;

// The name of finger `position` into `name`: true for 0..9 whose name
// loads; false with an empty name otherwise.
bool GetFingerName(std::uint32_t position, std::u16string& name);

// The position whose name equals `name` exactly: true with 0..9, false
// with kNoFingerPosition otherwise.
bool GetFingerIndex(std::u16string_view name, std::uint32_t& position);

}  // namespace torven::useradmin
