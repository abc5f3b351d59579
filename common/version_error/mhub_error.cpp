/*
 * Builds error objects and finds the text for a bare number. CreateFromNumber gets a description
 * from GetMessageText and passes it to CreateForClass, which adds the source and ends in Create.
 * GetMessageText sends the suite's numbers to OwnString and then LoadSharedText, and the others
 * through FormatSystemMessage to FormatFrom. On the text path a failed lookup shrinks to an empty
 * string; only FormatSystemMessage keeps the error code.
 */
#include "common/version_error/mhub_error.h"

#include <filesystem>
#include <optional>

#include "common/bstr_property/bstr_property.h"
#include "common/settings/setting.h"
#include "common/version_error/assign_text.h"
#include "common/version_error/registered_prog_id.h"
#include "common/version_error/server_strings.h"
#include "platform/data_module.h"
#include "platform/last_error.h"
#include "platform/messages.h"

namespace torven::MHub {

using com::HRESULT;
namespace ui = platform::ui;

namespace {

// Message libraries for system-style numbers, by the low 16 bits.
struct MessageLibrary {
  // Both ends belong to the range, and the ranges must not overlap, as the first library that
  // matches and loads decides.
  std::uint32_t first;
  std::uint32_t last;
  const char* name;
};
constexpr MessageLibrary kMessageLibraries[] = {
    {2100, 2999, "netmsg.dll"},    // network management
    {12000, 12175, "wininet.dll"},  // Internet client
};

// Longest folder-and-name path LoadSharedText tries, as the system's MAX_PATH.
constexpr std::size_t kMaxPath = 260;

// Inserts are ignored because no arguments are passed: a "%1" stays in the text as it is. `out` is
// empty on every failure.
platform::Win32Error FormatFrom(std::uint32_t flags, const ui::ResourceSet* module, std::uint32_t id,
                                std::u16string& out) {
  out.clear();
  char16_t* text = nullptr;
  const std::uint32_t length =
      platform::FormatMessage(flags | platform::kFormatMessageIgnoreInserts | platform::kFormatMessageAllocateBuffer,
                              platform::MessageSource{module, {}}, id, ui::kLanguageUserDefault, &text, 0);
  // The last error is read straight after the call, before anything else can overwrite it.
  const platform::Win32Error error = length == 0 ? platform::LastWin32Error() : platform::kSuccess;
  // Owns the buffer FormatMessage allocated, so each return below frees it; `out` gets its own
  // copy.
  const platform::LocalText owned(text);
  // No text with no error set still has to count as a failure, hence the substitute code.
  if (length == 0 || text == nullptr) return error != platform::kSuccess ? error : platform::kErrorMrMidNotFound;
  out.assign(text, length);
  return platform::kSuccess;
}

}  // namespace

// Adding 0x1000 moves the range to the bottom, so one comparison does: 0xF000 becomes 0 and 0xFFFE
// becomes 0x0FFE, while 0xFFFF gives 0x0FFF and 0 gives 0x1000, both outside. The high bits drop
// out with the mask.
bool IsStringMessageNumber(std::uint32_t number) { return ((number + 0x1000) & 0xFFFF) <= 0x0FFE; }

platform::Win32Error FormatSystemMessage(std::uint32_t number, std::u16string& text) {
  const std::uint32_t low = number & 0xFFFF;
  for (const MessageLibrary& library : kMessageLibraries) {
    if (low < library.first || low > library.last) continue;
    auto module = platform::LoadDataModule(library.name);
    // A library that does not load is no failure; the system table is then tried with the whole
    // number.
    if (!module) continue;
    // 0x80072EE7 has the low bits 12007 and so is looked up in "wininet.dll" under 12007. The
    // result is final, even when it is an error.
    return FormatFrom(platform::kFormatMessageFromSystem | platform::kFormatMessageFromHModule, module->get(), low,
                      text);
  }
  return FormatFrom(platform::kFormatMessageFromSystem, nullptr, number, text);
}

std::u16string SystemMessageText(std::uint32_t number) {
  std::u16string text;
  (void)FormatSystemMessage(number, text);
  return text;
}

namespace {

// No string table, no such string and an empty string all give nothing, which sends the caller on
// to the shared library.
std::optional<std::u16string> OwnString(std::uint32_t id) {
  if (this_server_strings == nullptr) return std::nullopt;
  const auto text = this_server_strings->LoadString(id);
  if (!text || text->empty()) return std::nullopt;
  return std::u16string(*text);
}

// A null text is the empty string.
std::u16string_view TextOrEmpty(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

HRESULT Error::Create(com::LONG number, const char16_t* source, const char16_t* description,
                      modalhub::IMHubError** error) {
  if (error == nullptr) return com::E_POINTER;
  com::ComPtr<modalhub::IMHubError> made;
  HRESULT hr = com::ComObject<Error>::Create(&made);
  if (com::FAILED(hr)) return hr;
  // Until Detach the object belongs to `made`, so a failed copy releases it and leaves *error
  // untouched.
  auto* object = static_cast<Error*>(made.get());
  object->number_ = number;
  hr = AssignText(object->source_, TextOrEmpty(source));
  if (com::SUCCEEDED(hr)) hr = AssignText(object->description_, TextOrEmpty(description));
  if (com::FAILED(hr)) return hr;
  *error = made.Detach();
  return com::S_OK;
}

HRESULT Error::CreateForClass(com::LONG number, const com::CLSID& clsid, const char16_t* description,
                              modalhub::IMHubError** error) {
  // The temporary ProgID lives until Create returns, and Create copies it.
  return Create(number, RegisteredProgId(clsid).c_str(), description, error);
}

HRESULT Error::CreateFromNumber(const com::CLSID& clsid, com::LONG number, modalhub::IMHubError** error) {
  return CreateForClass(number, clsid, GetMessageText(number).c_str(), error);
}

std::u16string Error::GetMessageText(com::LONG number) {
  const auto whole = static_cast<std::uint32_t>(number);
  const std::uint32_t low = whole & 0xFFFF;
  if (!IsStringMessageNumber(whole)) return SystemMessageText(whole);
  if (auto own = OwnString(low)) return *own;
  return LoadSharedText(low);
}

std::u16string Error::LoadSharedText(std::uint32_t number) { return LoadModuleText(u"SharedText.dll", number); }

std::u16string Error::LoadModuleText(std::u16string_view name, std::uint32_t number) {
  auto module = platform::LoadDataModule(std::filesystem::path(name));
  if (!module) {
    std::u16string folder;
    if (Setting().GetStringValue(u"PATH", folder) != platform::kSuccess) return {};
    // "C:\Suite" becomes "C:\Suite\", and a folder that already ends in either slash is kept. An
    // empty PATH stays empty, so the plain name is simply tried again.
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
    const std::u16string path = folder + std::u16string(name);
    if (path.size() > kMaxPath) return {};
    module = platform::LoadDataModule(std::filesystem::path(path));
    if (!module) return {};
  }
  const auto text = (*module)->LoadString(number);
  return text ? std::u16string(*text) : std::u16string();
}

HRESULT Error::get_Description(com::BSTR* value) { return GetBstrProperty(description_, value); }
HRESULT Error::get_Source(com::BSTR* value) { return GetBstrProperty(source_, value); }

HRESULT Error::get_Number(com::LONG* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = number_;
  return com::S_OK;
}

}  // namespace torven::MHub
