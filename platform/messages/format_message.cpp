/*
 * Answers a message request in steps that both FormatMessage forms share: MessageText checks the
 * flags, FindMessage picks the raw text and ExpandMessage fills it in. The forms differ in how the
 * finished text reaches the caller, copied into a given buffer or into a newly allocated block.
 * Failures travel up as Result errors and become a return of 0 plus the last error only in
 * FormatMessage itself.
 */
#include "platform/messages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/last_error.h"
#include "platform/messages/message_text.h"
#include "platform/messages/system_messages.h"

namespace torven::platform {
namespace {

constexpr std::uint32_t kKnownFlags = kFormatMessageAllocateBuffer | kFormatMessageIgnoreInserts |
                                      kFormatMessageFromString | kFormatMessageFromHModule |
                                      kFormatMessageFromSystem | kFormatMessageArgumentArray;

// One table to search, and the number the message has there.
struct Table {
  const ui::ResourceSet* set;
  std::uint32_t id;
};

// The message's text as written: the caller's format, else the first table
// of the module's and the system's that holds it.
Result<std::u16string_view> FindMessage(std::uint32_t flags, const MessageSource& source, std::uint32_t message_id,
                                        std::uint32_t language_id) {
  using Found = Result<std::u16string_view>;
  if (flags & kFormatMessageFromString) return source.format;
  // The module's table comes first, so its text wins when both hold the number. Only the system's
  // lookup maps the number: 0x80070005 is sought as it stands in the module, but as 5 in the
  // system's table.
  const Table tables[] = {
      {flags & kFormatMessageFromHModule ? source.module : nullptr, message_id},
      {flags & kFormatMessageFromSystem ? &SystemMessages() : nullptr, SystemMessageNumber(message_id)},
  };
  const bool any_language = language_id == ui::kLanguageNeutral || language_id == ui::kLanguageUserDefault;
  const auto language = static_cast<ui::LanguageId>(any_language ? ui::ThreadLanguage() : language_id);
  const auto match = any_language ? ui::LanguageMatch::kFallBack : ui::LanguageMatch::kExact;
  bool in_other_language = false;
  for (const Table& table : tables) {
    if (table.set == nullptr) continue;
    if (auto text = table.set->FindText(ui::TextKind::kMessage, table.id, language, match)) return *text;
    // Tells a missing language from a missing message: if a text exists only in English and German
    // is asked for by number, the exact lookup fails, this one succeeds, and the result is 15100
    // rather than 317. The loop still goes on, as the next table may have the exact language.
    in_other_language |= table.set->FindText(ui::TextKind::kMessage, table.id, language,
                                             ui::LanguageMatch::kFallBack).has_value();
  }
  return Found::Error(in_other_language ? kErrorResourceLangNotFound : kErrorMrMidNotFound);
}

// The whole request: flags checked, message found and filled in.
Result<std::u16string> MessageText(std::uint32_t flags, const MessageSource& source, std::uint32_t message_id,
                                   std::uint32_t language_id, std::span<const MessageArgument> arguments) {
  using Text = Result<std::u16string>;
  const std::uint32_t sources = flags & (kFormatMessageFromString | kFormatMessageFromHModule | kFormatMessageFromSystem);
  // A format string must be the only source, while module and system may be combined.
  const bool string_and_table = (sources & kFormatMessageFromString) && sources != kFormatMessageFromString;
  if ((flags & ~kKnownFlags) != 0 || sources == 0 || string_and_table || language_id > 0xFFFF) {
    return Text::Error(kErrorInvalidParameter);
  }
  const Result<std::u16string_view> message = FindMessage(flags, source, message_id, language_id);
  if (!message) return Text::Error(message.error());
  return ExpandMessage(*message, flags, arguments);
}

std::uint32_t Failed(Win32Error code) {
  SetLastWin32Error(code);
  return 0;
}

std::uint32_t Succeeded(std::size_t length) {
  // Resetting the error lets a caller tell an empty message, whose length is also 0, from a
  // failure.
  SetLastWin32Error(kSuccess);
  return static_cast<std::uint32_t>(length);
}

}  // namespace

std::uint32_t FormatMessage(std::uint32_t flags, const MessageSource& source, std::uint32_t message_id,
                            std::uint32_t language_id, char16_t* buffer, std::uint32_t size,
                            std::span<const MessageArgument> arguments) {
  if (buffer == nullptr || (flags & kFormatMessageAllocateBuffer)) return Failed(kErrorInvalidParameter);
  const Result<std::u16string> text = MessageText(flags, source, message_id, language_id, arguments);
  if (!text) return Failed(text.error());
  // The size counts the NUL: a text of 5 units needs a size of 6. The buffer is still untouched
  // here.
  if (text->size() >= size) return Failed(kErrorInsufficientBuffer);
  std::memcpy(buffer, text->data(), text->size() * sizeof(char16_t));
  buffer[text->size()] = u'\0';
  return Succeeded(text->size());
}

std::uint32_t FormatMessage(std::uint32_t flags, const MessageSource& source, std::uint32_t message_id,
                            std::uint32_t language_id, char16_t** allocated, std::uint32_t min_size,
                            std::span<const MessageArgument> arguments) {
  if (allocated == nullptr || !(flags & kFormatMessageAllocateBuffer) || min_size > kMaxMessageLength) {
    return Failed(kErrorInvalidParameter);
  }
  *allocated = nullptr;
  const Result<std::u16string> text = MessageText(flags, source, message_id, language_id, arguments);
  if (!text) return Failed(text.error());
  // One unit more than the text for the NUL, which calloc's zeroes supply: 10 units of text make a
  // block of 11 with min_size 0 and of 64 with min_size 64.
  const std::size_t units = std::max<std::size_t>(text->size() + 1, min_size);
  auto* block = static_cast<char16_t*>(std::calloc(units, sizeof(char16_t)));
  if (block == nullptr) return Failed(kErrorNotEnoughMemory);
  std::memcpy(block, text->data(), text->size() * sizeof(char16_t));
  *allocated = block;
  return Succeeded(text->size());
}

void* LocalFree(void* block) noexcept {
  // Pairs with the calloc in FormatMessage; changing one means changing the other.
  std::free(block);
  return nullptr;
}

}  // namespace torven::platform
