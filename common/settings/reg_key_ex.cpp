#include "common/settings/reg_key_ex.h"

#include <new>
#include <span>
#include <vector>

namespace torven {

using platform::Win32Error;
namespace registry = platform::registry;

namespace {

bool IsText(registry::ValueType type) { return type == registry::kRegSz || type == registry::kRegExpandSz; }

}  // namespace

Win32Error CRegKeyEx::Open(registry::Hive hive, std::u16string_view path, registry::Access access) {
  Close();
  platform::Result<registry::Key> opened = registry::Key::Open(hive, path, access);
  if (!opened) return opened.error();
  key_.emplace(std::move(opened).value());
  return platform::kSuccess;
}

Win32Error CRegKeyEx::QueryValue(std::u16string_view name, registry::ValueType* type, std::uint8_t* data,
                                 std::uint32_t* size) const {
  if (!key_) return platform::kErrorInvalidHandle;
  return key_->QueryValue(name, type, data, size).error();
}

Win32Error CRegKeyEx::QueryStringValue(std::u16string_view name, std::u16string& value) const {
  value.clear();
  registry::ValueType type = registry::kRegNone;
  std::uint32_t size = 0;
  if (const Win32Error queried = QueryValue(name, &type, nullptr, &size)) return queried;
  if (!IsText(type)) return platform::kErrorInvalidData;
  try {
    // Room for whole characters only: text of an odd size does not fit.
    std::vector<std::uint8_t> bytes(size & ~std::uint32_t{1});
    size = static_cast<std::uint32_t>(bytes.size());
    if (const Win32Error queried = QueryValue(name, &type, bytes.data(), &size)) return queried;
    if (!IsText(type)) return platform::kErrorInvalidData;
    if (size == 0) return platform::kSuccess;
    const std::u16string text = registry::FromStringData(std::span(bytes).first(size));
    if (size % 2 != 0 || text.back() != u'\0') return platform::kErrorInvalidData;
    value.assign(text, 0, text.find(u'\0'));
    return platform::kSuccess;
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
}

Win32Error CRegKeyEx::QueryBinaryValue(std::u16string_view name, SecureArray& value) const {
  registry::ValueType type = registry::kRegNone;
  std::uint32_t size = 0;
  if (const Win32Error queried = QueryValue(name, &type, nullptr, &size)) return queried;
  if (type != registry::kRegBinary) return platform::kErrorInvalidData;
  if (!value.SetCount(size)) return platform::kErrorNotEnoughMemory;
  if (size == 0) return platform::kSuccess;
  if (const Win32Error queried = QueryValue(name, &type, value.GetData(), &size)) return queried;
  return type == registry::kRegBinary ? platform::kSuccess : platform::kErrorInvalidData;
}

}  // namespace torven
