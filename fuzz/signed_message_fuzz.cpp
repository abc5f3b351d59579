// Signed messages (signed records) come from stored data: verification of any
// bytes must refuse them cleanly or return the content and the signer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)torven::platform::crypto::VerifyMessageSignature(std::span(data, size));
  return 0;
}
