// The integrity digest kept beside each copy of the database (the main file
// and the backup): the copy's ciphertext alone cannot tell a damaged byte
// from a good one, since its cipher has no check of its own.
//
// The digest file holds one or two HMAC-SHA-256 values of the copy's
// ciphertext, 32 bytes each; the copy is believed when its value is among
// them. Two are listed only while a writer replaces the copy (the new
// value, then the old one), so a crash between the renames of the digest
// and the copy leaves a pair that agrees. The HMAC key is derived from the
// database's own key material (the installation GUID), under a label of
// its own, so nothing new is stored and the binary holds no key.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/result.h"

namespace torven::userdb {

using Digest = std::array<std::uint8_t, 32>;

// The digest of `ciphertext`, or the data key's error.
platform::Win32Error DigestOf(std::span<const std::uint8_t> ciphertext, Digest& digest);

// The values listed beside the copy in `folder`: 2 when there is no digest
// file, 5 when it is not a private regular file, 0x80090005 when it is not
// one or two values.
platform::Win32Error ReadDigests(const std::filesystem::path& folder, std::vector<Digest>& digests);

// Replaces the digest file of `folder` with `digests` (one or two).
platform::Win32Error WriteDigests(const std::filesystem::path& folder, std::span<const Digest> digests);

}  // namespace torven::userdb
