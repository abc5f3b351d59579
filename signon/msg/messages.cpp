/*
 * Turns message ids into text and shows them in boxes. MessageText chooses between the library's
 * own strings and the system's texts, and ShowMessageBox combines it with the caption and detail
 * helpers.
 */
#include "signon/msg/messages.h"

#include <cstdio>

#include "common/version_error/mhub_error.h"
#include "platform/ui/message_box.h"
#include "signon/msg/vaultrix_msg_resources.h"

namespace torven::signon {

std::u16string LibraryString(std::uint32_t id) {
  return std::u16string(VaultrixMsgResources().LoadString(id).value_or(u""));
}

std::u16string MessageText(std::uint32_t id) {
  // Only the low half is the string's key: 0x8004F006 looks up 61446. The event source name, id 1,
  // is outside this range and needs LibraryString directly.
  if (MHub::IsStringMessageNumber(id)) return LibraryString(id & 0xFFFF);
  return MHub::SystemMessageText(id);
}

std::u16string MessageBoxCaption(const char16_t* caption, std::uint32_t id) {
  // The suffix takes 12 bytes with its terminator; id 5 gives " [00000005]".
  char number[16];
  std::snprintf(number, sizeof number, " [%08x]", static_cast<unsigned>(id));
  std::u16string title = caption != nullptr ? caption : u"";
  for (const char* c = number; *c != '\0'; ++c) title += static_cast<char16_t>(*c);
  return title;
}

std::u16string MessageBoxText(std::uint32_t id, const char16_t* detail) {
  std::u16string text = MessageText(id);
  if (detail != nullptr) text.append(u"\n\n").append(detail);
  return text;
}

int ShowMessageBox(platform::ui::WindowHandle owner, std::uint32_t id, const char16_t* caption, std::uint32_t type,
                   const char16_t* detail) {
  return static_cast<int>(
      platform::ui::MessageBox(owner, MessageBoxText(id, detail), MessageBoxCaption(caption, id), type));
}

}  // namespace torven::signon
