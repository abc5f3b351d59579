/*
 * Wipes memory through OPENSSL_cleanse, doing nothing for null or zero size.
 */
#include "platform/secure_bytes.h"

#include <openssl/crypto.h>

namespace torven::platform {

void SecureWipe(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

}  // namespace torven::platform
