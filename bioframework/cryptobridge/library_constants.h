// The wrapper's fixed texts.
//
// The IV text is a constant of the build: records and settings must
// re-encrypt to the same bytes on every machine, and an IV need not be
// secret. The texts the settings key password and the secret key values are
// made from are secrets: the installer writes them as protected settings
// (readable by administrators only) and the library reads them when it needs
// them. It holds no copy; when one is missing or malformed the operations
// that need it fail instead of falling back to anything built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/secure_buffer/secure_buffer.h"
#include "platform/result.h"

namespace torven::cryptobridge {

// Names of the protected settings the installer writes.
inline constexpr char kSettingsTextSetting[] = "CryptoBridgeSettingsText";
inline constexpr char kSettingsMaskSetting[] = "CryptoBridgeSettingsMask";
inline constexpr char kSecretKeySuffixSetting[] = "CryptoBridgeSecretKeySuffix";

inline constexpr std::size_t kSettingsTextSize = 63;
inline constexpr std::size_t kSecretKeySuffixSize = 32;

// The 63 characters of the IV text and its terminator (64 bytes), as handed
// to CCrypt::SetIV.
std::span<const std::uint8_t> IvText();

// The 63-character text of the settings key password.
platform::Result<CSecureBuffer> ReadSettingsText();
// The one-byte mask of ScrambleBytes.
platform::Result<std::uint8_t> ReadSettingsMask();
// The 32-character text that completes every secret key value.
platform::Result<CSecureBuffer> ReadSecretKeySuffix();

}  // namespace torven::cryptobridge
