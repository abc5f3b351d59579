/*
 * Reads typed values and enumerates the names of one registry key that the object holds open. The
 * string, binary and multi-string readers look twice, first for type and size and then for the
 * data, and check the type each time because another process may rewrite the value in between.
 * They reach the key through QueryValue, while the enumerators test key_ themselves, so a call
 * without a successful Open gives error 6.
 */
#include "common/settings/reg_key_ex.h"

#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "platform/byte_order.h"

namespace torven {

using platform::Win32Error;
namespace registry = platform::registry;

namespace {

bool IsText(registry::ValueType type) { return type == registry::kRegSz || type == registry::kRegExpandSz; }

// Reads the whole value as bytes, checking its type on both looks (it may
// change between them).
Win32Error QueryTyped(const CRegKeyEx& key, std::u16string_view name, bool (*accepts)(registry::ValueType),
                      std::vector<std::uint8_t>& bytes) {
  registry::ValueType type = registry::kRegNone;
  std::uint32_t size = 0;
  // A null data pointer asks for type and size only, so a value of the wrong type is refused
  // before any memory is set aside for it.
  if (const Win32Error queried = key.QueryValue(name, &type, nullptr, &size)) return queried;
  if (!accepts(type)) return platform::kErrorInvalidData;
  bytes.resize(size);
  if (const Win32Error queried = key.QueryValue(name, &type, bytes.data(), &size)) return queried;
  if (!accepts(type)) return platform::kErrorInvalidData;
  // The second query sets size to what it really delivered. If the value shrank from 10 bytes to 6
  // between the looks, this cuts off the 4 unused bytes.
  bytes.resize(size);
  return platform::kSuccess;
}

// The text of stored string data up to its first NUL.
std::u16string TextUpToNul(std::span<const std::uint8_t> bytes) {
  std::u16string text = registry::FromStringData(bytes);
  // Without a NUL, find gives npos, the largest size_t, so min keeps the whole text: "abc" stays 3
  // units long, while "ab", NUL, "c" is cut to 2.
  text.resize(std::min(text.size(), text.find(u'\0')));
  return text;
}

}  // namespace

Win32Error CRegKeyEx::Open(registry::Hive hive, std::u16string_view path, registry::Access access) {
  // Closing first means that a failed Open leaves no key at all, so later reads give error 6
  // instead of quietly answering from the previous key.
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

Win32Error CRegKeyEx::QueryDWORDValue(std::u16string_view name, std::uint32_t& value) const {
  registry::ValueType type = registry::kRegNone;
  std::uint8_t bytes[4] = {};
  // The room is exactly four bytes, so a longer value fails inside the query, before its type is
  // looked at: an 8-byte REG_QWORD gives 234, not 13. A shorter REG_DWORD is completed by the
  // zeroed bytes.
  std::uint32_t size = sizeof bytes;
  if (const Win32Error queried = QueryValue(name, &type, bytes, &size)) return queried;
  if (type != registry::kRegDword) return platform::kErrorInvalidData;
  value = platform::LoadLittleEndian32(bytes);
  return platform::kSuccess;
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
    // A value without data counts as an empty string. Returning here also keeps text.back() below
    // from being called on empty text.
    if (size == 0) return platform::kSuccess;
    const std::u16string text = registry::FromStringData(std::span(bytes).first(size));
    if (size % 2 != 0 || text.back() != u'\0') return platform::kErrorInvalidData;
    // The last unit is known to be a NUL here, so find always succeeds. Only the first string is
    // kept: "ab", NUL, "c", NUL gives "ab".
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
  // Sizing comes before the test for 0 so that a value without data still empties whatever the
  // caller's array held.
  if (!value.SetCount(size)) return platform::kErrorNotEnoughMemory;
  if (size == 0) return platform::kSuccess;
  if (const Win32Error queried = QueryValue(name, &type, value.GetData(), &size)) return queried;
  return type == registry::kRegBinary ? platform::kSuccess : platform::kErrorInvalidData;
}

Win32Error CRegKeyEx::QueryMultiStringValue(std::u16string_view name, std::u16string& value) const {
  value.clear();
  try {
    std::vector<std::uint8_t> bytes;
    const Win32Error read = QueryTyped(*this, name, [](registry::ValueType t) { return t == registry::kRegMultiSz; }, bytes);
    if (read != platform::kSuccess) return read;
    // No data at all is a valid empty list, and leaving here means units.back() has something to
    // look at below.
    if (bytes.empty()) return platform::kSuccess;
    std::u16string units = registry::FromStringData(bytes);
    // The odd-size test has to stay first: a single stored byte may make no whole unit, and back()
    // must not run on an empty string.
    if (bytes.size() % 2 != 0 || units.back() != u'\0') return platform::kErrorInvalidData;
    // The result is handed over only after the checks, so a failure leaves the string cleared at
    // the top.
    value = std::move(units);
    return platform::kSuccess;
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
}

Win32Error CRegKeyEx::EnumValue(std::uint32_t index, std::u16string& name, std::u16string& data,
                                registry::ValueType* type) const {
  name.clear();
  data.clear();
  if (!key_) return platform::kErrorInvalidHandle;
  try {
    // Sizes first, then the value itself; a value grown in between is asked again.
    for (;;) {
      std::uint32_t name_length = 0;
      std::uint32_t size = 0;
      registry::ValueType found = registry::kRegNone;
      platform::Status sized = key_->EnumValue(index, static_cast<char16_t*>(nullptr), &name_length, &found, nullptr, &size);
      // No room is offered on this first look, so "more data" is an expected answer that still
      // brings the sizes. Other errors end the call, 259 past the last value included, which is
      // how a caller's loop over the indexes stops.
      if (!sized && sized.error() != platform::kErrorMoreData) return sized.error();
      // The reported length leaves out the terminator, so one more unit is needed: a name of 5
      // characters gets room for 6. The next call takes that room in name_length and replaces it
      // with the length without the NUL.
      std::u16string name_units(name_length + 1, u'\0');
      std::vector<std::uint8_t> bytes(size);
      name_length = static_cast<std::uint32_t>(name_units.size());
      platform::Status read = key_->EnumValue(index, name_units.data(), &name_length, &found, bytes.data(), &size);
      if (read.error() == platform::kErrorMoreData) continue;
      if (!read) return read.error();
      name_units.resize(name_length);
      name = std::move(name_units);
      // Data of other types is left out, not converted, so the caller gets the empty string set at
      // the top and can tell the cases apart by type.
      if (IsText(found)) data = TextUpToNul(std::span(bytes).first(size));
      if (type != nullptr) *type = found;
      return platform::kSuccess;
    }
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
}

Win32Error CRegKeyEx::EnumKey(std::uint32_t index, std::u16string& name) const {
  name.clear();
  if (!key_) return platform::kErrorInvalidHandle;
  // Key names have a fixed maximum length, so one buffer of that size plus the terminator is
  // enough, with no sizing call or retry as in EnumValue.
  std::u16string units(registry::kMaxKeyNameLength + 1, u'\0');
  std::uint32_t length = static_cast<std::uint32_t>(units.size());
  if (platform::Status read = key_->EnumKey(index, units.data(), &length); !read) return read.error();
  units.resize(length);
  name = std::move(units);
  return platform::kSuccess;
}

}  // namespace torven
