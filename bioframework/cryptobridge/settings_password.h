// The settings key password: the key of every encrypted setting, built at
// run time and never stored. It is the decimal machine number (1 to 4
// digits, NvSettingInfo2) followed by the 63-character settings text, the
// whole scrambled with ScrambleBytes: 64 to 67 bytes.
//
// The machine number is chosen once per machine from the CSPRNG. It is
// written only when it is absent, under a machine-wide mutex, and read back
// after writing, so two processes starting together agree on it; a number
// that exists but cannot be read is an error and is never replaced, because
// replacing it would make every stored secret key unreadable.
#pragma once

#include <cstdint>

#include "common/secure_buffer/secure_buffer.h"
#include "platform/result.h"

namespace torven::cryptobridge {

inline constexpr std::uint32_t kMachineNumberLimit = 10000;

// The machine number, creating it when the root key holds none. 2 when the
// root key is missing (nothing is created then).
platform::Result<std::uint32_t> ReadOrCreateMachineNumber();

// The password of this machine; fails when the root key, the machine number
// or the installer's settings text or mask cannot be had.
platform::Result<CSecureBuffer> BuildSettingsPassword();

}  // namespace torven::cryptobridge
