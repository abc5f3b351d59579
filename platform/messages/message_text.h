// The escapes and inserts of a message text, filled in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/messages.h"

namespace torven::platform {

// `text` with its escapes (%0 ends, %n, %r, %t, %b, %% and any other %c as
// c) and inserts (%1 to %99, each with an optional !spec!) filled in from
// `arguments`, or left as written with FORMAT_MESSAGE_IGNORE_INSERTS.
// 87 for an insert without an argument or of another type, an unknown spec,
// or inserts without FORMAT_MESSAGE_ARGUMENT_ARRAY; 234 beyond
// kMaxMessageLength.
Result<std::u16string> ExpandMessage(std::u16string_view text, std::uint32_t flags,
                                     std::span<const MessageArgument> arguments);

}  // namespace torven::platform
