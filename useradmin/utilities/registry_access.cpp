/*
 * Reads and writes the product's machine-wide settings, and answers two yes-or-no questions from
 * them. The root and subkey functions build a short-lived settings object on each call and take
 * the key path from it, so no handle or path is kept between calls. Errors are returned as Win32
 * codes, while the two questions turn a failure into false.
 */
#include "useradmin/utilities/registry_access.h"

#include "common/settings/reg_key_ex.h"
#include "platform/byte_order.h"

namespace torven::useradmin {
namespace {

using platform::Win32Error;
namespace registry = platform::registry;

constexpr std::u16string_view kServerProductSwitchKey = u"Software\\NORTAVI SOFT\\TORVEN\\TORVEN";

// Takes the base class by reference, so the virtual GetKeyPath picks the root or a subkey.
Win32Error ReadDword(const MHub::Setting& key, std::u16string_view name, std::uint32_t& value) {
  // The registry's typed read: a REG_DWORD of any other size is 13 too,
  // where the settings reader would report a longer one as 234.
  auto opened = registry::Key::Open(registry::Hive::kLocalMachine, key.GetKeyPath(), registry::Access::kRead);
  if (!opened) return opened.error();
  return opened->GetDword(name, &value).error();
}

}  // namespace

std::u16string ProductSubkey::GetKeyPath() const {
  // "Filter" gives the root path plus "\Filter"; the empty case avoids a trailing backslash.
  return subkey_.empty() ? RootPath() : RootPath() + u"\\" + subkey_;
}

Win32Error ReadRootDWORD(std::u16string_view name, std::uint32_t& value) {
  return ReadDword(MHub::Setting(), name, value);
}

Win32Error WriteRootDWORD(std::u16string_view name, std::uint32_t value) {
  return MHub::Setting().WriteDWORD(name, value);
}

Win32Error ReadRootString(std::u16string_view name, std::u16string& text) {
  return MHub::Setting().GetStringValue(name, text);
}

Win32Error WriteRootString(std::u16string_view name, const char16_t* text, registry::ValueType type) {
  // Must precede SetString, where a null pointer would be read as text.
  if (text == nullptr) return platform::kErrorInvalidData;
  auto key = registry::Key::Open(registry::Hive::kLocalMachine, MHub::Setting().GetKeyPath(), registry::Access::kWrite);
  if (!key) return key.error();
  return key->SetString(name, text, type).error();
}

Win32Error ReadSubkeyDWORD(std::u16string_view subkey, std::u16string_view name, std::uint32_t& value) {
  return ReadDword(ProductSubkey(subkey), name, value);
}

Win32Error ReadSubkeyString(std::u16string_view subkey, std::u16string_view name, std::u16string& text) {
  return ProductSubkey(subkey).GetStringValue(name, text);
}

Win32Error WriteSubkeyDWORD(std::u16string_view subkey, std::u16string_view name, std::uint32_t value) {
  return ProductSubkey(subkey).WriteDWORD(name, value);
}

bool IsFilterOptionOn() {
  std::uint32_t enable = 0;
  // `enable` is compared only after a successful read; a stored 2 is off.
  return ReadSubkeyDWORD(u"Filter", u"Enable", enable) == platform::kSuccess && enable == 1;
}

bool IsServerProductInstalled() {
  // Uses a fixed path instead of the product root, which itself depends on QvxInstalled.
  CRegKeyEx key;
  if (key.Open(registry::Hive::kLocalMachine, kServerProductSwitchKey) != platform::kSuccess) return false;
  std::uint8_t bytes[4] = {};
  std::uint32_t size = sizeof bytes;
  if (key.QueryValue(u"QvxInstalled", nullptr, bytes, &size) != platform::kSuccess) return false;
  // The bytes are taken lowest first: 00 01 00 00 is 256 and counts as installed.
  return platform::LoadLittleEndian32(bytes) != 0;
}

}  // namespace torven::useradmin
