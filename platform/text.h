// Conversions between the system's text forms: UTF-16 (char16_t) where the
// system stores or passes UTF-16, UTF-8 at the edges (files, logs, terminal).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace torven::platform::text {

// Our 8-bit ("ANSI") code page is UTF-8.
inline constexpr std::uint32_t kCodePageUtf8 = 65001;

// GetACP: the 8-bit code page, kCodePageUtf8.
inline std::uint32_t GetACP() noexcept { return kCodePageUtf8; }

// UTF-8 to UTF-16; nullopt when the input is not valid UTF-8.
TORVEN_PLATFORM_API std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8; nullopt when the input holds an unpaired surrogate.
TORVEN_PLATFORM_API std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16);

// Lossy forms for display and logs: invalid sequences become U+FFFD.
TORVEN_PLATFORM_API std::u16string Utf8ToUtf16Lossy(std::string_view utf8);
TORVEN_PLATFORM_API std::string Utf16ToUtf8Lossy(std::u16string_view utf16);

// Whether two 8-bit texts are equal when ASCII letters are compared without
// their case (device paths, registry paths, instance ids).
TORVEN_PLATFORM_API bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// The same for UTF-16 texts (window class names); other letters keep their case.
TORVEN_PLATFORM_API bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

// The text in capitals, one UTF-16 unit at a time so the length is kept
// (CharUpperBuffW as the sign-on program keys its registrations): the
// letters the registry's names fold together have one capital form, so
// two texts that differ only in case give the same result.
TORVEN_PLATFORM_API std::u16string UpperCase(std::u16string_view utf16);

}  // namespace torven::platform::text
