// Key handles: the typed helpers, thin layers over reading and writing a
// value's stored bytes.
#include <algorithm>
#include <array>
#include <type_traits>

#include "platform/byte_order.h"
#include "platform/registry.h"
#include "platform/registry/key_session.h"
#include "platform/text.h"

namespace torven::platform::registry {
namespace {

// Hands out a number only when the value is a kRegDword of exactly 4 bytes. *out is written on
// success alone, so a default the caller put there survives a failure.
template <class Char>
Status GetDwordIn(const detail::KeyHandle& handle, std::basic_string_view<Char> name,
                  std::uint32_t* out) {
  return Guarded([&]() -> Status {
    if (out == nullptr) return kErrorInvalidParameter;
    Result<Name> parsed = ParseValueName(name);
    if (!parsed) return parsed.error();
    Result<store::ValueRow> value = ReadValue(handle, *parsed);
    if (!value) return value.error();
    if (value->type != kRegDword || value->data.size() != 4) return kErrorInvalidData;
    *out = LoadLittleEndian32(value->data.data());
    return kSuccess;
  });
}

// The text of a string value up to its first terminator.
template <class Char>
Result<std::u16string> GetText(const detail::KeyHandle& handle, std::basic_string_view<Char> name) {
  // Not wrapped in Guarded here; both GetString overloads call this from inside their own.
  Result<Name> parsed = ParseValueName(name);
  if (!parsed) return Failure{parsed.error()};
  Result<store::ValueRow> value = ReadValue(handle, *parsed);
  if (!value) return Failure{value.error()};
  // Stored text takes two bytes per UTF-16 unit, so an odd byte count is refused, like a wrong
  // type, before FromStringData converts it.
  if ((value->type != kRegSz && value->type != kRegExpandSz) || value->data.size() % 2 != 0) {
    return Failure{kErrorInvalidData};
  }
  std::u16string text = FromStringData(value->data);
  // find gives npos when there is no terminator, and min then keeps the whole text. For the four
  // units a, b, NUL, c it gives 2 and the text becomes ab.
  text.resize(std::min(text.size(), text.find(u'\0')));
  return text;
}

template <class Char>
Status SetDwordIn(const detail::KeyHandle& handle, std::basic_string_view<Char> name,
                  std::uint32_t value) {
  return Guarded([&]() -> Status {
    Result<Name> parsed = ParseValueName(name);
    if (!parsed) return parsed.error();
    // Lowest byte first whatever the machine's own order, to match LoadLittleEndian32 in
    // GetDwordIn: 0x01020304 is stored as 04 03 02 01.
    const std::array<std::uint8_t, 4> bytes = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return WriteValue(handle, *parsed, kRegDword, bytes);
  });
}

template <class Char>
Status SetTextIn(const detail::KeyHandle& handle, std::basic_string_view<Char> name,
                 std::u16string text, ValueType type) {
  if (!IsStringType(type)) return kErrorInvalidParameter;
  Result<Name> parsed = ParseValueName(name);
  if (!parsed) return parsed.error();
  // The terminator is part of the stored data: ab becomes three units, six bytes. GetText cuts it
  // off again on reading.
  text.push_back(u'\0');
  return WriteValue(handle, *parsed, type, ToStringData(text));
}

}  // namespace

Status Key::GetDword(std::u16string_view name, std::uint32_t* value) const {
  return GetDwordIn(handle_, name, value);
}
Status Key::GetDword(std::string_view name, std::uint32_t* value) const {
  return GetDwordIn(handle_, name, value);
}

Result<std::u16string> Key::GetString(std::u16string_view name) const {
  return Guarded([&] { return GetText(handle_, name); });
}

// The cut at the terminator happens in UTF-16, before the lossy conversion, in which an unpaired
// surrogate becomes U+FFFD instead of an error.
Result<std::string> Key::GetString(std::string_view name) const {
  return Guarded([&]() -> Result<std::string> {
    Result<std::u16string> text = GetText(handle_, name);
    if (!text) return Failure{text.error()};
    return text::Utf16ToUtf8Lossy(*text);
  });
}

Status Key::SetDword(std::u16string_view name, std::uint32_t value) {
  return SetDwordIn(handle_, name, value);
}
Status Key::SetDword(std::string_view name, std::uint32_t value) {
  return SetDwordIn(handle_, name, value);
}

Status Key::SetString(std::u16string_view name, std::u16string_view value, ValueType type) {
  return Guarded([&] { return SetTextIn(handle_, name, std::u16string(value), type); });
}

Status Key::SetString(std::string_view name, std::string_view value, ValueType type) {
  return Guarded([&]() -> Status {
    // Stricter than reading: bytes that are not UTF-8 are refused before anything is written, so
    // no replacement characters get stored in their place.
    std::optional<std::u16string> text = text::Utf8ToUtf16(value);
    if (!text) return kErrorInvalidParameter;
    return SetTextIn(handle_, name, std::move(*text), type);
  });
}

}  // namespace torven::platform::registry
