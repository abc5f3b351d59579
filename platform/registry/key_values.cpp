// Key handles: reading, writing, enumerating and measuring values and
// subkeys. Each public overload pair (UTF-16 / 8-bit) runs one template; the
// 8-bit form converts string data on the way in and out.
#include <algorithm>
#include <type_traits>

#include "platform/registry.h"
#include "platform/registry/access_policy.h"
#include "platform/registry/key_session.h"
#include "platform/registry/string_data.h"

namespace torven::platform::registry {
namespace {

// Ties the text form to the caller's character type, which lets the templates decide whether
// string data needs converting without an extra parameter.
template <class Char>
constexpr TextForm kFormOf = std::is_same_v<Char, char> ? TextForm::kUtf8 : TextForm::kUtf16;

// The data as the caller's form sees it.
std::vector<std::uint8_t> DataInForm(const store::ValueRow& value, TextForm form) {
  // Only string data in the 8-bit form changes: three stored ASCII units, six bytes, come out as
  // three bytes. Sizes for the caller must therefore be taken from this result and not from
  // value.data.
  if (form == TextForm::kUtf8 && IsStringType(value.type)) return StringDataToUtf8(value.data);
  return value.data;
}

// Shared by QueryValueIn and EnumValueIn. The type is set before the data is copied, so a caller
// whose buffer is null or too short still learns it.
Status CopyValueOut(const store::ValueRow& value, TextForm form, ValueType* type, std::uint8_t* data,
                    std::uint32_t* size) {
  if (type != nullptr) *type = value.type;
  return CopyDataOut(DataInForm(value, form), data, size);
}

template <class Char>
Status QueryValueIn(const detail::KeyHandle& handle, std::basic_string_view<Char> name,
                    ValueType* type, std::uint8_t* data, std::uint32_t* size) {
  return Guarded([&]() -> Status {
    Result<Name> parsed = ParseValueName(name);
    if (!parsed) return parsed.error();
    Result<store::ValueRow> value = ReadValue(handle, *parsed);
    if (!value) return value.error();
    return CopyValueOut(*value, kFormOf<Char>, type, data, size);
  });
}

// Checks the size, the name and, for 8-bit string data, the encoding before WriteValue is called,
// so a refused argument leaves the stored value as it was.
template <class Char>
Status SetValueIn(const detail::KeyHandle& handle, std::basic_string_view<Char> name, ValueType type,
                  std::span<const std::uint8_t> data) {
  return Guarded([&]() -> Status {
    if (data.size() > kMaxValueSize) return kErrorInvalidParameter;
    Result<Name> parsed = ParseValueName(name);
    if (!parsed) return parsed.error();
    // Strings are stored as UTF-16LE whichever overload wrote them, so UTF-8 input is converted
    // here. Unlike SetString, this adds no terminator; the caller's bytes must include one if it
    // is wanted.
    if (kFormOf<Char> == TextForm::kUtf8 && IsStringType(type)) {
      Result<std::vector<std::uint8_t>> stored = StringDataFromUtf8(data);
      if (!stored) return stored.error();
      return WriteValue(handle, *parsed, type, *stored);
    }
    return WriteValue(handle, *parsed, type, data);
  });
}

// Each call opens its own session and finds the subkey by its place in folded-name order. A key
// added or removed between two calls can shift later places, so a loop over indexes may skip or
// repeat a name.
template <class Char>
Status EnumKeyIn(const detail::KeyHandle& handle, std::uint32_t index, Char* name,
                 std::uint32_t* name_length) {
  return Guarded([&]() -> Status {
    Result<Session> session = BeginSession(handle, Need::kRead);
    if (!session) return session.error();
    Result<std::optional<std::string>> subkey = store::SubkeyNameAt(*session->db, handle.id, index);
    if (!subkey) return subkey.error();
    // The outer Result carries a store failure; an empty optional inside it means the index is
    // past the last subkey, which is how a caller's loop ends.
    if (!*subkey) return kErrorNoMoreItems;
    return CopyNameOut(**subkey, name, name_length);
  });
}

// Name, type and data come from one row read in one session, so they belong together. Places
// follow creation order, and overwriting a value keeps its place.
template <class Char>
Status EnumValueIn(const detail::KeyHandle& handle, std::uint32_t index, Char* name,
                   std::uint32_t* name_length, ValueType* type, std::uint8_t* data,
                   std::uint32_t* size) {
  return Guarded([&]() -> Status {
    Result<Session> session = BeginSession(handle, Need::kRead);
    if (!session) return session.error();
    Result<std::optional<store::ValueRow>> value = store::ValueAt(*session->db, handle.id, index);
    if (!value) return value.error();
    if (!*value) return kErrorNoMoreItems;
    // Both outputs are filled in, so one call reports both sizes needed.
    const Status name_status = CopyNameOut((*value)->name, name, name_length);
    const Status data_status = CopyValueOut(**value, kFormOf<Char>, type, data, size);
    // A name failure wins; the data status counts only once the name has fitted. With both buffers
    // short the caller gets 234 once and finds both needed sizes set.
    return name_status ? data_status : name_status;
  });
}

template <class Char>
Status DeleteValueIn(const detail::KeyHandle& handle, std::basic_string_view<Char> name) {
  return Guarded([&]() -> Status {
    Result<Name> parsed = ParseValueName(name);
    if (!parsed) return parsed.error();
    // The permission check and the removal share this write session, so the flag tested is the one
    // in force when the value goes. Returns before Commit leave the removal uncommitted.
    Result<Session> session = BeginSession(handle, Need::kWrite);
    if (!session) return session.error();
    if (!MaySetValues(handle.hive, session->key.users_may_set)) return kErrorAccessDenied;
    Result<bool> removed = store::RemoveValue(*session->db, handle.id, *parsed);
    if (!removed) return removed.error();
    if (!*removed) return kErrorFileNotFound;
    return session->transaction.Commit();
  });
}

// Works on rows already loaded and leaves last_write_time to QueryInfo. Name lengths leave out the
// terminator, so a name buffer for EnumKey or EnumValue needs the maximum plus one.
KeyInfo Measure(std::span<const std::string> subkeys, std::span<const store::ValueRow> values,
                TextForm form) {
  KeyInfo info;
  info.subkey_count = static_cast<std::uint32_t>(subkeys.size());
  for (const std::string& subkey : subkeys) {
    info.max_subkey_name_length = std::max(info.max_subkey_name_length, NameLength(subkey, form));
  }
  info.value_count = static_cast<std::uint32_t>(values.size());
  for (const store::ValueRow& value : values) {
    info.max_value_name_length = std::max(info.max_value_name_length, NameLength(value.name, form));
    // Measured after conversion, so that the maximum matches what CopyValueOut hands out in the
    // same form.
    const auto size = static_cast<std::uint32_t>(DataInForm(value, form).size());
    info.max_value_data_size = std::max(info.max_value_data_size, size);
  }
  return info;
}

}  // namespace

Status Key::QueryValue(std::u16string_view name, ValueType* type, std::uint8_t* data,
                       std::uint32_t* size) const {
  return QueryValueIn(handle_, name, type, data, size);
}
Status Key::QueryValue(std::string_view name, ValueType* type, std::uint8_t* data,
                       std::uint32_t* size) const {
  return QueryValueIn(handle_, name, type, data, size);
}

Status Key::SetValue(std::u16string_view name, ValueType type, std::span<const std::uint8_t> data) {
  return SetValueIn(handle_, name, type, data);
}
Status Key::SetValue(std::string_view name, ValueType type, std::span<const std::uint8_t> data) {
  return SetValueIn(handle_, name, type, data);
}

Status Key::EnumKey(std::uint32_t index, char16_t* name, std::uint32_t* name_length) const {
  return EnumKeyIn(handle_, index, name, name_length);
}
Status Key::EnumKey(std::uint32_t index, char* name, std::uint32_t* name_length) const {
  return EnumKeyIn(handle_, index, name, name_length);
}

Status Key::EnumValue(std::uint32_t index, char16_t* name, std::uint32_t* name_length,
                      ValueType* type, std::uint8_t* data, std::uint32_t* size) const {
  return EnumValueIn(handle_, index, name, name_length, type, data, size);
}
Status Key::EnumValue(std::uint32_t index, char* name, std::uint32_t* name_length, ValueType* type,
                      std::uint8_t* data, std::uint32_t* size) const {
  return EnumValueIn(handle_, index, name, name_length, type, data, size);
}

Status Key::DeleteValue(std::u16string_view name) { return DeleteValueIn(handle_, name); }
Status Key::DeleteValue(std::string_view name) { return DeleteValueIn(handle_, name); }

Result<KeyInfo> Key::QueryInfo(TextForm form) const {
  return Guarded([&]() -> Result<KeyInfo> {
    Result<Session> session = BeginSession(handle_, Need::kRead);
    if (!session) return Failure{session.error()};
    // Both lists and the last-write time come from one session, so they describe the same state of
    // the key. All names and data are loaded to be measured, so the cost grows with the key's
    // contents.
    Result<std::vector<std::string>> subkeys = store::SubkeyNames(*session->db, handle_.id);
    if (!subkeys) return Failure{subkeys.error()};
    Result<std::vector<store::ValueRow>> values = store::Values(*session->db, handle_.id);
    if (!values) return Failure{values.error()};
    KeyInfo info = Measure(*subkeys, *values, form);
    info.last_write_time = session->key.last_write;
    return info;
  });
}

}  // namespace torven::platform::registry
