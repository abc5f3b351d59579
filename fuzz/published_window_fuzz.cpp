// A window's bytes in the session directory come from whichever process of
// the session wrote them: decoding any bytes must fail cleanly or give a
// window that encodes to bytes decoding to the same window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/ui/published_window_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torven::platform::ui;
  const auto window = DecodePublishedWindow(std::span(data, size));
  if (!window) return 0;
  const auto bytes = EncodePublishedWindow(*window);
  const auto again = DecodePublishedWindow(bytes);
  if (!again || EncodePublishedWindow(*again) != bytes) std::abort();
  return 0;
}
