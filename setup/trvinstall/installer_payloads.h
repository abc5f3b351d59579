// The bytes of the installer's protected settings, one definition per file.
#pragma once

#include <array>
#include <cstdint>

namespace torven::platform::tools {

// "SensorKeyTable": the K-7 sensor keys in their 2048-byte stored form.
extern const std::array<std::uint8_t, 2048> kSensorKeyTablePayload;

// The security wrapper's "CryptoBridgeSettingsText" (63 printable
// characters), "CryptoBridgeSettingsMask" (one byte) and
// "CryptoBridgeSecretKeySuffix" (32 printable characters).
extern const std::array<std::uint8_t, 63> kCryptoBridgeSettingsTextPayload;
extern const std::array<std::uint8_t, 1> kCryptoBridgeSettingsMaskPayload;
extern const std::array<std::uint8_t, 32> kCryptoBridgeSecretKeySuffixPayload;

}  // namespace torven::platform::tools
