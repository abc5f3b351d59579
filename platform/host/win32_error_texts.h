// The table behind Win32ErrorText(), for the system's message table
// (platform/messages), which serves the same texts through FormatMessage.
#pragma once

#include <span>
#include <string_view>

#include "platform/result.h"

namespace torven::platform {

struct ErrorText {
  Win32Error code;
  std::string_view text;
};

// Every known number with its English text, by ascending number.
std::span<const ErrorText> Win32ErrorTexts() noexcept;

}  // namespace torven::platform
