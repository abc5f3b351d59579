/*
 * Builds the system's message table from two lists, the Win32 error texts and the COM results
 * below, and keeps it as a ResourceSet, so FormatMessage can search it the same way as a module's
 * table. FormatMessage passes a number through SystemMessageNumber before looking it up here.
 */
#include "platform/messages/system_messages.h"

#include <array>
#include <string_view>

#include "platform/host/win32_error_texts.h"
#include "platform/text.h"

namespace torven::platform {
namespace {

// The COM results our servers and their callers report.
constexpr std::array<ErrorText, 19> kResultTexts{{
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004004, "Operation aborted"},
    {0x80004005, "Unspecified error"},
    {0x8000FFFF, "Catastrophic failure"},
    {0x80020003, "Member not found."},
    {0x80020005, "Type mismatch."},
    {0x80020006, "Unknown name."},
    {0x80020009, "Exception occurred."},
    {0x8002000A, "Out of present range."},
    {0x8002000E, "Invalid number of parameters."},
    {0x8002801D, "Library not registered."},
    {0x80030001, "Unable to perform requested operation."},
    {0x80040110, "Class does not support aggregation (or class object is remote)"},
    {0x80040111, "ClassFactory cannot supply requested class"},
    {0x80040154, "Class not registered"},
    {0x800401E4, "Invalid syntax"},
    {0x800401F3, "Invalid class string"},
}};

ui::ResourceSet::Contents Contents() {
  ui::TextTable messages;
  for (const auto table : {Win32ErrorTexts(), std::span<const ErrorText>(kResultTexts)}) {
    for (const ErrorText& entry : table) messages[entry.code] = text::Utf8ToUtf16Lossy(entry.text) + u"\r\n";
  }
  // US English is the only language filled in, so an exact lookup in another one finds nothing.
  return {{}, {{ui::kLanguageEnglishUs, {{}, std::move(messages)}}}, {}};
}

}  // namespace

const ui::ResourceSet& SystemMessages() {
  // Built by the first call; C++ makes other threads wait until it is ready.
  static const ui::ResourceSet messages(Contents());
  return messages;
}

std::uint32_t SystemMessageNumber(std::uint32_t message_id) {
  // 0x80070005 becomes 5, while 0x80004005 stays as it is because its upper half differs.
  return (message_id & 0xFFFF0000u) == 0x80070000u ? message_id & 0xFFFFu : message_id;
}

}  // namespace torven::platform
