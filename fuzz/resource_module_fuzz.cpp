// Fuzz target of the data-module reader: any file must read or be refused
// as malformed without a crash, and whatever reads must write out and read
// back as the same texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/ui/resource_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torven::platform::ui;
  const auto texts = DecodeResourceFile(std::span(data, size));
  if (!texts) return 0;
  const auto encoded = EncodeResourceFile(*texts);
  if (!encoded) std::abort();
  const auto again = DecodeResourceFile(*encoded);
  if (!again) std::abort();
  for (const auto& [language, tables] : *texts) {
    const auto& other = again->at(language);
    if (other.strings != tables.strings || other.messages != tables.messages) std::abort();
  }
  return 0;
}
