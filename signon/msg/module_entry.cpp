// VaultrixMsg.dll's seven exports, and its load hook: the stand-in for the
// library's entry point reads MANAGE_MODE once, when the library is loaded
// into a process, and the value holds for the life of the process's load.
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/security.h"
#include "platform/text.h"
#include "signon/msg/event_entries.h"
#include "signon/msg/messages.h"
#include "signon/msg/vaultrix_msg.h"
#include "signon/settings/application_settings.h"

namespace torven::signon {
namespace {

class LibraryEntry {
 public:
  LibraryEntry() : manage_mode_(CApplicationSettings::Instance().GetManageMode()) {}
  std::uint32_t manage_mode() const { return manage_mode_; }

 private:
  std::uint32_t manage_mode_;
};

const LibraryEntry the_entry;

// A caller's SID in its binary form: its header gives its length. Nothing
// for a null pointer or a header no SID has.
struct CallerSid {
  bool valid = true;
  std::optional<platform::Sid> sid;
};
CallerSid ReadCallerSid(vxmsg::PSID user) {
  if (user == nullptr) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(user);
  if (bytes[0] != 1 || bytes[1] > platform::Sid::kMaxSubAuthorities) return {false, std::nullopt};
  const std::size_t size = 8 + 4 * std::size_t{bytes[1]};
  return {true, platform::Sid::FromBytes({bytes, size})};
}

// ANSI (UTF-8) text as UTF-16; nothing for null or a text that does not convert.
std::optional<std::u16string> FromAnsi(vxmsg::LPCSTR text) {
  if (text == nullptr) return std::nullopt;
  return platform::text::Utf8ToUtf16(text);
}

const char16_t* PointerOf(const std::optional<std::u16string>& text) { return text ? text->c_str() : nullptr; }

vxmsg::BOOL WriteAuthLog(AuthLogEntry entry, vxmsg::PSID user) {
  const CallerSid caller = ReadCallerSid(user);
  if (!caller.valid) return 0;
  entry.user = caller.sid ? &*caller.sid : nullptr;
  return AuthLog(entry, the_entry.manage_mode()) ? 1 : 0;
}

}  // namespace
}  // namespace torven::signon

using namespace torven::signon::vxmsg;  // NOLINT: the exports' own type names
namespace signon = torven::signon;

#define VAULTRIX_MSG_EXPORT extern "C" __attribute__((visibility("default")))

VAULTRIX_MSG_EXPORT torven::com::BSTR VXGetMessage(DWORD id) {
  return torven::com::AllocBstr(signon::MessageText(id));
}

VAULTRIX_MSG_EXPORT int VXMessageBoxW(HWND owner, DWORD id, LPCWSTR caption, UINT type, LPCWSTR detail) {
  return signon::ShowMessageBox(owner, id, caption, type, detail);
}

VAULTRIX_MSG_EXPORT int VXMessageBoxA(HWND owner, DWORD id, LPCSTR caption, UINT type, LPCSTR detail) {
  const auto wide_caption = signon::FromAnsi(caption);
  const auto wide_detail = signon::FromAnsi(detail);
  return VXMessageBoxW(owner, id, signon::PointerOf(wide_caption), type, signon::PointerOf(wide_detail));
}

VAULTRIX_MSG_EXPORT BOOL VXLogEventW(LPCWSTR text, WORD type, WORD category, PSID user) {
  const signon::CallerSid caller = signon::ReadCallerSid(user);
  if (!caller.valid) return 0;
  return signon::LogEvent(text != nullptr ? text : u"", type, category, caller.sid ? &*caller.sid : nullptr) ? 1
                                                                                                           : 0;
}

VAULTRIX_MSG_EXPORT BOOL VXErrorLogW(LPCSTR source_file, LPCSTR function, int line, DWORD id, LPCWSTR detail) {
  return signon::ErrorLog(source_file != nullptr ? source_file : "", function != nullptr ? function : "", line, id,
                          detail)
             ? 1
             : 0;
}

VAULTRIX_MSG_EXPORT BOOL VXAutoLogW(HRESULT hr, LPCWSTR name, LPCWSTR registrant, LPCWSTR remark, LPCWSTR detail,
                                    WORD type, PSID user, WORD category) {
  return signon::WriteAuthLog({hr, std::nullopt, name, registrant, remark, detail, type, nullptr, category}, user);
}

VAULTRIX_MSG_EXPORT BOOL VXAutoSpecifiedLogW(HRESULT hr, DWORD head, LPCWSTR name, LPCWSTR registrant, LPCWSTR remark,
                                             LPCWSTR detail, WORD type, PSID user, WORD category) {
  return signon::WriteAuthLog({hr, head, name, registrant, remark, detail, type, nullptr, category}, user);
}

// The face callers bind matches what is exported.
static_assert(std::is_same_v<decltype(&VXGetMessage), signon::VXGetMessageFunction>);
static_assert(std::is_same_v<decltype(&VXMessageBoxW), signon::VXMessageBoxWFunction>);
static_assert(std::is_same_v<decltype(&VXMessageBoxA), signon::VXMessageBoxAFunction>);
static_assert(std::is_same_v<decltype(&VXLogEventW), signon::VXLogEventWFunction>);
static_assert(std::is_same_v<decltype(&VXErrorLogW), signon::VXErrorLogWFunction>);
static_assert(std::is_same_v<decltype(&VXAutoLogW), signon::VXAutoLogWFunction>);
static_assert(std::is_same_v<decltype(&VXAutoSpecifiedLogW), signon::VXAutoSpecifiedLogWFunction>);
