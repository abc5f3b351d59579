// Certificates arrive from files and registry values: parsing any bytes must
// fail cleanly or give a certificate whose accessors work.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using torven::platform::crypto::Certificate;
  auto certificate = Certificate::Parse(std::span(data, size));
  if (certificate) {
    (void)certificate->SubjectText();
    (void)certificate->IssuerText();
    (void)certificate->SerialNumber();
    (void)certificate->AttachPrivateKey(std::span(data, size));
  }
  return 0;
}
