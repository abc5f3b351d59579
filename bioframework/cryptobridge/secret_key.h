// The secret key of an application: the 64 bytes its records' key is
// derived from, made from an administrator's key text and the installer's
// 32-character suffix, stored encrypted as NvSettingInfo3 with its cipher
// (NvSettingInfo5) and the "key set" flag (NvSettingInfo4).
#pragma once

#include <cstdint>
#include <string_view>

#include "bioapi/bioapi_types.h"
#include "bioframework/cryptobridge/app_context.h"
#include "common/secure_buffer/secure_buffer.h"
#include "platform/result.h"

namespace torven::cryptobridge {

inline constexpr std::size_t kMaxSecretKeyText = 32;

// The key text padded with '0' to 31 characters, then the suffix and a
// terminator; the first 64 bytes of that. `key_text` has at most 32
// characters and the suffix exactly 32.
CSecureBuffer BuildSecretKeyValue(std::string_view key_text, const CSecureBuffer& suffix);

// NvBioSPI_InitSecretKey (administration context).
BioAPI_RETURN InitSecretKey(CAppContext& context, const char* name, std::uint32_t cipher, const char* key_text,
                            const char* administrator_text);

}  // namespace torven::cryptobridge
