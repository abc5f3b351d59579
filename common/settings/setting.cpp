/*
 * Reads and writes product settings below HKEY_LOCAL_MACHINE. Each read or write asks GetKeyPath
 * for the path, opens that key and closes it again on return, so no handle is kept between calls,
 * and a derived class redirects all access by overriding that one method. Reads go through
 * CRegKeyEx for its type checks, while writes open the platform key directly with write access.
 */
#include "common/settings/setting.h"

#include "common/settings/reg_key_ex.h"
#include "platform/byte_order.h"

namespace torven::MHub {
namespace {

using platform::Win32Error;
namespace registry = platform::registry;

constexpr std::u16string_view kSuiteRoot = u"Software\\NORTAVI SOFT\\TORVEN";
constexpr std::u16string_view kServerProductRoot = u"Software\\NortaviSolutions\\QUorvex";

}  // namespace

std::u16string Setting::RootPath() {
  // Neither the query's result nor the value's type counts: any value of up
  // to four bytes is the flag, anything else leaves it 0.
  std::uint32_t flag = 0;
  CRegKeyEx key;
  if (key.Open(registry::Hive::kLocalMachine, kSuiteRoot) == platform::kSuccess) {
    std::uint8_t bytes[4] = {};
    std::uint32_t size = sizeof bytes;
    if (key.QueryValue(u"QvxInstalled", nullptr, bytes, &size) == platform::kSuccess) {
      // The zeroed buffer supplies missing high bytes, so a single stored byte 01 reads as 1. As
      // the type is ignored, the text "0" with its terminator (30 00 00 00) reads as 0x30 and also
      // selects the server root.
      flag = platform::LoadLittleEndian32(bytes);
    }
  }
  return std::u16string(flag != 0 ? kServerProductRoot : kSuiteRoot);
}

std::u16string Setting::GetKeyPath() const { return RootPath(); }

Win32Error Setting::GetStringValue(std::u16string_view name, std::u16string& value) const {
  CRegKeyEx key;
  if (const Win32Error opened = key.Open(registry::Hive::kLocalMachine, GetKeyPath())) return opened;
  return key.QueryStringValue(name, value);
}

Win32Error Setting::GetDWORDValue(std::u16string_view name, std::uint32_t& value) const {
  CRegKeyEx key;
  if (const Win32Error opened = key.Open(registry::Hive::kLocalMachine, GetKeyPath())) return opened;
  return key.QueryDWORDValue(name, value);
}

Win32Error Setting::ReadMultiString(std::u16string_view name, std::vector<std::u16string>& list) const {
  CRegKeyEx key;
  if (const Win32Error opened = key.Open(registry::Hive::kLocalMachine, GetKeyPath())) return opened;
  std::u16string units;
  // The whole value is read and checked before the list is touched, so a failed read leaves the
  // caller's list as it was.
  if (const Win32Error read = key.QueryMultiStringValue(name, units)) return read;
  for (std::size_t at = 0; at < units.size();) {
    const std::size_t end = units.find(u'\0', at);
    // The data is known to end in a NUL, so find always succeeds. For "ab", NUL, "c", NUL, NUL the
    // ends are 2 and 4; at index 5 the string is empty, which closes the list after "ab" and "c".
    if (end == at) break;
    list.emplace_back(units, at, end - at);
    at = end + 1;
  }
  return platform::kSuccess;
}

Win32Error Setting::WriteDWORD(std::u16string_view name, std::uint32_t value) const {
  auto key = registry::Key::Open(registry::Hive::kLocalMachine, GetKeyPath(), registry::Access::kWrite);
  if (!key) return key.error();
  return key->SetDword(name, value).error();
}

Win32Error Setting::WriteString(std::u16string_view name, const char16_t* text) const {
  if (text == nullptr) return platform::kErrorInvalidData;
  auto key = registry::Key::Open(registry::Hive::kLocalMachine, GetKeyPath(), registry::Access::kWrite);
  if (!key) return key.error();
  return key->SetString(name, text).error();
}

// A prog_id of "Abc" gives the root followed by \Provider\Abc.
ProviderSetting::ProviderSetting(const char16_t* prog_id) : key_path_(RootPath() + u"\\Provider") {
  if (prog_id != nullptr) key_path_.append(u"\\").append(prog_id);
}

}  // namespace torven::MHub
