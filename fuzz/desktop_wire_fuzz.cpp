// Fuzz target of the desktop link's frame decoder, which reads whatever
// another process of the desktop sends: no crash, and a frame it accepts,
// encoded again, gives back the very bytes it came from (so the decoder
// bends nothing) and decodes to the same frame.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui/desktop_wire.h"

using namespace torven::platform::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);  // exact bounds for ASan
  const auto frame = DecodeFrame(input);
  if (!frame) return 0;
  const std::vector<std::uint8_t> again = EncodeFrame(*frame);
  if (again != input) __builtin_trap();
  const auto decoded = DecodeFrame(again);
  if (!decoded || !(*decoded == *frame)) __builtin_trap();
  return 0;
}
