/*
 * Encrypts with AES-128 through OpenSSL; the single-block and chained forms both go through the
 * in-place ECB routine, so its error check covers them too.
 */
#include "sim/k7/firmware_cipher.h"

#include <openssl/evp.h>

#include <cassert>
#include <memory>
#include <stdexcept>

namespace torven::sim {
namespace {

// Lets unique_ptr free the context on the throwing path as well.
struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

// Padding is off, so the output is as long as the input and no final call is needed; the length
// must be a multiple of 16.
void EncryptEcb(std::span<const std::uint8_t, 16> key, std::span<std::uint8_t> data) {
  assert(data.size() % 16 == 0);
  std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
  int written = 0;
  // A failure here is a broken simulator, not an input condition.
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      EVP_EncryptUpdate(context.get(), data.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
      static_cast<std::size_t>(written) != data.size()) {
    throw std::runtime_error("K-7 firmware cipher failed");
  }
}

CipherBlock EncryptBlock(std::span<const std::uint8_t, 16> key, std::span<const std::uint8_t, 16> block) {
  CipherBlock out;
  std::copy(block.begin(), block.end(), out.begin());
  EncryptEcb(key, out);
  return out;
}

// Gives the last block of AES-CBC over a and then b with a zero start block. The order of a and b
// matters.
CipherBlock ChainEncrypt(std::span<const std::uint8_t, 16> key, std::span<const std::uint8_t, 16> a,
                         std::span<const std::uint8_t, 16> b) {
  CipherBlock inner = EncryptBlock(key, a);
  for (std::size_t i = 0; i < inner.size(); ++i) inner[i] ^= b[i];
  return EncryptBlock(key, inner);
}

}  // namespace torven::sim
