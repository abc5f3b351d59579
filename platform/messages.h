// FormatMessage: message texts by number, from a module's message table,
// from the system's own table, or from a caller's format text, with their
// inserts (%1, %1!d!) and escapes (%n, %%) filled in.
//
// The system's table (FORMAT_MESSAGE_FROM_SYSTEM) is a short one of ours:
// the Win32 numbers of Win32ErrorText(), any HRESULT_FROM_WIN32 of them, and
// the COM results our callers report, in US English, each text ending with
// its line end as the system's do. Modules are resource sets (a deliverable's
// own, or a data module from LoadDataModule()).
//
// Language 0 and 0x400 (the user's default) read the thread's language
// (ThreadLanguage()), falling back to the module's other languages as
// LoadString does; any other language must be there (else 15100).
//
// Inserts are typed and counted, unlike the system's: an insert beyond the
// arguments or of the wrong type fails with 87 instead of reading whatever
// memory lies there, so a format text from outside cannot reach memory.
// Only the argument-array form exists (there is no va_list here), so inserts
// need FORMAT_MESSAGE_ARGUMENT_ARRAY or FORMAT_MESSAGE_IGNORE_INSERTS.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <variant>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/ui/resources.h"

namespace torven::platform {

inline constexpr std::uint32_t kFormatMessageAllocateBuffer = 0x00000100;
inline constexpr std::uint32_t kFormatMessageIgnoreInserts = 0x00000200;
inline constexpr std::uint32_t kFormatMessageFromString = 0x00000400;
inline constexpr std::uint32_t kFormatMessageFromHModule = 0x00000800;
inline constexpr std::uint32_t kFormatMessageFromSystem = 0x00001000;
inline constexpr std::uint32_t kFormatMessageArgumentArray = 0x00002000;

inline constexpr Win32Error kErrorMrMidNotFound = 317;           // no message with that number
inline constexpr Win32Error kErrorResourceLangNotFound = 15100;  // the message, not in that language

// The longest text FormatMessage makes, in UTF-16 units (64 KiB, the
// system's limit); a longer one fails with 234.
inline constexpr std::size_t kMaxMessageLength = 0x8000;

// One insert: a text for %n or %n!s!, a number for %n!d!, !i!, !u!, !x!, !X!.
using MessageArgument = std::variant<std::u16string_view, std::int64_t>;

// Where the message comes from, as the flags say: `module` for
// FORMAT_MESSAGE_FROM_HMODULE (null: none), `format` for FROM_STRING.
struct MessageSource {
  const ui::ResourceSet* module = nullptr;
  std::u16string_view format;
};

// Into the caller's buffer of `size` units (without
// FORMAT_MESSAGE_ALLOCATE_BUFFER): the length stored before the NUL, or 0 on
// failure with LastWin32Error() set: 87 bad flags or arguments, 122 buffer
// too short, 234 text too long, 317 / 15100 no message.
TORVEN_PLATFORM_API std::uint32_t FormatMessage(std::uint32_t flags, const MessageSource& source,
                                                std::uint32_t message_id, std::uint32_t language_id,
                                                char16_t* buffer, std::uint32_t size,
                                                std::span<const MessageArgument> arguments = {});

// FORMAT_MESSAGE_ALLOCATE_BUFFER: *allocated receives a NUL-terminated block
// of at least `min_size` units (at most kMaxMessageLength) that the caller
// frees with LocalFree (null on failure). Result and errors as above.
TORVEN_PLATFORM_API std::uint32_t FormatMessage(std::uint32_t flags, const MessageSource& source,
                                                std::uint32_t message_id, std::uint32_t language_id,
                                                char16_t** allocated, std::uint32_t min_size,
                                                std::span<const MessageArgument> arguments = {});

// Frees a block FormatMessage allocated (null is allowed); returns null.
TORVEN_PLATFORM_API void* LocalFree(void* block) noexcept;

struct LocalFreeDeleter {
  void operator()(char16_t* block) const noexcept { LocalFree(block); }
};
// Holds an allocated message text until it goes.
using LocalText = std::unique_ptr<char16_t, LocalFreeDeleter>;

}  // namespace torven::platform
