// Random bytes for keys, IVs and challenges, from OpenSSL's CSPRNG.
#include <openssl/rand.h>

#include <algorithm>

#include "platform/crypto.h"
#include "platform/crypto/openssl_handles.h"

namespace torven::platform::crypto {

Status GenRandom(std::span<std::uint8_t> out) {
  // RAND_bytes counts in int: fill large buffers a chunk at a time.
  constexpr std::size_t kChunk = 1 << 20;
  while (!out.empty()) {
    const std::size_t count = std::min(out.size(), kChunk);
    if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) return detail::Fail(kNteFail);
    out = out.subspan(count);
  }
  return {};
}

}  // namespace torven::platform::crypto
