// Fuzz target of the registry-file parser: any input must parse or be
// refused without a crash, and whatever parses must write out and read back
// as the same model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/tools/reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torven::platform::tools;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RegFileError error;
  torven::platform::Result<RegFile> file = ParseRegFile(text, &error);
  if (!file) {
    if (error.message.empty()) std::abort();  // every refusal says why
    return 0;
  }
  torven::platform::Result<RegFile> again = ParseRegFile(FormatRegFile(*file), &error);
  if (!again || !(*again == *file)) std::abort();
  return 0;
}
