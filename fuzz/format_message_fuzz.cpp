// Fuzz target of FormatMessage over format texts and insert strings from
// outside: the input is split at its first two NUL units into a format text
// and two insert texts; numbers ride along as the third and fourth
// arguments. Any mix must format or fail with an error, within the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/last_error.h"
#include "platform/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torven::platform;
  std::u16string units(size / 2, u'\0');
  for (std::size_t at = 0; at < units.size(); ++at) {
    units[at] = static_cast<char16_t>(data[2 * at] | (data[2 * at + 1] << 8));
  }
  std::u16string_view rest(units);
  std::u16string_view parts[3];
  for (std::u16string_view& part : parts) {
    const std::size_t end = rest.find(u'\0');
    part = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
  }
  const MessageArgument arguments[] = {parts[1], parts[2], std::int64_t{-1}, static_cast<std::int64_t>(size)};
  const std::uint32_t flags_by_size[] = {kFormatMessageIgnoreInserts, kFormatMessageArgumentArray};
  const std::uint32_t flags = kFormatMessageFromString | kFormatMessageAllocateBuffer | flags_by_size[size % 2];
  char16_t* raw = nullptr;
  const std::uint32_t length = FormatMessage(flags, {nullptr, parts[0]}, 0, 0, &raw, 0, arguments);
  const LocalText text(raw);
  // A failure leaves no text and says why; a success gives all of its text.
  if (text == nullptr && (length != 0 || LastWin32Error() == kSuccess)) std::abort();
  if (text != nullptr && (length > kMaxMessageLength || std::u16string_view(text.get()).size() != length)) std::abort();
  return 0;
}
