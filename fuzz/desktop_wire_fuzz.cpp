// Fuzz target of what another process of the desktop hands this one: a
// frame over the desktop link, or a window's record in the session's
// directory. The first byte picks which (even: a frame, odd: a record); the
// rest is the input. No crash, and what a decoder accepts, encoded again,
// decodes to the same thing (a frame to its very bytes: the decoder bends
// nothing).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui/desktop_wire.h"
#include "platform/ui/published_window_codec.h"

using namespace torven::platform::ui;

namespace {

void CheckFrame(const std::vector<std::uint8_t>& input) {
  const auto frame = DecodeFrame(input);
  if (!frame) return;
  const std::vector<std::uint8_t> again = EncodeFrame(*frame);
  if (again != input) __builtin_trap();
  const auto decoded = DecodeFrame(again);
  if (!decoded || !(*decoded == *frame)) __builtin_trap();
}

void CheckWindowRecord(const std::vector<std::uint8_t>& input) {
  const auto window = DecodePublishedWindow(input);
  if (!window) return;
  const auto bytes = EncodePublishedWindow(*window);
  const auto again = DecodePublishedWindow(bytes);
  if (!again || EncodePublishedWindow(*again) != bytes) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::uint8_t> input(data + 1, data + size);  // exact bounds for ASan
  if ((data[0] & 1) == 0) {
    CheckFrame(input);
  } else {
    CheckWindowRecord(input);
  }
  return 0;
}
